/*
 * Counts taps and shows the count; callers reach the click by method name through InvokeMethod,
 * and Describe names the two settings.
 */
#include "app/StartDemoController.h"

#include "platform/core/Log.h"

namespace ZELK {

void StartDemoController::OnClickStart()
{
    // Counted first, so a tap without a status text still counts.
    ++_tapCount;
    if (!statusText) {
        Platform::Log::Error("StartDemoController has no statusText to show the tap on.");
        return;
    }
    // Works on a copy, so the placeholder is still there for the next tap: with "Started
    // ({count})" the second tap shows "Started (2)".
    std::string shown = tappedText;
    static constexpr std::string_view placeholder = "{count}";
    if (auto at = shown.find(placeholder); at != std::string::npos)
        shown.replace(at, placeholder.size(), std::to_string(_tapCount));
    statusText->SetText(shown);
}

bool StartDemoController::InvokeMethod(std::string_view method)
{
    if (method == "OnClickStart") {
        OnClickStart();
        return true;
    }
    return false;
}

void StartDemoController::Describe(Platform::SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Reference("statusText", statusText);
    settings.Field("tappedText", tappedText);
}

}
