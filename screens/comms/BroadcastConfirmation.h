#pragma once
// The safety call to everyone in a match ("Game stopped: injury at the bridge"):
// one confirmation, then one write that puts the message into both teams' chat
// and a notification into every member's list, members of neither team included.
// The chat and the notification composer both offer it.
#include "backend/schema/Match.h"

#include <functional>
#include <string>
#include <vector>

namespace ZELK {

class PopupOverlayController;

class BroadcastConfirmation {
public:
    static constexpr const char* title = "ALL PLAYERS";
    static constexpr const char* failedTitle = "MESSAGE NOT SENT";

    // Asks before sending `text` to every member of `match` as the signed-in
    // administrator; `onSent` runs once the write has succeeded.
    static void Ask(const Schema::Match& match, const std::string& text, std::function<void()> onSent);
    static std::string Question(const std::string& matchName, const std::string& text);
    static std::vector<std::string> Recipients(const Schema::Match& match);

private:
    static void Send(PopupOverlayController& popup, const std::string& matchId, const std::vector<std::string>& recipients,
        const std::string& text, const std::function<void()>& onSent);
};

}
