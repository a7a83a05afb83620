#pragma once
// The popup of "Layers/PopupOverlay": a title, a description, an optional one-line
// text field, a primary and an optional secondary button, and a spinner, all
// configured afresh from the PopupContent under "Content" each time it starts and
// cleaned of every handler when it ends, so a pooled instance never runs the
// actions of an earlier use.
//
// How screens use it: a primary action switches the spinner on, reads inputField
// when the popup asks a question and starts its operation. On success it closes
// the popup with "Update" = true, and the screen beneath reloads when resumed. On
// failure it switches the spinner off and pushes a message popup whose action
// closes it with "Close" = true; the popup beneath, resumed with "Close", then
// closes itself.
//
// Once the popup has begun to close, or while its spinner shows that the primary
// action is at work, its buttons do nothing.
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "shell/OverlayLayerController.h"
#include "shell/PopupContent.h"
#include "shell/Spinner.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ZELK {

class PopupOverlayController final : public OverlayLayerController {
    PLATFORM_COMPONENT(PopupOverlayController)

public:
    Spinner* spinner() const { return _spinner.Get(); }
    Platform::TextField* inputField() const { return _inputField.Get(); }
    Platform::Button* PrimaryButton() const { return primaryButton.Get(); }
    Platform::Button* SecondaryButton() const { return secondaryButton.Get(); }

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;
    using OverlayLayerController::Close;
    void Close(const LayerArguments& args) override;
    void OnEnterEnd() override;

    // Presses the primary button as a tap would: only while it is interactable.
    void ClickPrimaryButton();
    // The spinner is shown: the primary action is at work.
    bool IsBusy() const;

    // Each start of the pooled instance is a new use. An operation that finishes
    // later closes the popup only if it is still the use that asked, never a
    // later popup that happens to reuse the instance.
    std::uint64_t CurrentUse() const { return _use; }
    bool IsOpenFor(std::uint64_t use) const { return _open && _use == use; }

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnDestroyed() override;

private:
    void FindParts();
    void ValidateInput(const std::string& content);
    void StopValidating();
    // The handler, run only while the popup is neither closing nor busy.
    std::function<void()> WhileOpen(std::function<void()> handler);

    Platform::Ref<Spinner> _spinner;
    Platform::Ref<Platform::Text> titleText;
    Platform::Ref<Platform::Text> descriptionText;
    Platform::Ref<Platform::TextField> _inputField;
    Platform::Ref<Platform::Text> inputFieldPlaceholder;
    Platform::Ref<Platform::Button> primaryButton;
    Platform::Ref<Platform::Text> primaryButtonText;
    Platform::Ref<Platform::Button> secondaryButton;
    Platform::Ref<Platform::Text> secondaryButtonText;
    Platform::Ref<Platform::NativeTextEntry> editBox;
    bool inputFieldRequired { false };
    Platform::ListenerId _validation { 0 };
    std::uint64_t _use { 0 };
    bool _open { false };
};

}
