#pragma once
// One match, node matches/{matchId}, with its members, zones and waypoints.
//
// The scalar fields are written and read as JSON (RecordJson.h) in declaration
// order; `id` and the three maps are not stored. The maps are filled from the
// node's child nodes "members", "zones" and "waypoints" by
// OverwriteFromDataSnapshot, in the snapshot's order. The live match service keeps
// one Match and overwrites it on every update, so a scalar that disappears from the
// node keeps the value it last had.
//
// Fields that hold an enumeration's value use the enumeration type; a stored code
// outside it is kept as it is. Empty text means absent.
#include "backend/schema/IDataSnapshotReceiver.h"
#include "backend/schema/MatchStatus.h"
#include "backend/schema/RecordMap.h"
#include "backend/schema/Role.h"
#include "backend/schema/Status.h"
#include "backend/schema/Team.h"
#include "backend/schema/ZoneType.h"
#include "platform/json/RecordField.h"

#include <cstdint>
#include <string>

namespace ZELK::Schema {

class Match : public IDataSnapshotReceiver {
public:
    // One member, node matches/{matchId}/members/{userId}. Neither `id` (the node's
    // key) nor `name` (taken from the user's profile by the screens) is stored.
    struct MatchUser {
        std::string id {};
        std::string name {};
        Role role { Role::Private };
        Team team { Team::Unassigned };
        std::int64_t lastUpdate { 0 };
        float longitude { 0 };
        float latitude { 0 };
        std::int32_t deaths { 0 };
        Status status { Status::Alive };
        std::int32_t healCount { 0 };
        std::int64_t healStartTime { 0 };

        static constexpr auto JsonFields()
        {
            return Platform::RecordFields("MatchUser", QUORVANE_RECORD_FIELD(MatchUser, role), QUORVANE_RECORD_FIELD(MatchUser, team),
                QUORVANE_RECORD_FIELD(MatchUser, lastUpdate), QUORVANE_RECORD_FIELD(MatchUser, longitude),
                QUORVANE_RECORD_FIELD(MatchUser, latitude), QUORVANE_RECORD_FIELD(MatchUser, deaths),
                QUORVANE_RECORD_FIELD(MatchUser, status), QUORVANE_RECORD_FIELD(MatchUser, healCount),
                QUORVANE_RECORD_FIELD(MatchUser, healStartTime));
        }

        friend bool operator==(const MatchUser&, const MatchUser&) = default;
    };

    // One zone, node matches/{matchId}/zones/{zoneId}. `id` is not stored; it is
    // filled when the zone is read with its match. `team` holds the capture code:
    // 0 nobody, 1 or 2 held by team A or B, -1 or -2 being captured by team A or B,
    // 100 to 102 contested.
    struct MatchZone {
        std::string id {};
        std::string name {};
        float longitude { 0 };
        float latitude { 0 };
        ZoneType type { ZoneType::CapturePoint };
        std::int32_t captureTime { 0 };
        float radius { 0 };
        std::int64_t lastUpdate { 0 };
        std::int64_t startTime { 0 };
        std::int32_t team { 0 };
        std::int32_t previousTeam { 0 };

        static constexpr auto JsonFields()
        {
            return Platform::RecordFields("MatchZone", QUORVANE_RECORD_FIELD(MatchZone, name),
                QUORVANE_RECORD_FIELD(MatchZone, longitude), QUORVANE_RECORD_FIELD(MatchZone, latitude),
                QUORVANE_RECORD_FIELD(MatchZone, type), QUORVANE_RECORD_FIELD(MatchZone, captureTime),
                QUORVANE_RECORD_FIELD(MatchZone, radius), QUORVANE_RECORD_FIELD(MatchZone, lastUpdate),
                QUORVANE_RECORD_FIELD(MatchZone, startTime), QUORVANE_RECORD_FIELD(MatchZone, team),
                QUORVANE_RECORD_FIELD(MatchZone, previousTeam));
        }

        // CREATE ZONE stores a zone at (0, 0); it has no place until it is edited.
        bool IsPlaced() const { return longitude != 0 || latitude != 0; }

        friend bool operator==(const MatchZone&, const MatchZone&) = default;
    };

    // One waypoint, node matches/{matchId}/waypoints/{waypointId}. Unlike every
    // other record it stores latitude before longitude.
    struct MatchWaypoint {
        std::string id {};
        std::string name {};
        std::int32_t type { 0 };
        std::string userId {};
        float latitude { 0 };
        float longitude { 0 };

        static constexpr auto JsonFields()
        {
            return Platform::RecordFields("MatchWaypoint", QUORVANE_RECORD_FIELD(MatchWaypoint, name),
                QUORVANE_RECORD_FIELD(MatchWaypoint, type), QUORVANE_RECORD_FIELD(MatchWaypoint, userId),
                QUORVANE_RECORD_FIELD(MatchWaypoint, latitude), QUORVANE_RECORD_FIELD(MatchWaypoint, longitude));
        }

        friend bool operator==(const MatchWaypoint&, const MatchWaypoint&) = default;
    };

    std::string id {};
    std::string name {};
    MatchStatus statusCode { MatchStatus::OnStandby };
    std::int32_t startingLives { 0 };
    std::int32_t livesA { 0 };
    std::int32_t livesB { 0 };
    std::int32_t maxHeals { 0 };
    float mapCenterLat { 0 };
    float mapCenterLong { 0 };
    std::int64_t lastUpdate { 0 };
    std::int64_t leadChangeTimestamp { 0 };
    std::int32_t livesOnLeadChange { 0 };
    std::int32_t captureLead { 0 };
    std::int32_t healTime { 0 };
    std::int32_t healDistance { 0 };
    std::int32_t droneTime { 0 };
    bool droneAActive { false };
    bool droneBActive { false };
    std::int64_t droneATimestamp { 0 };
    std::int64_t droneBTimestamp { 0 };
    std::int32_t captureLeadTime { 0 };
    RecordMap<MatchUser> members;
    RecordMap<MatchZone> zones;
    RecordMap<MatchWaypoint> waypoints;

    // Empties the three maps, overwrites the stored scalars from the node (keys that
    // are missing keep their values; a node that does not exist changes none), then
    // fills members, zones and waypoints from the child nodes with their ids set to
    // the child keys. A child that cannot be read is logged as an error and ends the
    // refresh there: what was read so far stays, the remaining children are skipped.
    void OverwriteFromDataSnapshot(const Platform::DataSnapshot& snapshot) override;

    // A new match is stored centred at (0, 0), which stands for "no centre yet".
    bool HasMapCenter() const { return mapCenterLong != 0 || mapCenterLat != 0; }

    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("Match", QUORVANE_RECORD_FIELD(Match, name), QUORVANE_RECORD_FIELD(Match, statusCode),
            QUORVANE_RECORD_FIELD(Match, startingLives), QUORVANE_RECORD_FIELD(Match, livesA),
            QUORVANE_RECORD_FIELD(Match, livesB), QUORVANE_RECORD_FIELD(Match, maxHeals),
            QUORVANE_RECORD_FIELD(Match, mapCenterLat), QUORVANE_RECORD_FIELD(Match, mapCenterLong),
            QUORVANE_RECORD_FIELD(Match, lastUpdate), QUORVANE_RECORD_FIELD(Match, leadChangeTimestamp),
            QUORVANE_RECORD_FIELD(Match, livesOnLeadChange), QUORVANE_RECORD_FIELD(Match, captureLead),
            QUORVANE_RECORD_FIELD(Match, healTime), QUORVANE_RECORD_FIELD(Match, healDistance),
            QUORVANE_RECORD_FIELD(Match, droneTime), QUORVANE_RECORD_FIELD(Match, droneAActive),
            QUORVANE_RECORD_FIELD(Match, droneBActive), QUORVANE_RECORD_FIELD(Match, droneATimestamp),
            QUORVANE_RECORD_FIELD(Match, droneBTimestamp), QUORVANE_RECORD_FIELD(Match, captureLeadTime));
    }

    friend bool operator==(const Match&, const Match&) = default;
};

}
