/*
 * Fills one chat row from a message and sizes it to its text. SetMessage stores the message and
 * updates whichever texts and background are present; FitHeight then measures the text now in the
 * row, so it has to run after SetMessage and again when the width changes.
 */
#include "screens/comms/ChatMessage.h"

#include "platform/backend/PushKeyGenerator.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/FontMetrics.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace ZELK {

void ChatMessage::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("usernameText", usernameText);
    settings.Reference("messageText", messageText);
    settings.Reference("timeText", timeText);
    settings.Reference("background", background);
    settings.Field("playerColor", playerColor);
    settings.Field("adminColor", adminColor);
    settings.Field("verticalPadding", verticalPadding);
    settings.Field("minimumHeight", minimumHeight);
}

void ChatMessage::SetMessage(const Schema::Message& message)
{
    _message = message;
    // The substitute goes into the stored copy, so the row's message and its label agree.
    if (_message.name.empty())
        _message.name = unknownPlayer;
    if (usernameText)
        usernameText->SetText(_message.name);
    if (messageText)
        messageText->SetText(_message.message);
    if (timeText)
        timeText->SetText(TimeOfDay(_message.id));
    if (background)
        background->color = _message.userId == adminUserId ? adminColor : playerColor;
}

std::string ChatMessage::TimeOfDay(const std::string& messageId)
{
    // The time is read out of the message id itself; an id that yields none leaves the time blank.
    auto milliseconds = Platform::PushKeyGenerator::TimeOf(messageId);
    if (!milliseconds)
        return {};
    std::time_t seconds = static_cast<std::time_t>(*milliseconds / 1000);
    std::tm local {};
    if (!localtime_r(&seconds, &local))
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

void ChatMessage::FitHeight(float rowWidth)
{
    if (!messageText || !messageText->GetViewObject())
        return;
    const auto& rect = messageText->Owner().Rect();
    // The anchors give the share of the row's width and sizeDelta adds a fixed amount: a 400-wide
    // row with anchors 0 to 1 and sizeDelta -40 leaves 360.
    float textWidth = rowWidth * (rect.anchorMax.x - rect.anchorMin.x) + rect.sizeDelta.x;
    if (textWidth <= 0)
        return;
    // The huge height keeps the limit out of play, so the width alone determines wrapping.
    float textHeight = messageText->LayoutFor({ textWidth, 100000 }, Platform::FontMetrics::Current()).height;
    Owner().Rect().sizeDelta.y = std::max(minimumHeight, textHeight + verticalPadding);
}

}
