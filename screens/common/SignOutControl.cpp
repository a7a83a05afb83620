#include "screens/common/SignOutControl.h"

#include "shell/NavbarController.h"

namespace ZELK {

void SignOutControl::OnClickSignOut()
{
    auto* navbar = NavbarController::Instance();
    if (!navbar || navbar->IsSigningOut())
        return;
    navbar->InitializeNavbar();
    navbar->OnClickSignOut();
}

bool SignOutControl::InvokeMethod(std::string_view method)
{
    if (method != "OnClickSignOut")
        return BaseBehaviour::InvokeMethod(method);
    OnClickSignOut();
    return true;
}

}
