#include "platform/ui/Button.h"

namespace Platform {

bool Button::Click()
{
    if (!IsInteractable())
        return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerClick(const PointerEvent&) { Click(); }

bool Button::InvokeMethod(std::string_view method)
{
    if (method == "Click") {
        Click();
        return true;
    }
    return false;
}

void Button::Describe(SettingVisitor& settings)
{
    Selectable::Describe(settings);
    settings.Calls("onClick", onClick.persistentCalls);
}

}
