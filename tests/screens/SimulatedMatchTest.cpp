// The console following a match that the simulator plays: twenty players join over
// the same embedded store, the control centre shows a marker for each, and the
// markers move as the players report their positions.
#include "ScreenTestSupport.h"

#include "screens/live/ControlCenterController.h"
#include "sim/SimSession.h"

#include <map>

using namespace ScreenTesting;
using ZELK::ControlCenterController;

namespace {
class SimulatedMatchTest : public ScreenTest { };
}

TEST_F(SimulatedMatchTest, TheControlCentreSeesTwentySimulatedPlayersMove)
{
    CreateAccount("services@field.org", "services-secret", ZELK::Schema::UserType::Admin, "Game Services");
    ZELK::Sim::SimSessionOptions options;
    options.backend.databaseURL = "embedded:" + storeLocation;
    options.adminEmail = "services@field.org";
    options.adminPassword = "services-secret";
    options.createName = "Simulated";
    options.players = 20;
    options.seed = 5;
    double clock = 1'700'000'000;
    std::string error;
    auto session = ZELK::Sim::SimSession::Open(options, clock, error);
    ASSERT_TRUE(session) << error;

    ASSERT_TRUE(StartAsAdministrator());
    ASSERT_TRUE(RunUntil([&] { return app->driver.Find("MatchInfo") != nullptr; }, "the match row"));
    ASSERT_TRUE(app->driver.Tap("MatchInfo"));
    auto* screen = WaitForTop<ControlCenterController>("the control centre");
    ASSERT_TRUE(screen);

    // The simulated clock runs ahead of the frames so that walking shows within a
    // few dozen frames; the rules never read the wall clock.
    auto play = [&] {
        clock += 0.25;
        session->Sim().Tick(clock);
    };
    ASSERT_TRUE(RunUntil([&] { play(); return screen->playerMarkers().size() == 20; }, "a marker for each of the 20 players"));
    std::map<const Platform::MapMarker*, Platform::Vec2> first;
    for (const auto& marker : screen->playerMarkers())
        first[marker.get()] = marker->position;
    auto moved = [&] {
        int count = 0;
        for (const auto& marker : screen->playerMarkers())
            if (auto found = first.find(marker.get()); found != first.end())
                count += std::hypot(found->second.x - marker->position.x, found->second.y - marker->position.y) > 5e-5f; // about 5 m
        return count;
    };
    EXPECT_TRUE(RunUntil([&] { play(); return moved() >= 15; }, "most markers moving"));
    EXPECT_TRUE(session->Sim().Finish(std::chrono::seconds(10)));
    EXPECT_EQ(session->Sim().Stats().Errors(), 0) << session->Sim().Stats().lastError;
    EXPECT_GE(session->Sim().Stats().writesDone, 20) << "every player reported at least once";
}
