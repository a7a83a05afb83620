#pragma once
// One row of the team chat: the sender's name above the text. The console's own
// messages (user id "admin") take their own background colour so that the
// administrator tells them apart at a glance; long texts wrap and the row grows
// to hold them.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Message.h"
#include "platform/scene/Geometry.h"
#include "platform/scene/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace ZELK {

class ChatMessage final : public BaseBehaviour {
    PLATFORM_COMPONENT(ChatMessage)

public:
    static constexpr const char* unknownPlayer = "Unknown Player";
    static constexpr const char* adminUserId = "admin";

    // The local time of day of a message key, "HH:MM"; empty when it carries none.
    static std::string TimeOfDay(const std::string& messageId);

    Platform::Ref<Platform::Text> usernameText;
    Platform::Ref<Platform::Text> messageText;
    // When the message was written, from its key ("14:05"); empty for a key that
    // carries no time.
    Platform::Ref<Platform::Text> timeText;
    // The bubble behind the texts, coloured by sender.
    Platform::Ref<Platform::Image> background;
    Platform::Color playerColor { 1, 1, 1, 1 };
    Platform::Color adminColor { 0.86f, 0.93f, 1, 1 };
    // Space the row keeps around the message text, above the name and below it.
    float verticalPadding { 48 };
    float minimumHeight { 72 };

    const Schema::Message& message() const { return _message; }

    void SetMessage(const Schema::Message& message);
    // Sets the row's height so the wrapped text fits a row this wide.
    void FitHeight(float rowWidth);

    void Describe(Platform::SettingVisitor& settings) override;

private:
    Schema::Message _message;
};

}
