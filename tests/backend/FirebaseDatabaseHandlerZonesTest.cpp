/*
 * Checks the handler's operations on zones, waypoints, user profiles and the map centre by
 * comparing what it writes or reads with JSON in the tree. Most writes go through RunToEnd, which
 * starts the operation and pumps frames until it has reported exactly one completion; the stored
 * node is read only after that. Reads land in optionals or vectors that stay empty until the
 * callback has run. Zone operations come in two overloads, and the one without a match id works on
 * the zone templates.
 */
#include "BackendTestSupport.h"

#include "backend/schema/DatabasePaths.h"
#include "backend/schema/DateTimeExtensions.h"

#include <nlohmann/json.hpp>

using namespace ZELK;
using namespace BackendTesting;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

// Nodes are compared without regard to key order: the tree lists children by key.
using Json = nlohmann::json;

class ZoneOperationsTest : public TransportTest {
protected:
    // Start is a callable that receives the two callbacks and passes them to the operation under
    // test, so one helper serves handler calls with different arguments. It returns void because
    // ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the calling test
    // goes on.
    template <class Start>
    void RunToEnd(Start start, Outcome& outcome)
    {
        start(outcome.OnComplete(), outcome.OnError());
        ASSERT_TRUE(RunUntil([&] { return outcome.Ended(); }, "the operation"));
        EXPECT_EQ(outcome.completed, 1);
        EXPECT_EQ(outcome.failed, 0);
    }
};

TEST_P(ZoneOperationsTest, CreateZoneStoresANewZoneWithOnlyItsName)
{
    Outcome outcome;
    RunToEnd([&](auto done, auto failed) { handler->CreateZone("m1", "North", done, failed); }, outcome);
    Json zones = ReadNode(DatabasePaths::MatchZones("m1"));
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones.begin().key().size(), 20u) << "a pushed key";
    // Fields that were not set are written out as 0, not left out.
    EXPECT_EQ(zones.begin().value(), Json::parse(R"({"name":"North","longitude":0,"latitude":0,"type":0,"captureTime":0,"radius":0,
        "lastUpdate":0,"startTime":0,"team":0,"previousTeam":0})"));

    Outcome templateOutcome;
    RunToEnd([&](auto done, auto failed) { handler->CreateZone("Quarry", done, failed); }, templateOutcome);
    Json templates = ReadNode(DatabasePaths::ZoneTemplates());
    ASSERT_EQ(templates.size(), 1u);
    // A template lacks the four fields that describe play in a match: lastUpdate, startTime, team
    // and previousTeam.
    EXPECT_EQ(templates.begin().value(), Json::parse(R"({"name":"Quarry","longitude":0,"latitude":0,"type":0,"captureTime":0,"radius":0})"));
}

TEST_P(ZoneOperationsTest, GetZonesOnceListsZonesByKeyWithoutFillingIds)
{
    // The outer optional shows that the callback has run; an empty map inside it is the valid
    // answer for a match without zones.
    std::optional<Schema::RecordMap<Schema::Match::MatchZone>> none;
    handler->GetZonesOnce(
        "m1", [&](auto zones) { none = std::move(zones); }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return none.has_value(); }, "the zones of a match without zones"));
    EXPECT_TRUE(none->Empty());

    // Written with zb first, so that finding za at the front proves the order by key. The team of
    // -2 must come through unchanged, and 12.5 is exact in binary, which allows the comparison
    // with a float.
    WriteJson(DatabasePaths::MatchZones("m1"), R"({"zb":{"name":"B","team":-2,"radius":12.5},"za":{"name":"A","type":3}})");
    WriteJson(DatabasePaths::ZoneTemplates(), R"({"t1":{"name":"Template","captureTime":40}})");
    std::optional<Schema::RecordMap<Schema::Match::MatchZone>> zones;
    std::optional<Schema::RecordMap<Schema::Zone>> templates;
    handler->GetZonesOnce(
        "m1", [&](auto found) { zones = std::move(found); }, nullptr);
    handler->GetZonesOnce([&](auto found) { templates = std::move(found); }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return zones && templates; }, "both reads"));
    ASSERT_EQ(zones->Size(), 2u);
    EXPECT_EQ(zones->begin()->first, "za");
    EXPECT_EQ(zones->Find("za")->type, Schema::ZoneType::HomeBaseA);
    EXPECT_EQ(zones->Find("zb")->team, -2);
    EXPECT_EQ(zones->Find("zb")->radius, 12.5f);
    EXPECT_TRUE(zones->Find("zb")->id.empty()) << "the map key is the id";
    ASSERT_EQ(templates->Size(), 1u);
    EXPECT_EQ(templates->Find("t1")->captureTime, 40);
}

TEST_P(ZoneOperationsTest, UpdateZoneReplacesTheNodeAndNoZoneRemovesIt)
{
    // The field "carried" is unknown to the zone record. It must be gone after the update, which
    // shows that the node is replaced and not merged.
    WriteJson(DatabasePaths::MatchZone("m1", "z1"), R"({"name":"Old","team":1,"carried":"by others"})");
    // A neighbour that must survive when z1 is removed, so that a removal one level too high is
    // noticed.
    WriteJson(DatabasePaths::MatchZone("m1", "z2"), R"({"name":"Other"})");
    Schema::Match::MatchZone zone;
    zone.name = "Hill";
    zone.type = Schema::ZoneType::SpawnPointB;
    zone.captureTime = 90;
    // The value is expected back as it is, so the zone's team is not limited to the values of a
    // team enum.
    zone.team = 100;
    LogCapture log;
    Outcome saved;
    RunToEnd([&](auto done, auto failed) { handler->UpdateZone("m1", "z1", zone, done, failed); }, saved);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(Json::parse(log.Lines()[0].text)["name"], "Hill") << "the zone's JSON is logged";
    EXPECT_EQ(ReadNode(DatabasePaths::MatchZone("m1", "z1")), Json::parse(R"({"name":"Hill","longitude":0,"latitude":0,"type":2,
        "captureTime":90,"radius":0,"lastUpdate":0,"startTime":0,"team":100,"previousTeam":0})"));

    Outcome removed;
    // std::nullopt in place of a zone means removal. It goes through the same call and reports
    // completion in the same way.
    RunToEnd([&](auto done, auto failed) { handler->UpdateZone("m1", "z1", std::nullopt, done, failed); }, removed);
    EXPECT_EQ(ReadJson(DatabasePaths::MatchZone("m1", "z1")), "");
    EXPECT_NE(ReadJson(DatabasePaths::MatchZone("m1", "z2")), "");

    Schema::Zone stored;
    stored.name = "Ford";
    stored.radius = 20;
    Outcome templateSaved;
    RunToEnd([&](auto done, auto failed) { handler->UpdateZone("t1", stored, done, failed); }, templateSaved);
    EXPECT_EQ(ReadNode(DatabasePaths::ZoneTemplate("t1")),
        Json::parse(R"({"name":"Ford","longitude":0,"latitude":0,"type":0,"captureTime":0,"radius":20})"));
}

TEST_P(ZoneOperationsTest, WaypointsTakeANewKeyOnlyWhenTheyHaveNoId)
{
    Schema::Match::MatchWaypoint waypoint;
    waypoint.name = "Rally";
    waypoint.type = 2;
    waypoint.userId = "admin";
    // 47.5 and 8.25 have exact binary forms, so the float survives the way through JSON and the
    // nodes can be compared for equality.
    waypoint.latitude = 47.5f;
    waypoint.longitude = 8.25f;
    Outcome created;
    RunToEnd([&](auto done, auto failed) { handler->CreateOrUpdateWaypoint("m1", waypoint, done, failed); }, created);
    ASSERT_EQ(waypoint.id.size(), 20u) << "the caller's record carries the new key";
    // The node has no id field: the id lives in the path, and in the record only for the caller.
    EXPECT_EQ(ReadNode(DatabasePaths::Waypoint("m1", waypoint.id)),
        Json::parse(R"({"name":"Rally","type":2,"userId":"admin","latitude":47.5,"longitude":8.25})"));

    // A copy, because the second call works on the same record and could change its id.
    std::string id = waypoint.id;
    waypoint.name = "Rally point";
    Outcome updated;
    RunToEnd([&](auto done, auto failed) { handler->CreateOrUpdateWaypoint("m1", waypoint, done, failed); }, updated);
    EXPECT_EQ(waypoint.id, id);
    Json waypoints = ReadNode(DatabasePaths::Waypoints("m1"));
    ASSERT_EQ(waypoints.size(), 1u) << "no new key was taken";
    EXPECT_EQ(waypoints[id]["name"], "Rally point");

    Outcome deleted;
    RunToEnd([&](auto done, auto failed) { handler->DeleteWaypoint("m1", id, done, failed); }, deleted);
    // Firebase keeps no empty nodes, so removing the only waypoint makes the parent node disappear
    // as well.
    EXPECT_EQ(ReadJson(DatabasePaths::Waypoints("m1")), "");
}

TEST_P(ZoneOperationsTest, UserProfilesAreReadOrCreated)
{
    WriteJson(DatabasePaths::User("u1"), R"({"name":"Kim","type":1,"joinDate":1700000000,"wins":3})");
    // Two levels are needed: the outer optional says that the callback has run, the inner one
    // whether a profile exists.
    std::optional<std::optional<Schema::User>> found, missing;
    handler->GetUserOnce(
        "u1", [&](auto user) { found = std::move(user); }, nullptr);
    handler->GetUserOnce(
        "u2", [&](auto user) { missing = std::move(user); }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return found && missing; }, "both profiles"));
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->name, "Kim");
    EXPECT_EQ((*found)->type, Schema::UserType::Admin);
    EXPECT_EQ((*found)->wins, 3);
    EXPECT_FALSE(missing->has_value()) << "a missing profile completes with no user";

    LogCapture log;
    // The join date comes from the clock during the call, so it is checked against a time taken
    // before and one taken after it.
    std::int64_t before = DateTimeExtensions::NowUnixTimeSeconds();
    Schema::User created = handler->CreateNewUser("u3");
    EXPECT_GE(created.joinDate, before);
    EXPECT_LE(created.joinDate, DateTimeExtensions::NowUnixTimeSeconds());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(Json::parse(log.Lines()[0].text)["joinDate"], created.joinDate);
    // CreateNewUser returns the record without callbacks, so the test has to poll the tree until
    // the write has arrived.
    ASSERT_TRUE(RunUntil([&] { return !ReadJson(DatabasePaths::User("u3")).empty(); }, "the new profile"));
    // The join date is spliced in from the returned record, which checks that the stored and the
    // returned value agree.
    EXPECT_EQ(ReadNode(DatabasePaths::User("u3")), Json::parse(R"({"name":"","type":0,"longitude":0,"latitude":0,"wins":0,"losses":0,
        "joinDate":)" + std::to_string(created.joinDate)
                                                       + "}"));

    handler->SetCurrentUser(*found);
    ASSERT_TRUE(handler->currentUser());
    EXPECT_EQ(handler->currentUser()->name, "Kim");
}

TEST_P(ZoneOperationsTest, GetMapCenterGivesLongitudeThenLatitudeAndZeroWithoutANode)
{
    std::vector<float> none, centre;
    handler->GetMapCenter([&](float longitude, float latitude) { none = { longitude, latitude }; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !none.empty(); }, "the missing centre"));
    // A missing node is answered with 0, 0 through the normal callback and not treated as an
    // error.
    EXPECT_EQ(none, (std::vector<float> { 0, 0 }));

    // The node lists latitude first while the callback takes longitude first. The two values
    // differ, so a swap would fail the comparison.
    WriteJson(DatabasePaths::MapCenter(), R"({"latitude":47.3769,"longitude":8.5417})");
    handler->GetMapCenter([&](float longitude, float latitude) { centre = { longitude, latitude }; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !centre.empty(); }, "the centre"));
    EXPECT_EQ(centre, (std::vector<float> { 8.5417f, 47.3769f }));
}

TEST_P(ZoneOperationsTest, FailedZoneAndWaypointWritesCallOnError)
{
    LogCapture log;
    Outcome zone, waypoint;
    Schema::Match::MatchWaypoint bad;
    // With an id already set, no new key is taken and this one goes into the path, where '.' is
    // not allowed in a key. The zone write fails in the same way through the '#' in its match id.
    bad.id = "no.dots";
    handler->CreateZone("m#1", "North", zone.OnComplete(), zone.OnError());
    handler->CreateOrUpdateWaypoint("m1", bad, waypoint.OnComplete(), waypoint.OnError());
    ASSERT_TRUE(RunUntil([&] { return zone.Ended() && waypoint.Ended(); }, "both writes"));
    EXPECT_EQ(zone.failed + waypoint.failed, 2);
    EXPECT_EQ(zone.completed + waypoint.completed, 0);
}

INSTANTIATE_TRANSPORTS(ZoneOperationsTest);

}
