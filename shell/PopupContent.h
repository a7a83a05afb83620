#pragma once
// What the popup overlay shows: the whole contract between a screen and
// "Layers/PopupOverlay", pushed under the key "Content". Three shapes are used:
//
//   message       "ERROR SAVING ZONE" / "Please try again." with "OK", no action
//   confirmation  "CONFIRM" with an action and "CANCEL" without one
//   text question an input value ("" or the current text), required, a
//                 placeholder, a primary text with an action and usually "CANCEL"
//
// An action does not close the popup by itself; it decides when and how it does.
#include "platform/ui/TextField.h"

#include <functional>
#include <optional>
#include <string>

namespace ZELK {

class PopupOverlayController;

class PopupContent {
public:
    using PrimaryAction = std::function<void(PopupOverlayController&)>;
    using SecondaryAction = std::function<void()>;

    // A heading, by convention in upper case.
    std::string title;
    std::string description;
    std::string primaryText;
    // Empty hides the secondary button.
    std::string secondaryText;
    // Absent hides the text field; empty shows it empty.
    std::optional<std::string> inputFieldValue;
    std::string inputFieldPlaceholderText;
    Platform::ContentType inputFieldContentType { Platform::ContentType::Standard };
    // The primary button works only while the field holds text.
    bool inputFieldRequired { false };
    // Absent: the primary button closes the popup.
    PrimaryAction primaryAction;
    // Absent: the secondary button closes the popup.
    SecondaryAction secondaryAction;

    PopupContent() = default;
    PopupContent(std::string title, std::string description, std::optional<std::string> inputFieldValue,
        bool inputFieldRequired, std::string inputFieldPlaceholderText, Platform::ContentType inputFieldContentType,
        std::string primaryText, PrimaryAction primaryAction, std::string secondaryText, SecondaryAction secondaryAction)
        : title(std::move(title))
        , description(std::move(description))
        , primaryText(std::move(primaryText))
        , secondaryText(std::move(secondaryText))
        , inputFieldValue(std::move(inputFieldValue))
        , inputFieldPlaceholderText(std::move(inputFieldPlaceholderText))
        , inputFieldContentType(inputFieldContentType)
        , inputFieldRequired(inputFieldRequired)
        , primaryAction(std::move(primaryAction))
        , secondaryAction(std::move(secondaryAction))
    {
    }
};

}
