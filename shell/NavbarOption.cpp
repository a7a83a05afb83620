/*
 * Passes a click on to the shared bar together with this option's layer path; without a bar the
 * click does nothing.
 */
#include "shell/NavbarOption.h"

#include "shell/NavbarController.h"

namespace ZELK {

void NavbarOption::OnClickTopNavOption()
{
    if (auto* navbar = NavbarController::Instance())
        navbar->OnClickTopNavOption(layer);
}

void NavbarOption::OnClickNavOption()
{
    if (auto* navbar = NavbarController::Instance())
        navbar->OnClickNavOption(layer);
}
void NavbarOption::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Field("layer", layer);
    // Layouts find these handlers by the exact strings given here.
    settings.Method("OnClickTopNavOption", [this] { OnClickTopNavOption(); });
    settings.Method("OnClickNavOption", [this] { OnClickNavOption(); });
}

}
