/*
 * Fills one chat row from a message and sizes it to its wrapped text. SetMessage has to run before
 * FitHeight, which measures the text already set.
 */
#include "screens/comms/ChatMessage.h"

#include "platform/scene/ViewObject.h"
#include "platform/ui/FontMetrics.h"

#include <algorithm>

namespace ZELK {

void ChatMessage::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("usernameText", usernameText);
    settings.Reference("messageText", messageText);
    settings.Reference("background", background);
    settings.Field("playerColor", playerColor);
    settings.Field("adminColor", adminColor);
    settings.Field("verticalPadding", verticalPadding);
    settings.Field("minimumHeight", minimumHeight);
}

void ChatMessage::SetMessage(const Schema::Message& message)
{
    _message = message;
    // The placeholder goes into the stored copy, so message() returns it too.
    if (_message.name.empty())
        _message.name = unknownPlayer;
    if (usernameText)
        usernameText->SetText(_message.name);
    if (messageText)
        messageText->SetText(_message.message);
    if (background)
        background->color = _message.userId == adminUserId ? adminColor : playerColor;
}

void ChatMessage::FitHeight(float rowWidth)
{
    if (!messageText || !messageText->GetViewObject())
        return;
    const auto& rect = messageText->Owner().Rect();
    // The anchors' share of the row plus the fixed difference: a 400 wide row with anchors 0 to 1
    // and a sizeDelta of -40 gives 360.
    float textWidth = rowWidth * (rect.anchorMax.x - rect.anchorMin.x) + rect.sizeDelta.x;
    if (textWidth <= 0)
        return;
    float textHeight = messageText->LayoutFor({ textWidth, 100000 }, Platform::FontMetrics::Current()).height;
    // With the default sizes, a text height of 20 gives 72 and one of 60 gives 108.
    Owner().Rect().sizeDelta.y = std::max(minimumHeight, textHeight + verticalPadding);
}

}
