/*
 * Produces the plan a simulation starts from, either by writing a new match with a fixed layout or
 * by reading an existing one. Every database call is waited for through Await, so both functions
 * block their thread. Both pass their zones through FromRecord, which gives created and loaded
 * plans the same form, in metres around the map centre. A failure returns an empty plan and fills
 * `error`; success leaves `error` untouched.
 */
#include "sim/SimMatchSetup.h"

#include "backend/schema/DatabasePaths.h"
#include "backend/schema/Match.h"
#include "backend/schema/RecordJson.h"
#include "sim/SimAwait.h"
#include "sim/SimGeo.h"

namespace ZELK::Sim {
namespace {
// `east` and `north` are metres from the map centre and become degrees only when a zone is
// written, so the layout can be placed at whatever centre the caller gives.
struct ZoneLayout {
    const char* name;
    Schema::ZoneType type;
    double east;
    double north;
    float radius;
    std::int32_t captureTime;
};

// The layout is symmetric about the centre, so neither side starts nearer to a point: Spawn A to
// Alpha and Spawn B to Charlie are both about 130 metres. The spawn zones have a capture time of
// 0.
constexpr ZoneLayout demonstrationZones[] {
    { "Alpha", Schema::ZoneType::CapturePoint, -60, 70, 35, 10 },
    { "Bravo", Schema::ZoneType::CapturePoint, 0, 0, 35, 10 },
    { "Charlie", Schema::ZoneType::CapturePoint, 60, -70, 35, 10 },
    { "Spawn A", Schema::ZoneType::SpawnPointA, -170, 0, 25, 0 },
    { "Spawn B", Schema::ZoneType::SpawnPointB, 170, 0, 25, 0 },
};

struct WaypointLayout {
    const char* name;
    std::int32_t type;
    double east;
    double north;
};

constexpr WaypointLayout demonstrationWaypoints[] {
    { "Rally point", 0, -100, -80 },
    { "Medic tent", 1, 0, 110 },
    { "Watch tower", 2, 110, 80 },
};

// `geo` must be built on the centre of the match that owns the zone; with another centre the
// metres would not line up with the rest of the plan.
SimZone FromRecord(const std::string& id, const Schema::Match::MatchZone& record, const SimGeo& geo)
{
    SimZone zone;
    zone.id = id;
    zone.name = record.name;
    zone.type = record.type;
    zone.centre = geo.ToPoint(record.latitude, record.longitude);
    zone.radius = record.radius;
    zone.captureTime = record.captureTime;
    zone.team = record.team;
    zone.previousTeam = record.previousTeam;
    zone.startTime = record.startTime;
    zone.lastUpdate = record.lastUpdate;
    return zone;
}
}

SimMatchPlan SimMatchSetup::CreateMatch(const Platform::DatabaseReference& root, const std::string& name, double latitude, double longitude,
    std::int64_t now, std::string& error)
{
    Schema::Match record;
    record.name = name;
    record.statusCode = Schema::MatchStatus::OnGoing;
    // All three are set together, so both teams begin with their full starting lives.
    record.startingLives = record.livesA = record.livesB = 40;
    record.maxHeals = 3;
    record.mapCenterLat = static_cast<float>(latitude);
    record.mapCenterLong = static_cast<float>(longitude);
    record.healTime = 6;
    record.healDistance = 12;
    record.droneTime = 25;
    record.captureLeadTime = 60;
    record.lastUpdate = now;

    // The key of this new child is needed below, for the plan and for the paths of the zones and
    // waypoints.
    Platform::DatabaseReference match = root.Child(DatabasePaths::Matches()).Push();
    // The match is written first, and a failure returns before any zone or waypoint is attempted.
    if (!Await(match.SetRawJsonValueAsync(Schema::ToJsonText(record)), "writing the match", error))
        return {};
    SimMatchPlan plan;
    plan.match.id = match.Key();
    // Read back from the record, not from the arguments, because the record holds floats. Near 50
    // degrees of latitude neighbouring floats lie about 0.4 metres apart, so using the doubles
    // could shift the plan against the centre that was stored.
    plan.match.centreLatitude = record.mapCenterLat;
    plan.match.centreLongitude = record.mapCenterLong;
    plan.match.healTime = record.healTime;
    plan.match.healDistance = record.healDistance;
    plan.match.droneTime = record.droneTime;
    plan.match.livesA = record.livesA;
    plan.match.livesB = record.livesB;

    SimGeo geo(plan.match.centreLatitude, plan.match.centreLongitude);
    for (const auto& layout : demonstrationZones) {
        Schema::Match::MatchZone zone;
        zone.name = layout.name;
        zone.type = layout.type;
        zone.latitude = static_cast<float>(geo.Latitude({ layout.east, layout.north }));
        zone.longitude = static_cast<float>(geo.Longitude({ layout.east, layout.north }));
        zone.radius = layout.radius;
        zone.captureTime = layout.captureTime;
        zone.lastUpdate = now;
        Platform::DatabaseReference node = root.Child(DatabasePaths::MatchZones(plan.match.id)).Push();
        // Zones are written one after another. If one fails, the match and the zones before it are
        // already stored, while the caller gets an empty plan.
        if (!Await(node.SetRawJsonValueAsync(Schema::ToJsonText(zone)), "writing the zone " + zone.name, error))
            return {};
        // Built from the record just written, so the plan holds the position after rounding to
        // float, not the exact layout numbers.
        plan.zones.push_back(FromRecord(node.Key(), zone, geo));
    }
    // Waypoints go to the database only; the plan does not carry them.
    for (const auto& layout : demonstrationWaypoints) {
        Schema::Match::MatchWaypoint waypoint;
        waypoint.name = layout.name;
        waypoint.type = layout.type;
        waypoint.userId = "admin";
        waypoint.latitude = static_cast<float>(geo.Latitude({ layout.east, layout.north }));
        waypoint.longitude = static_cast<float>(geo.Longitude({ layout.east, layout.north }));
        Platform::DatabaseReference node = root.Child(DatabasePaths::Waypoints(plan.match.id)).Push();
        if (!Await(node.SetRawJsonValueAsync(Schema::ToJsonText(waypoint)), "writing the waypoint " + waypoint.name, error))
            return {};
    }
    return plan;
}

SimMatchPlan SimMatchSetup::LoadMatch(const Platform::DatabaseReference& root, const std::string& matchId, std::string& error)
{
    auto read = root.Child(DatabasePaths::Match(matchId)).GetValueAsync();
    if (!Await(read, "reading the match " + matchId, error))
        return {};
    // A read can succeed and still find nothing. Without this test an unknown id would give a plan
    // made of the record's default values.
    if (!read.Result().Exists()) {
        error = "there is no match " + matchId;
        return {};
    }
    Schema::Match record;
    record.OverwriteFromDataSnapshot(read.Result());
    SimMatchPlan plan;
    plan.match.id = matchId;
    plan.match.centreLatitude = record.mapCenterLat;
    plan.match.centreLongitude = record.mapCenterLong;
    plan.match.healTime = record.healTime;
    plan.match.healDistance = record.healDistance;
    plan.match.droneTime = record.droneTime;
    plan.match.livesA = record.livesA;
    plan.match.livesB = record.livesB;
    // A loaded match may already have a drone up, so these flags are carried over; a created match
    // keeps them false.
    plan.match.droneAActive = record.droneAActive;
    plan.match.droneBActive = record.droneBActive;
    SimGeo geo(plan.match.centreLatitude, plan.match.centreLongitude);
    // The map's key serves as the zone's id. A match without zones gives an empty list and no
    // error.
    for (const auto& [id, zone] : record.zones)
        plan.zones.push_back(FromRecord(id, zone, geo));
    return plan;
}

}
