#include "platform/ui/Form.h"

#include "platform/scene/ViewObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/TextField.h"

namespace Platform {

bool Form::Submit()
{
    Button* button = primaryButton.Get();
    return Enabled() && button && button->IsActiveAndEnabled() && button->Click();
}

bool Form::PrimaryButtonReachable() const
{
    Button* button = primaryButton.Get();
    auto* events = EventSystem::Current();
    return button && events && button->IsActiveAndEnabled() && events->TakesTouchesAt(button->Owner());
}

// The form may be shown where no tap reaches it yet (the layer pool prepares
// layers out of reach), so the focus waits until one would.
void Form::OnUpdate()
{
    if (!_focusPending)
        return;
    Selectable* target = initialFocus.Get();
    auto* events = EventSystem::Current();
    if (!target || !events || !target->IsActiveAndEnabled()) {
        _focusPending = false;
        return;
    }
    if (!target->IsInteractable() || !events->TakesTouchesAt(target->Owner()))
        return;
    _focusPending = false;
    events->SetSelected(target);
    // A field that opens with a text selects it, so that typing replaces it.
    if (auto* field = dynamic_cast<TextField*>(target))
        field->SelectAll();
}

void Form::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Reference("primaryButton", primaryButton);
    settings.Reference("initialFocus", initialFocus);
}

}
