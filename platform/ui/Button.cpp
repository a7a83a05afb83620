/*
 * Sends pointer clicks and the "Click" method offered to layouts through one check, so both raise
 * onClick only while the button is interactable.
 */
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

void Button::Describe(SettingVisitor& settings)
{
    Selectable::Describe(settings);
    settings.Calls("onClick", onClick.persistentCalls);
    settings.Method("Click", [this] { Click(); });
}

}
