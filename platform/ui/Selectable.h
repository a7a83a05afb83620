#pragma once
// The base of the controls a person operates (buttons, toggles, dropdowns, text
// fields): the interactable flag, the selection the event system keeps, and the
// tint of the target graphic by state.
//
// A selectable is interactable when its own flag is set, it is active and
// enabled, and no opacity group above it (up to one that ignores its parents)
// has interactable off. A non-interactable control still takes the touches that
// land on it; it just does nothing with them.
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/IPointerPressHandler.h"

namespace Platform {

enum class SelectionState { Normal,
    Pressed,
    Selected,
    Disabled };

class Selectable : public Component, public IPointerPressHandler {
public:
    bool interactable { true };
    // Tinted by state; the graphic on the same object when not set.
    Ref<Graphic> targetGraphic;
    Color normalColor { 1, 1, 1, 1 };
    Color pressedColor { 0.78f, 0.78f, 0.78f, 1 };
    Color selectedColor { 0.96f, 0.96f, 0.96f, 1 };
    Color disabledColor { 0.78f, 0.78f, 0.78f, 0.5f };

    bool IsInteractable() const;
    // Whether the event system's selection is this control.
    bool IsSelected() const;
    bool IsPressed() const { return _pressCount > 0; }
    SelectionState CurrentState() const;
    // Applies the state tint to the target graphic now (it is also applied after
    // every frame's updates).
    void ApplyStateTint();

    // Called by the event system when the selection moves to or away from it.
    virtual void OnSelect() { }
    virtual void OnDeselect() { }

    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;

    void Describe(SettingVisitor& settings) override;

protected:
    void OnAfterUpdate() override { ApplyStateTint(); }
    // The tint of a state; a control with a state of its own tints it here.
    virtual Color StateColor(SelectionState state) const;
    void OnDisabled() override;

private:
    int _pressCount { 0 };
};

}
