// The record reader: every record type from text, and a whole match with its
// members, zones and waypoints from a snapshot of the same text.
#include "backend/schema/Match.h"
#include "backend/schema/Message.h"
#include "backend/schema/Notification.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "backend/schema/Zone.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/core/Log.h"
#include "platform/json/OutsideJson.h"

#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZELK::Schema;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Platform::LogCapture quiet;
    if (auto match = FromJsonText<Match>(text))
        ToJsonText(*match);
    FromJsonText<Match::MatchUser>(text);
    FromJsonText<Match::MatchZone>(text);
    FromJsonText<Match::MatchWaypoint>(text);
    FromJsonText<User>(text);
    FromJsonText<Zone>(text);
    FromJsonText<Message>(text);
    FromJsonText<Notification>(text);
    auto parsed = Platform::ParseOutsideJson(text);
    if (parsed) {
        Platform::DataSnapshot snapshot("m1", std::make_shared<const Platform::Json>(std::move(parsed.value)));
        Match match;
        match.OverwriteFromDataSnapshot(snapshot);
        snapshot.GetRawJsonValue();
    }
    return 0;
}
