/*
 * Hands the six account screen classes to the registry, so that layouts can name them; a further
 * screen needs both its include and its own Register line here.
 */
#include "screens/account/RegisterAccountComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/account/HomeController.h"
#include "screens/account/LoginController.h"
#include "screens/account/MapController.h"
#include "screens/account/ProfileController.h"
#include "screens/account/SignupController.h"
#include "screens/account/SplashController.h"

namespace ZELK {

void RegisterAccountComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<SplashController>();
    registry.Register<LoginController>();
    registry.Register<SignupController>();
    registry.Register<HomeController>();
    registry.Register<ProfileController>();
    registry.Register<MapController>();
}

}
