#pragma once
// Marks the part of a layout that a keyboard submits as one: a sign-in card, a
// popup. Enter in a text field under the form, or Enter with no other control
// taking it while the form is in front, clicks the form's primary button (only
// while that button is interactable, as a tap would). The initial focus, when
// set, takes the keyboard focus when the form is shown, as soon as a tap could
// reach it.
//
//   { "type": "Form", "primaryButton": "Card/loginButton", "initialFocus": "Card/emailField" }
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Selectable.h"

namespace Platform {

class Form : public Component {
    PLATFORM_COMPONENT(Form)

public:
    Ref<Button> primaryButton;
    Ref<Selectable> initialFocus;

    // Clicks the primary button as a tap would; false when it did not.
    bool Submit();
    // Whether the primary button is shown and a tap could reach it.
    bool PrimaryButtonReachable() const;

    void Describe(SettingVisitor& settings) override;

protected:
    void OnEnabled() override { _focusPending = true; }
    void OnDisabled() override { _focusPending = false; }
    void OnUpdate() override;

private:
    bool _focusPending { false };
};

}
