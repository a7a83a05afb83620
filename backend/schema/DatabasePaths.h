#pragma once
// Every path of the database tree that the console reads, writes or listens to.
// Handlers and screens take their paths from here and never join keys themselves.
//
// Keys are used as they are given: match, zone, waypoint, message and notification
// keys are pushed keys and user ids are authentication ids, none of which can hold
// a '/'. The database client refuses paths with characters the tree does not allow.
#include "backend/schema/Team.h"

#include <string>
#include <string_view>

namespace ZELK {

class DatabasePaths {
public:
    // The child nodes of a match that hold its maps.
    static constexpr std::string_view MembersKey = "members";
    static constexpr std::string_view ZonesKey = "zones";
    static constexpr std::string_view WaypointsKey = "waypoints";

    static std::string Matches(); // "matches"
    static std::string Match(std::string_view matchId);
    // A single field of a match, e.g. MatchField(id, "statusCode").
    static std::string MatchField(std::string_view matchId, std::string_view field);
    static std::string Members(std::string_view matchId);
    static std::string Member(std::string_view matchId, std::string_view userId);
    static std::string MemberField(std::string_view matchId, std::string_view userId, std::string_view field);
    static std::string MatchZones(std::string_view matchId);
    static std::string MatchZone(std::string_view matchId, std::string_view zoneId);
    static std::string Waypoints(std::string_view matchId);
    static std::string Waypoint(std::string_view matchId, std::string_view waypointId);

    static std::string JoinedMatches(std::string_view userId);
    static std::string JoinedMatch(std::string_view userId, std::string_view matchId);

    static std::string User(std::string_view userId);
    static std::string UserField(std::string_view userId, std::string_view field);

    static std::string ZoneTemplates(); // "zones"
    static std::string ZoneTemplate(std::string_view zoneId);

    static std::string MapCenter(); // "mapCenter"

    // "messages/{matchId}": where message keys are pushed (nothing is written there),
    // and the channel of Team::Unassigned.
    static std::string Messages(std::string_view matchId);
    // "messages/{matchId}_A" and "messages/{matchId}_B"; no suffix for any other team.
    static std::string Channel(std::string_view matchId, Schema::Team team);
    static std::string ChannelMessage(std::string_view matchId, Schema::Team team, std::string_view messageId);

    static std::string Notifications(std::string_view matchId, std::string_view userId);
    static std::string Notification(std::string_view matchId, std::string_view userId, std::string_view notificationId);
};

}
