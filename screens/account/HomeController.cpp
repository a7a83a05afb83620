#include "screens/account/HomeController.h"

namespace ZELK {

bool HomeController::InvokeMethod(std::string_view method)
{
    if (method != "OnClickLogin")
        return FadeLayerController::InvokeMethod(method);
    OnClickLogin();
    return true;
}

}
