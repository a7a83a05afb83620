/*
 * Drives the match rules with made-up clock times and checks the database writes they return and
 * the state they keep. Settings, a match, zones and players go into SimRules; each Step at a later
 * time returns actions, which the tests collect and search by path. Most tests go through Fixture,
 * which starts the rules and remembers the time reached, with settings that leave nothing to
 * chance. The tests of movement, seeds and report timing build SimRules directly with a fixed
 * seed, so their results repeat.
 */
#include "sim/SimRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

using namespace ZELK;
using namespace ZELK::Sim;
using Schema::Status;
using Schema::Team;

namespace {
// A whole number of seconds, because the rules write times as whole seconds: a step at start +
// 14.75 appears in the writes as 1'700'000'014.
constexpr double start = 1'700'000'000;

// Rules with nothing random going on (no wounds, chat or drones) and nobody
// moving, so that a test places players where it wants them.
SimSettings Quiet()
{
    SimSettings settings;
    settings.woundsPerHour = 0;
    settings.chatPerHour = 0;
    settings.dronesPerHour = 0;
    settings.walkShare = 0;
    settings.runShare = 0;
    // Equal limits leave no random spread, and the value is far longer than the stretch of time
    // that any test plays.
    settings.minStopSeconds = settings.maxStopSeconds = 1e6;
    settings.notificationReadSeconds = 1e6;
    return settings;
}

// The id is also the key in the database paths: player "a" is written under matches/m1/members/a.
SimPlayer Player(const char* id, Team team, Schema::Role role = Schema::Role::Private)
{
    SimPlayer player;
    player.userId = id;
    player.name = id;
    player.team = team;
    player.role = role;
    return player;
}

// The tests' expected numbers rest on these values: healing takes 10 s within 12 m, and each team
// starts with 5 lives.
SimMatch Match()
{
    SimMatch match;
    match.id = "m1";
    match.centreLatitude = 52;
    match.centreLongitude = 5;
    match.healTime = 10;
    match.healDistance = 12;
    match.livesA = match.livesB = 5;
    return match;
}

// The tests place players by this radius: 5 from the centre is inside, 400 is well outside.
// Holding the zone takes 15 s.
SimZone CapturePoint()
{
    SimZone zone;
    zone.id = "z1";
    zone.radius = 20;
    zone.captureTime = 15;
    return zone;
}

// The value the actions last wrote at `path`, if any.
std::optional<Platform::DatabaseValue> LastWrite(const std::vector<SimAction>& actions, const std::string& path, int* actor = nullptr)
{
    // The search goes through to the end, so a later write to the same path replaces an earlier
    // one. Without a match the result is empty and `actor` keeps the value it had.
    std::optional<Platform::DatabaseValue> found;
    for (const auto& action : actions)
        for (const auto& [written, value] : action.update)
            if (written == path) {
                found = value;
                if (actor)
                    *actor = action.actor;
            }
    return found;
}

// Starts the rules on construction, so a test can place or wound players straight away. The seed
// is fixed at 7.
struct Fixture {
    SimRules rules;

    Fixture(std::vector<SimPlayer> players, std::vector<SimZone> zones = {}, SimSettings settings = Quiet())
        : rules(Match(), std::move(zones), std::move(players), settings, 7)
    {
        rules.Start(start);
    }
    // Position and target are set together, so that the player has no way left to go and stays
    // where it is put.
    void Place(std::size_t player, SimPoint at) { rules.Players()[player].position = rules.Players()[player].target = at; }
    // Continues from the last step taken and returns the actions of this call only, which lets a
    // test tell what happened in each stretch. RunUntil(last + 0.25) is a single step; a time less
    // than one step ahead runs nothing and returns an empty list.
    std::vector<SimAction> RunUntil(double time, double step = 0.25)
    {
        std::vector<SimAction> all;
        for (double t = last + step; t <= time + 1e-9; t += step) {
            auto actions = rules.Step(t);
            all.insert(all.end(), actions.begin(), actions.end());
            last = t;
        }
        return all;
    }
    // The time of the latest step, or the start time before the first. It carries over between
    // calls so that the rules see time move only forwards.
    double last { start };
};
}

// The statuses read here are 1 for wounded, -1 for healing and 0 once healed.
TEST(SimRulesTest, AMedicWithinHealDistanceHealsAfterHealTimeAndOneFurtherAwayDoesNot)
{
    struct Case {
        double medicDistance;
        bool heals;
    } cases[] = {
        { .medicDistance = 11, .heals = true }, // inside the 12 m heal distance
        { .medicDistance = 13, .heals = false }, // just outside, and the medic does not walk over
    };
    for (const auto& c : cases) {
        SimSettings settings = Quiet();
        // Keeps the medic from setting out towards the wounded player, so that only the starting
        // distance decides.
        settings.medicSearchRadius = 0;
        Fixture fixture({ Player("wounded", Team::A), Player("medic", Team::A, Schema::Role::Medic) }, {}, settings);
        fixture.Place(0, { 0, 0 });
        fixture.Place(1, { c.medicDistance, 0 });
        std::vector<SimAction> actions;
        // Wound hands its writes back through the list it is given; they do not come out of a
        // later Step.
        fixture.rules.Wound(0, start, actions);
        EXPECT_EQ(LastWrite(actions, "matches/m1/members/wounded/status"), Platform::DatabaseValue(std::int32_t { 1 }));

        auto first = fixture.RunUntil(start + 0.25);
        if (!c.heals) {
            // Past the 10 s that a heal would need, so a heal begun by mistake would have shown by
            // now.
            fixture.RunUntil(start + 12);
            EXPECT_EQ(fixture.rules.Players()[0].status, Status::Wounded) << "no medic is near enough";
            continue;
        }
        int actor = 0;
        EXPECT_EQ(LastWrite(first, "matches/m1/members/wounded/status", &actor), Platform::DatabaseValue(std::int32_t { -1 }));
        EXPECT_EQ(actor, 0) << "the player writes its own status";
        // The heal begins in the step at start + 0.25, and the stored time drops the fraction.
        EXPECT_EQ(LastWrite(first, "matches/m1/members/wounded/healStartTime", &actor), Platform::DatabaseValue(std::int64_t { 1'700'000'000 }));
        EXPECT_EQ(actor, SimAction::services);

        fixture.RunUntil(start + 10);
        EXPECT_EQ(fixture.rules.Players()[0].status, Status::Healing) << "not before healTime";
        // Covers the steps at start + 10.25 and start + 10.5; the first is a full healTime after
        // the step that began the heal.
        auto healed = fixture.RunUntil(start + 10.5);
        EXPECT_EQ(LastWrite(healed, "matches/m1/members/wounded/status"), Platform::DatabaseValue(std::int32_t { 0 }));
        EXPECT_EQ(LastWrite(healed, "matches/m1/members/wounded/healCount"), Platform::DatabaseValue(std::int32_t { 1 }));
    }
}

// The delays are read from the settings in use, so the test holds when the defaults change. Status
// 2 is dead, and 0 is back in play.
TEST(SimRulesTest, ADeathTakesOneLifeFromTheTeamAndTheDeadRespawnAtTheTeamsSpawnPoint)
{
    SimZone spawn;
    spawn.id = "spawnB";
    spawn.type = Schema::ZoneType::SpawnPointB;
    spawn.centre = { 150, 40 };
    Fixture fixture({ Player("p", Team::B) }, { spawn });
    std::vector<SimAction> actions;
    fixture.rules.Wound(0, start, actions);
    // Runs a quarter of a second past the bleed-out time, so that the step which notices the death
    // is included.
    auto died = fixture.RunUntil(start + fixture.rules.Settings().bleedOutSeconds + 0.25);
    int actor = 0;
    EXPECT_EQ(LastWrite(died, "matches/m1/members/p/status"), Platform::DatabaseValue(std::int32_t { 2 }));
    EXPECT_EQ(LastWrite(died, "matches/m1/members/p/deaths", &actor), Platform::DatabaseValue(std::int32_t { 1 }));
    EXPECT_EQ(actor, SimAction::services);
    EXPECT_EQ(LastWrite(died, "matches/m1/livesB"), Platform::DatabaseValue::Increment(-1)) << "a decrement of what is stored, not the rules' copy";
    EXPECT_FALSE(LastWrite(died, "matches/m1/livesA"));
    EXPECT_EQ(fixture.rules.Match().livesB, 4);

    // Puts the dead player about 564 m from the spawn point, so that ending up close to it shows
    // the respawn moved the player.
    fixture.rules.Players()[0].position = { -300, -300 };
    auto respawned = fixture.RunUntil(fixture.last + fixture.rules.Settings().respawnSeconds + 0.25);
    EXPECT_EQ(LastWrite(respawned, "matches/m1/members/p/status"), Platform::DatabaseValue(std::int32_t { 0 }));
    // A distance and not an exact position: the player may reappear anywhere near the centre of
    // the spawn zone.
    EXPECT_LT(SimGeo::Distance(fixture.rules.Players()[0].position, spawn.centre), 12.0);
}

// One zone is taken through its team codes by moving players in and out: -1 while A captures, 1
// held by A, 101 contested with A as holder, -2 while B captures, and 1 again when nobody is left
// inside.
TEST(SimRulesTest, ACaptureGoesFromCapturingToHeldAfterCaptureTimeAndBothTeamsInsideContestIt)
{
    Fixture fixture({ Player("a", Team::A), Player("b", Team::B) }, { CapturePoint() });
    fixture.Place(0, { 5, 0 });
    fixture.Place(1, { 400, 0 });
    auto started = fixture.RunUntil(start + 0.25);
    EXPECT_EQ(LastWrite(started, "matches/m1/zones/z1/team"), Platform::DatabaseValue(std::int32_t { -1 }));
    EXPECT_EQ(LastWrite(started, "matches/m1/zones/z1/startTime"), Platform::DatabaseValue(std::int64_t { 1'700'000'000 }));

    // Stops one step short of the 15 s after start; the next call takes the steps at 15 and 15.25.
    auto capturing = fixture.RunUntil(start + 14.75);
    EXPECT_EQ(fixture.rules.Zones()[0].team, -1) << "not held before captureTime";
    EXPECT_EQ(LastWrite(capturing, "matches/m1/zones/z1/lastUpdate"), Platform::DatabaseValue(std::int64_t { 1'700'000'014 }))
        << "the progress is written as lastUpdate";
    auto held = fixture.RunUntil(start + 15.25);
    EXPECT_EQ(LastWrite(held, "matches/m1/zones/z1/team"), Platform::DatabaseValue(std::int32_t { 1 }));

    fixture.Place(1, { -5, 0 });
    auto contested = fixture.RunUntil(fixture.last + 0.25);
    EXPECT_EQ(LastWrite(contested, "matches/m1/zones/z1/team"), Platform::DatabaseValue(std::int32_t { 101 })) << "contested, held by A";
    EXPECT_EQ(LastWrite(contested, "matches/m1/zones/z1/previousTeam"), Platform::DatabaseValue(std::int32_t { 1 }));

    // With A gone, B's capture begins in the very next step. A stays the holder until that capture
    // is complete, which is why leaving early gives the zone back to A.
    fixture.Place(0, { 400, 0 });
    auto taking = fixture.RunUntil(fixture.last + 0.25);
    EXPECT_EQ(LastWrite(taking, "matches/m1/zones/z1/team"), Platform::DatabaseValue(std::int32_t { -2 })) << "B alone starts to take it";

    fixture.Place(1, { 400, 0 });
    auto abandoned = fixture.RunUntil(fixture.last + 0.25);
    EXPECT_EQ(LastWrite(abandoned, "matches/m1/zones/z1/team"), Platform::DatabaseValue(std::int32_t { 1 })) << "left alone, back to its holder";
}

TEST(SimRulesTest, TheSameSeedGivesTheSameActionsAndAnotherSeedOthers)
{
    // Everything that can vary is rebuilt inside the lambda, so two runs with one seed share no
    // state and differ only if the rules depend on something else.
    auto run = [](std::uint64_t seed) {
        std::vector<SimPlayer> players;
        // Six players a side. The medics are numbers 1, 5 and 9, all odd and therefore all in team
        // B.
        for (int i = 0; i < 12; ++i)
            players.push_back(Player(("p" + std::to_string(i)).c_str(), i % 2 ? Team::B : Team::A, i % 4 == 1 ? Schema::Role::Medic : Schema::Role::Private));
        SimSettings lively;
        lively.woundsPerHour = 600;
        lively.chatPerHour = 300;
        lively.dronesPerHour = 120;
        SimZone zone = CapturePoint();
        zone.centre = { -150, 0 }; // near team A's spawn, so that it is taken early
        SimRules rules(Match(), { zone }, players, lively, seed);
        std::vector<SimAction> all;
        // Steps of 0.05 s up to 2400 make 120 s of play.
        for (int step = 0; step <= 2400; ++step) {
            auto actions = rules.Step(start + step * 0.05);
            all.insert(all.end(), actions.begin(), actions.end());
        }
        return all;
    };
    // The lists are compared whole, so the order of the actions has to repeat as well as their
    // content.
    auto first = run(42);
    EXPECT_EQ(first, run(42));
    EXPECT_NE(first, run(43));
    // Looks for a part of a path in any write, so "/deaths" is found whichever player died.
    auto has = [&](const char* part) {
        return std::any_of(first.begin(), first.end(), [&](const SimAction& action) {
            return std::any_of(action.update.begin(), action.update.end(), [&](const auto& write) { return write.first.find(part) != std::string::npos; });
        });
    };
    // Two minutes of a lively match do a bit of everything.
    for (const char* part : { "/longitude", "/status", "/deaths", "zones/z1/team", "droneAActive", "messages/m1_" })
        EXPECT_TRUE(has(part)) << part;
}

TEST(SimRulesTest, PlayersMoveAtHumanSpeedsAndStayInsideThePlayArea)
{
    std::vector<SimPlayer> players;
    for (int i = 0; i < 20; ++i)
        players.push_back(Player(("p" + std::to_string(i)).c_str(), i % 2 ? Team::B : Team::A));
    SimSettings settings;
    // A respawn puts a player at the spawn point in one step, which would break the limit on
    // distance per step below.
    settings.woundsPerHour = 0;
    SimRules rules(Match(), {}, players, settings, 3);
    rules.Start(start);
    // Taken after Start, so that the first distance measured is that of the first step.
    std::vector<SimPoint> before;
    for (const auto& player : rules.Players())
        before.push_back(player.position);
    double moved = 0;
    for (int step = 1; step <= 600; ++step) {
        rules.Step(start + step * 0.1);
        for (std::size_t i = 0; i < rules.Players().size(); ++i) {
            double distance = SimGeo::Distance(before[i], rules.Players()[i].position);
            // The most a player may cover in one step of 0.1 s: the run speed with a margin of 15
            // percent, plus a little for rounding.
            EXPECT_LE(distance, settings.runSpeed * 1.15 * 0.1 + 1e-6) << "player " << i << " step " << step;
            EXPECT_LE(SimGeo::Distance({}, rules.Players()[i].position), rules.PlayAreaRadius() + 1e-6);
            moved += distance;
            before[i] = rules.Players()[i].position;
        }
    }
    // The sum covers 20 players over 600 steps of 0.1 s, so 60 m each is an average of 1 m/s.
    EXPECT_GT(moved / 20, 60.0) << "a minute of play moves the average player some distance";
}

namespace {
// How many of the ten 100 ms slots of one second hold position reports, for
// players whose first step comes a minute after the rules started (sign-ups).
int SlotsWithReports(SimSchedule schedule)
{
    std::vector<SimPlayer> players;
    for (int i = 0; i < 50; ++i)
        players.push_back(Player(("p" + std::to_string(i)).c_str(), i % 2 ? Team::B : Team::A));
    SimSettings settings = Quiet();
    settings.schedule = schedule;
    SimRules rules(Match(), {}, players, settings, 3);
    rules.Start(start);
    double first = start + 60;
    std::array<int, 10> slots {};
    // Steps of 0.02 s cover five seconds, of which one is counted: a report at first + 2.34 falls
    // in slot 3. Each slot spans five steps.
    for (int step = 0; step < 250; ++step) {
        double now = first + step * 0.02;
        for (const auto& action : rules.Step(now)) {
            bool report = std::any_of(action.update.begin(), action.update.end(), [](const auto& write) { return write.first.ends_with("/longitude"); });
            // The second second: the first holds whatever was overdue.
            if (report && now >= first + 2 && now < first + 3)
                ++slots[std::min<std::size_t>(9, static_cast<std::size_t>((now - first - 2) * 10))];
        }
    }
    // Counts the slots that hold at least one report, not the reports: 10 means spread over the
    // whole second, 1 means all together.
    return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](int count) { return count > 0; }));
}
}

// The late first step makes every player overdue at once. Staggered players must find their own
// beats again; one empty slot out of ten is tolerated.
TEST(SimRulesTest, PlayersReportOnTheirOwnBeatsUnlessTheScheduleIsABurst)
{
    EXPECT_GE(SlotsWithReports(SimSchedule::Staggered), 9) << "fifty players late by a minute still report spread over the second";
    EXPECT_EQ(SlotsWithReports(SimSchedule::Burst), 1) << "a burst keeps every player in the same instant";
}

TEST(SimRulesTest, APhoneOutOfSignalReportsNothingUntilItIsBack)
{
    SimSettings settings = Quiet();
    // That is 40 losses a second on average; with both length limits at 60 s, the silence outlasts
    // the 59 s played.
    settings.signalLossesPerHour = 3600 * 40; // at once
    settings.minSignalLossSeconds = settings.maxSignalLossSeconds = 60;
    Fixture field({ Player("a", Team::A) }, {}, settings);
    auto silent = field.RunUntil(start + 59);
    EXPECT_FALSE(LastWrite(silent, "matches/m1/members/a/lastUpdate")) << "silent for a minute";

    SimSettings steady = Quiet();
    Fixture back({ Player("a", Team::A) }, {}, steady);
    // Sets the end of the silence directly, so that the return of the signal falls at a known
    // time.
    back.rules.Players()[0].silentUntil = start + 30;
    auto actions = back.RunUntil(start + 29);
    EXPECT_FALSE(LastWrite(actions, "matches/m1/members/a/lastUpdate"));
    // The list now holds only what came after start + 29, so the report found belongs to the time
    // around the signal's return.
    actions = back.RunUntil(start + 32);
    EXPECT_TRUE(LastWrite(actions, "matches/m1/members/a/lastUpdate")) << "reports again when the signal is back";
}

TEST(SimRulesTest, AnEndedMatchHasNoWoundsCapturesDronesOrChatButPositionsGoOn)
{
    SimSettings lively = Quiet();
    // Ten an hour-second, or 36,000 an hour, so that 30 s could not pass without such events if
    // the match were still on.
    lively.woundsPerHour = 3600 * 10;
    lively.chatPerHour = 3600 * 10;
    lively.dronesPerHour = 3600 * 10;
    SimZone zone = CapturePoint();
    Fixture field({ Player("a", Team::A), Player("b", Team::B) }, { zone }, lively);
    // Standing in the zone for 30 s would be twice the time needed to capture it.
    field.Place(0, zone.centre);
    field.rules.End();
    auto actions = field.RunUntil(start + 30);
    for (const auto& action : actions)
        for (const auto& [path, value] : action.update)
            EXPECT_TRUE(path.find("/longitude") != std::string::npos || path.find("/latitude") != std::string::npos
                || path.find("/lastUpdate") != std::string::npos)
                << path;
    // The loop above would also pass with no actions at all, so this makes sure that reports were
    // really written.
    EXPECT_TRUE(LastWrite(actions, "matches/m1/members/a/lastUpdate"));
}
