/*
 * Fills a popup from the content passed at start and connects its buttons to the given actions or
 * to Close. OnLayerStart prepares each use, dropping earlier listeners before adding new ones, and
 * OnLayerEnd removes them and makes the buttons usable again. Clicks pass through WhileOpen, which
 * ignores them while the popup is closing or busy. The native text box is switched on once the
 * opening animation ends and off as Close with arguments begins.
 */
#include "shell/PopupOverlayController.h"

#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"

namespace ZELK {

void PopupOverlayController::Describe(Platform::SettingVisitor& settings)
{
    OverlayLayerController::Describe(settings);
    settings.Reference("titleText", titleText);
    settings.Reference("descriptionText", descriptionText);
    settings.Reference("inputField", _inputField);
    settings.Reference("primaryButton", primaryButton);
    settings.Reference("secondaryButton", secondaryButton);
    settings.Method("ClickPrimaryButton", [this] { ClickPrimaryButton(); });
}

// Runs at every start; a part that the template lacks comes out null, and the code using it tests
// for that.
void PopupOverlayController::FindParts()
{
    primaryButtonText = primaryButton ? primaryButton->Owner().GetComponentInChildren<Platform::Text>() : nullptr;
    secondaryButtonText = secondaryButton ? secondaryButton->Owner().GetComponentInChildren<Platform::Text>() : nullptr;
    _spinner = Owner().GetComponentInChildren<Spinner>();
    inputFieldPlaceholder = _inputField ? _inputField->placeholder.Get() : nullptr;
    editBox = _inputField ? Platform::NativeTextEntry::For(*_inputField) : nullptr;
}

void PopupOverlayController::OnLayerStart(const LayerParameter& args)
{
    OverlayLayerController::OnLayerStart(args);
    ++_use;
    _open = true;
    FindParts();
    if (_spinner)
        _spinner->HideSpinner();
    // An instance handed out again without having ended keeps no handler of its earlier use.
    for (auto* button : { primaryButton.Get(), secondaryButton.Get() })
        if (button)
            button->onClick.RemoveAllListeners();
    StopValidating();

    const PopupContent* content = args.Find<PopupContent>("Content");
    if (!content) {
        // Without a content the popup still offers a way out.
        Platform::Log::Error("The popup was opened without a PopupContent under \"Content\".");
        if (primaryButton)
            primaryButton->onClick.AddListener(WhileOpen([this] { Close(); }));
        if (secondaryButton)
            secondaryButton->Owner().SetActive(false);
        if (_inputField)
            _inputField->Owner().SetActive(false);
        return;
    }
    inputFieldRequired = content->inputFieldRequired;

    if (inputFieldRequired && _inputField) {
        _validation = _inputField->onValueChanged.AddListener([this](const std::string& text) { ValidateInput(text); });
        // The primary button starts out disabled; if the field is given a value further down, that
        // text decides again.
        ValidateInput("");
    } else if (inputFieldRequired) {
        ValidateInput("");
    }

    // An empty string leaves the label with the text it already has.
    if (!content->title.empty() && titleText)
        titleText->SetText(content->title);
    if (!content->description.empty() && descriptionText)
        descriptionText->SetText(content->description);

    if (_inputField) {
        if (content->inputFieldValue) {
            if (inputFieldPlaceholder && !content->inputFieldPlaceholderText.empty())
                inputFieldPlaceholder->SetText(content->inputFieldPlaceholderText);
            _inputField->contentType = content->inputFieldContentType;
            _inputField->SetText(*content->inputFieldValue);
            // Setting the same text again raises no change, so the button follows it here too.
            if (inputFieldRequired)
                ValidateInput(_inputField->GetText());
            _inputField->Owner().SetActive(true);
        } else {
            _inputField->Owner().SetActive(false);
        }
    }

    if (primaryButton) {
        if (!content->primaryText.empty() && primaryButtonText)
            primaryButtonText->SetText(content->primaryText);
        if (content->primaryAction) {
            // The action is copied because content points into the argument bag, which the
            // listener can outlive.
            auto action = content->primaryAction;
            // The action receives the popup itself, so it can close it when its work is done.
            primaryButton->onClick.AddListener(WhileOpen([this, action] { action(*this); }));
        } else {
            primaryButton->onClick.AddListener(WhileOpen([this] { Close(); }));
        }
    }

    if (!secondaryButton)
        return;
    if (content->secondaryText.empty()) {
        secondaryButton->Owner().SetActive(false);
        return;
    }
    if (secondaryButtonText)
        secondaryButtonText->SetText(content->secondaryText);
    // An earlier use without secondary text may have hidden the button, so it has to be shown
    // again.
    secondaryButton->Owner().SetActive(true);
    if (content->secondaryAction)
        secondaryButton->onClick.AddListener(WhileOpen(content->secondaryAction));
    else
        secondaryButton->onClick.AddListener(WhileOpen([this] { Close(); }));
}

// An action that shows the spinner thereby locks both buttons until the spinner is hidden.
bool PopupOverlayController::IsBusy() const { return _spinner && _spinner->IsShown(); }

// The wrapper checks the popup's state at the moment of the click, not when the handler is
// attached.
std::function<void()> PopupOverlayController::WhileOpen(std::function<void()> handler)
{
    // A second tap while the first one's operation runs, or during the closing
    // animation, would start the operation again (a second match, a second delete).
    return [this, handler = std::move(handler)] {
        if (!IsClosing() && !IsBusy())
            handler();
    };
}

void PopupOverlayController::ValidateInput(const std::string& content)
{
    // Any character counts as text: "" disables the button, while a single space enables it. When
    // no input is required, the button is left untouched.
    if (inputFieldRequired && primaryButton)
        primaryButton->interactable = !content.empty();
}

void PopupOverlayController::StopValidating()
{
    // An id of 0 means that no listener is attached, which makes repeated calls harmless.
    if (_inputField && _validation != 0)
        _inputField->onValueChanged.RemoveListener(_validation);
    _validation = 0;
}

void PopupOverlayController::OnLayerResume(const LayerParameter& args)
{
    // The key's presence is enough and its value is not read, so a layer above can close the popup
    // along with itself.
    if (args.Contains("Close"))
        Close();
}

void PopupOverlayController::OnLayerEnd(const LayerParameter&)
{
    _open = false;
    if (_spinner)
        _spinner->HideSpinner();
    for (auto* button : { primaryButton.Get(), secondaryButton.Get() })
        if (button) {
            button->onClick.RemoveAllListeners();
            // Validation may have left the button disabled, and a next use without required input
            // would never enable it.
            button->interactable = true;
        }
    // This takes the validation listener with it, so only its id remains to be cleared.
    if (_inputField)
        _inputField->onValueChanged.RemoveAllListeners();
    _validation = 0;
}

void PopupOverlayController::Close(const LayerArguments& args)
{
    // The box goes off before the closing animation starts, not when the layer ends.
    if (editBox) {
        editBox->SetOn(false);
        editBox->SetEnabled(false);
    }
    StartCloseRoutine(args);
}

void PopupOverlayController::OnEnterEnd()
{
    if (!editBox)
        return;
    editBox->SetEnabled(true);
    // The box takes over the text that OnLayerStart put into the field, before it is switched on.
    if (_inputField)
        editBox->SetText(_inputField->GetText());
    editBox->SetOn(true);
}

void PopupOverlayController::ClickPrimaryButton()
{
    // The check keeps this route from getting past a required input that is still empty.
    if (primaryButton && primaryButton->IsInteractable())
        primaryButton->Click();
}

void PopupOverlayController::OnDestroyed()
{
    // The validation listener captures this, so it must not stay on the field after the popup is
    // destroyed.
    StopValidating();
    OverlayLayerController::OnDestroyed();
}

}
