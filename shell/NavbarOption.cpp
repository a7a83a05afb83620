#include "shell/NavbarOption.h"

#include "shell/NavbarController.h"

namespace ZELK {

bool NavbarOption::InvokeMethod(std::string_view method)
{
    if (method != "OnClickTopNavOption" && method != "OnClickNavOption")
        return BaseBehaviour::InvokeMethod(method);
    if (auto* navbar = NavbarController::Instance()) {
        if (method == "OnClickTopNavOption")
            navbar->OnClickTopNavOption(layer);
        else
            navbar->OnClickNavOption(layer);
    }
    return true;
}

void NavbarOption::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Field("layer", layer);
}

}
