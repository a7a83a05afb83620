#pragma once
#include "backend/schema/Team.h"
#include "platform/json/RecordField.h"

#include <string>

namespace ZELK::Schema {

// One chat message, node messages/{matchId}_A/{messageId} or _B. `id` (the node's
// key) and `team` (for the screen's own use) are not stored: the node's "team" key
// is never read into the record.
struct Message {
    std::string id {};
    Team team { Team::Unassigned };
    std::string name {};
    std::string userId {};
    std::string message {};

    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("Message", QUORVANE_RECORD_FIELD(Message, name), QUORVANE_RECORD_FIELD(Message, userId),
            QUORVANE_RECORD_FIELD(Message, message));
    }

    friend bool operator==(const Message&, const Message&) = default;
};

}
