#pragma once
#include "backend/schema/RecordMap.h"
#include "platform/json/RecordField.h"

#include <string>

namespace ZELK::Schema {

// One push notification; stored per addressed player as a node with "title" and
// "body". `data` is never stored.
struct Notification {
    std::string title {};
    std::string body {};
    RecordMap<std::string> data {};

    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("Notification", QUORVANE_RECORD_FIELD(Notification, title),
            QUORVANE_RECORD_FIELD(Notification, body));
    }

    friend bool operator==(const Notification&, const Notification&) = default;
};

}
