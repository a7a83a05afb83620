/*
 * Builds the slash-separated paths of the database tree from fixed node names and the caller's
 * keys. Nearly all of them go through Join; the top-level nodes are plain literals, and the
 * channel paths extend the path of the match's messages. The functions keep no state and do not
 * check that a node exists.
 */
#include "backend/schema/DatabasePaths.h"

#include <initializer_list>

namespace ZELK {

namespace {

std::string Join(std::initializer_list<std::string_view> parts)
{
    std::size_t length = 0;
    // One extra character per part leaves room for the separators, so the path is built without
    // growing.
    for (auto part : parts)
        length += part.size() + 1;
    std::string path;
    path.reserve(length);
    for (auto part : parts) {
        // The separator is written only once the path has text, so no path starts with a slash. An
        // empty later key is not dropped: "users" with an empty id gives "users/".
        if (!path.empty())
            path += '/';
        path += part;
    }
    return path;
}

}

std::string DatabasePaths::Matches() { return "matches"; }
std::string DatabasePaths::Match(std::string_view matchId) { return Join({ "matches", matchId }); }
std::string DatabasePaths::MatchField(std::string_view matchId, std::string_view field) { return Join({ "matches", matchId, field }); }
// Match::OverwriteFromDataSnapshot looks up the same key constants in the match node, so paths and
// parsing change together.
std::string DatabasePaths::Members(std::string_view matchId) { return Join({ "matches", matchId, MembersKey }); }

std::string DatabasePaths::Member(std::string_view matchId, std::string_view userId)
{
    return Join({ "matches", matchId, MembersKey, userId });
}

std::string DatabasePaths::MemberField(std::string_view matchId, std::string_view userId, std::string_view field)
{
    return Join({ "matches", matchId, MembersKey, userId, field });
}

std::string DatabasePaths::MatchZones(std::string_view matchId) { return Join({ "matches", matchId, ZonesKey }); }

std::string DatabasePaths::MatchZone(std::string_view matchId, std::string_view zoneId)
{
    return Join({ "matches", matchId, ZonesKey, zoneId });
}

std::string DatabasePaths::Waypoints(std::string_view matchId) { return Join({ "matches", matchId, WaypointsKey }); }

std::string DatabasePaths::Waypoint(std::string_view matchId, std::string_view waypointId)
{
    return Join({ "matches", matchId, WaypointsKey, waypointId });
}

std::string DatabasePaths::JoinedMatches(std::string_view userId) { return Join({ "joinedMatches", userId }); }

std::string DatabasePaths::JoinedMatch(std::string_view userId, std::string_view matchId)
{
    return Join({ "joinedMatches", userId, matchId });
}

std::string DatabasePaths::User(std::string_view userId) { return Join({ "users", userId }); }
std::string DatabasePaths::UserField(std::string_view userId, std::string_view field) { return Join({ "users", userId, field }); }

// These are the shared templates; the zones of a match lie under the match and have their own
// functions.
std::string DatabasePaths::ZoneTemplates() { return "zones"; }
std::string DatabasePaths::ZoneTemplate(std::string_view zoneId) { return Join({ "zones", zoneId }); }

std::string DatabasePaths::MapCenter() { return "mapCenter"; }

std::string DatabasePaths::Messages(std::string_view matchId) { return Join({ "messages", matchId }); }

std::string DatabasePaths::Channel(std::string_view matchId, Schema::Team team)
{
    std::string path = Messages(matchId);
    // The suffix is joined to the match id without a slash, so team A of match "m1" uses
    // "messages/m1_A", a sibling of "messages/m1" and not its child. A listener on one channel
    // therefore gets nothing from the others.
    if (team == Schema::Team::A || team == Schema::Team::B) {
        path += '_';
        path += ToString(team);
    }
    return path;
}

std::string DatabasePaths::ChannelMessage(std::string_view matchId, Schema::Team team, std::string_view messageId)
{
    // The channel path already contains a slash and is passed as one part. Its temporary string
    // lives until Join returns, so the view of it stays valid.
    return Join({ Channel(matchId, team), messageId });
}

std::string DatabasePaths::Notifications(std::string_view matchId, std::string_view userId)
{
    return Join({ "notifs", matchId, userId });
}

std::string DatabasePaths::Notification(std::string_view matchId, std::string_view userId, std::string_view notificationId)
{
    return Join({ "notifs", matchId, userId, notificationId });
}

}
