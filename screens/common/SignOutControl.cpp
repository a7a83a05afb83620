/*
 * Forwards a sign-out click to the shared navigation bar, and ignores it when no bar exists or a
 * sign-out is already running.
 */
#include "screens/common/SignOutControl.h"

#include "shell/NavbarController.h"

namespace ZELK {

void SignOutControl::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Method("OnClickSignOut", [this] { OnClickSignOut(); });
}

void SignOutControl::OnClickSignOut()
{
    auto* navbar = NavbarController::Instance();
    if (!navbar || navbar->IsSigningOut())
        return;
    navbar->InitializeNavbar();
    navbar->OnClickSignOut();
}

}
