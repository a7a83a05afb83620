/*
 * Publishes the login tap under a name the layout can use.
 */
#include "screens/account/HomeController.h"

namespace ZELK {

void HomeController::Describe(Platform::SettingVisitor& settings)
{
    FadeLayerController::Describe(settings);
    settings.Method("OnClickLogin", [this] { OnClickLogin(); });
}

}
