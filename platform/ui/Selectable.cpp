/*
 * Works out a control's state from its flag, its opacity groups, the fingers holding it and the
 * event system's selection, then tints the target graphic to match. The state itself is not
 * stored, only the press count, so CurrentState is computed afresh for each tint.
 */
#include "platform/ui/Selectable.h"

#include "platform/scene/ViewObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/OpacityGroup.h"

namespace Platform {

bool Selectable::IsInteractable() const
{
    return interactable && IsActiveAndEnabled() && OpacityGroup::EffectOn(Owner()).interactable;
}

bool Selectable::IsSelected() const
{
    auto* system = EventSystem::Current();
    return system && system->Selected() == this;
}

SelectionState Selectable::CurrentState() const
{
    // The order is the precedence: a pressed control that stops being interactable shows as
    // disabled, and a pressed one that is also selected shows as pressed.
    if (!IsInteractable())
        return SelectionState::Disabled;
    if (IsPressed())
        return SelectionState::Pressed;
    if (IsSelected())
        return SelectionState::Selected;
    return SelectionState::Normal;
}

void Selectable::ApplyStateTint()
{
    Graphic* graphic = targetGraphic.Get();
    if (!graphic && GetViewObject())
        graphic = GetComponent<Graphic>();
    if (!graphic)
        return;
    graphic->SetStateTint(StateColor(CurrentState()));
}

Color Selectable::StateColor(SelectionState state) const
{
    switch (state) {
    case SelectionState::Normal:
        return normalColor;
    case SelectionState::Pressed:
        return pressedColor;
    case SelectionState::Selected:
        return selectedColor;
    case SelectionState::Disabled:
        return disabledColor;
    }
    return normalColor;
}

void Selectable::OnPointerDown(const PointerEvent&)
{
    if (IsInteractable())
        ++_pressCount;
}

void Selectable::OnPointerUp(const PointerEvent&)
{
    // Does not ask IsInteractable, so a press still ends if the control was switched off
    // meanwhile; at zero, a release whose press was not counted is ignored.
    if (_pressCount > 0)
        --_pressCount;
}

void Selectable::OnDisabled()
{
    // Cleared before the tint, so that neither press nor selection still colours it.
    _pressCount = 0;
    if (IsSelected())
        EventSystem::Current()->SetSelected(nullptr);
    ApplyStateTint();
}

void Selectable::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("interactable", interactable);
    settings.Reference("targetGraphic", targetGraphic);
    settings.Field("normalColor", normalColor);
    settings.Field("pressedColor", pressedColor);
    settings.Field("selectedColor", selectedColor);
    settings.Field("disabledColor", disabledColor);
}

}
