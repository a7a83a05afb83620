// The control centre over the embedded backend: opened from the match list, drawn
// from the live match, its map controls, the zone info panel and the waypoints.
#include "ScreenTestSupport.h"

#include "platform/json/Configuration.h"
#include "platform/map/MapView.h"
#include "platform/ui/EventSystem.h"
#include "screens/common/ScreenPopups.h"
#include "screens/live/ControlCenterController.h"
#include "shell/NavbarController.h"

#include <algorithm>
#include <cmath>

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::ControlCenterController;
using ZELK::FirebaseDatabaseHandler;
using Match = ZELK::Schema::Match;

namespace {

// Map positions have the longitude in x and the latitude in y, the reverse of the usual spoken
// order.
constexpr Platform::Vec2 centre { 121.03f, 14.55f };

// Members of every team, role and state, a zone of every kind, and waypoints by
// the console and by a player.
const char* const liveMatch = R"({
  "name": "Night Raid", "statusCode": 1, "mapCenterLat": 14.55, "mapCenterLong": 121.03,
  "members": {
    "u-a-commander": {"role": 3, "team": 1, "status": 0, "longitude": 121.0302, "latitude": 14.5501},
    "u-b-medic": {"role": 1, "team": 2, "status": 1, "longitude": 121.0298, "latitude": 14.5499},
    "u-b-dead": {"role": 3, "team": 2, "status": 2, "longitude": 121.0304, "latitude": 14.5502},
    "u-none": {"role": 0, "team": 0, "status": 0, "longitude": 121.0296, "latitude": 14.5497}
  },
  "zones": {
    "z-capture": {"name": "Hill", "type": 0, "team": -1, "captureTime": 60, "startTime": 1000, "lastUpdate": 1030,
                  "longitude": 121.03, "latitude": 14.55},
    "z-base": {"name": "Base A", "type": 3, "team": 0, "longitude": 121.0310, "latitude": 14.5490},
    "z-blank": {"name": "Not placed", "type": 0, "team": 0}
  },
  "waypoints": {
    "w-admin": {"name": "Rally", "type": 1, "userId": "admin", "latitude": 14.5505, "longitude": 121.0305},
    "w-player": {"name": "Sniper", "type": 7, "userId": "u-a-commander", "latitude": 14.5495, "longitude": 121.0295}
  }
})";

// Opens the screen the way an administrator does and offers shortcuts to its markers. Tests change
// the match in one of two ways: by writing to the store and waiting for the live update, or by
// passing an edited copy straight to OnMatchUpdate, which stores nothing.
class ControlCenterControllerTest : public ScreenTest {
protected:
    // Signs in, stores the match, taps its row and waits for the first live update.
    ControlCenterController* Open(const std::string& json = liveMatch)
    {
        // The match is stored before the sign-in and is the only one, so the single row in the
        // list belongs to it.
        WriteJson("matches/-Nlive", json);
        if (!StartAsAdministrator())
            return nullptr;
        EXPECT_TRUE(RunUntil([&] { return app->driver.Find("MatchInfo") != nullptr; }, "the match row"));
        EXPECT_TRUE(app->driver.Tap("MatchInfo"));
        screen = WaitForTop<ControlCenterController>("the control centre");
        if (!screen)
            return nullptr;
        // Compares addresses: the screen has to show the very record the service keeps, and not
        // one made from the list row.
        EXPECT_TRUE(RunUntil([&] { return screen->match() == Database()->currentMatch.get(); }, "the first live update"));
        return screen;
    }

    static FirebaseDatabaseHandler* Database() { return FirebaseDatabaseHandler::Instance(); }
    // Follows the screen pointer without a check, so it may be used only after Open has succeeded.
    Platform::MapView& Map() const { return *screen->map; }

    // A null reference counts as not shown, and so does an active object under a hidden parent.
    static bool Shown(const Platform::Ref<Platform::ViewObject>& object) { return object && object->ActiveInHierarchy(); }

    // The result points into the screen's own list, which is cleared and filled again at each
    // update. Use it at once, or copy the marker pointer to keep the marker.
    const ControlCenterController::MarkerPointer* MarkerLabelled(const std::string& label) const
    {
        for (const auto& marker : screen->waypointMarkers())
            if (marker->label == label)
                return &marker;
        return nullptr;
    }

    // The marker a tap on the zone with this name would reach.
    void TapZone(const std::string& name)
    {
        for (const auto& marker : screen->zoneMarkers())
            if (marker->label == name) {
                // Calls the handler directly, without a hit test, so it works wherever the map is
                // and whatever lies above the marker. The search ends right after the call, since
                // the handler may change the list.
                marker->onClick(*marker);
                return;
            }
        ADD_FAILURE() << "no zone marker " << name;
    }
    void TapWaypoint(const std::string& name)
    {
        // A failed assertion leaves only this helper; the calling test goes on.
        auto* marker = MarkerLabelled(name);
        ASSERT_NE(marker, nullptr) << "no waypoint marker " << name;
        (*marker)->onClick(**marker);
    }

    // A local match record, shown as if the service had delivered it.
    Match Record() const { return *screen->match(); }

    ControlCenterController* screen { nullptr };
};

TEST_F(ControlCenterControllerTest, AMatchRowOpensTheScreenWithEveryMarker)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "match update for Night Raid"));
    EXPECT_EQ(screen->playerMarkers().size(), 4u) << "unassigned and dead members are drawn too";
    // The match has three zones, but the one without coordinates reads as (0, 0) and is left out.
    // With four members and two waypoints that makes the eight markers counted on the map.
    EXPECT_EQ(screen->zoneMarkers().size(), 2u) << "a zone still at (0, 0) is not drawn there";
    EXPECT_EQ(screen->waypointMarkers().size(), 2u);
    EXPECT_EQ(Map().Markers().Count(), 8u);
    for (const auto& marker : screen->playerMarkers()) {
        EXPECT_EQ(marker->drawOrder, 100);
        EXPECT_TRUE(marker->onClick) << "a tap opens the player's panel";
        EXPECT_FALSE(marker->onLongPress) << "a long press on a player stays the waypoint gesture";
    }
    for (const auto& marker : screen->zoneMarkers())
        EXPECT_GT(marker->drawOrder, 100) << "zones lie above the players";
    EXPECT_EQ(Map().Zoom(), 18);
    EXPECT_TRUE(screen->centerMapButton->interactable);
    EXPECT_EQ(screen->matchDropdown->captionText->GetText(), "Night Raid");
    EXPECT_FALSE(screen->matchDropdown->Owner().WorldRect().Overlaps(Map().Owner().WorldRect())) << "the selector covers no marker";
    EXPECT_TRUE(ZELK::NavbarController::Instance()->IsBarShown());
    // Gives the glide time to finish. Neighbouring float values near 121 are about 0.0000076
    // apart, so the tolerance below allows little more than one step.
    Seconds(1.2);
    EXPECT_NEAR(Map().Position().x, centre.x, 1e-5f) << "the screen glides to the match's centre";
    EXPECT_NEAR(Map().Position().y, centre.y, 1e-5f);
}

TEST_F(ControlCenterControllerTest, ACrowdOfOneTeamIsOneClusterUnderTheZoneItStandsOn)
{
    ASSERT_NE(Open(), nullptr);
    Match record = Record();
    // Thirty of team A on the hill zone, ten of team B a little away.
    for (int i = 0; i < 40; ++i) {
        Match::MatchUser member;
        member.team = i < 30 ? ZELK::Schema::Team::A : ZELK::Schema::Team::B;
        // Team A's members are spread over five places at most 0.00004 degrees apart, while team
        // B's ten share one place 0.0006 degrees to the east. The two crowds therefore form
        // separate clusters.
        member.longitude = 121.03f + (i < 30 ? 0.00001f * (i % 5) : 0.0006f);
        member.latitude = 14.55f;
        record.members.Set("crowd-" + std::to_string(i), member);
    }
    // The copy still has the four original members and both placed zones, so the crowd comes on
    // top of them.
    screen->OnMatchUpdate(record);
    Map().SetPosition(centre);
    Frames(2);
    // The zone under team A's crowd still takes the tap; team B's crowd is a cluster
    // that counts its members.
    auto hit = Map().Markers().HitTest(Map().Viewport(), Map().PositionToScreen(centre), 44);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->label, "Hill");
    Platform::Vec2 teamB = Map().PositionToScreen({ centre.x + 0.0006f, centre.y });
    hit = Map().Markers().HitTest(Map().Viewport(), teamB, 44);
    ASSERT_NE(hit, nullptr);
    // The label of a cluster is the number of its members. A zone's label is its name, which is
    // how the test tells the two kinds of hit apart.
    EXPECT_EQ(hit->label, "10");
    hit->onClick(*hit);
    EXPECT_EQ(Map().Zoom(), 19) << "a tap on a cluster zooms in";

    // Switched off, the members are drawn one by one: a member's own marker takes the
    // tap (it opens the player panel), not a cluster.
    Map().SetZoom(18);
    Map().Markers().Clusters().enabled = false;
    auto single = Map().Markers().HitTest(Map().Viewport(), Map().PositionToScreen({ centre.x + 0.0006f, centre.y }), 44);
    ASSERT_NE(single, nullptr);
    EXPECT_NE(single->label, "10");
}

TEST_F(ControlCenterControllerTest, TheBarsBackOnTheOnlyScreenReturnsToTheMatchList)
{
    ASSERT_NE(Open(), nullptr);
    // With a single layer there is nothing underneath to uncover, so going back has to bring up
    // the match list in place of this screen.
    ASSERT_EQ(Stack()->LayerCount(), 1u) << "the match list replaced itself";
    {
        auto tapped = app->driver.Tap("TopBar/goBack");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    EXPECT_NE(WaitForTop<ZELK::MatchesController>("the match list"), nullptr);
    EXPECT_EQ(Stack()->LayerCount(), 1u);

    // The back key keeps its exit prompt.
    EXPECT_TRUE(app->driver.Tap("MatchInfo"));
    // The screen pointer still names the closed screen here, so the result is only compared with
    // null.
    ASSERT_NE(WaitForTop<ControlCenterController>("the control centre again"), nullptr);
    app->driver.PressBack();
    EXPECT_TRUE(WaitForPopup("EXIT APPLICATION"));
}

TEST_F(ControlCenterControllerTest, PlayerPicturesFollowStatusRoleAndTeam)
{
    ASSERT_NE(Open(), nullptr);
    using ZELK::Schema::Role;
    using ZELK::Schema::Status;
    using ZELK::Schema::Team;
    // One row for each rule of choosing a picture. The first rule that fits picks the list, and
    // the index picks the team within it: 0 for none, 1 for A, 2 for B.
    struct Case {
        const char* what;
        Status status;
        Role role;
        Team team;
        const ControlCenterController::Textures* pictures;
        std::size_t index;
    };
    // Wounded and healing members share one list whatever their role. A dead member and one with
    // an unknown status use their role's list at index 0, whatever their team. An unknown team
    // also gives index 0, and a squad leader has the same pictures as a private.
    const Case cases[] = {
        { "dead commander of B", Status::Dead, Role::Commander, Team::B, &screen->commanderTextures, 0 },
        { "healing commander of B", Status::Healing, Role::Commander, Team::B, &screen->woundedPlayerTextures, 2 },
        { "wounded medic of A", Status::Wounded, Role::Medic, Team::A, &screen->woundedPlayerTextures, 1 },
        { "alive unassigned private", Status::Alive, Role::Private, Team::Unassigned, &screen->defaultTextures, 0 },
        { "alive squad leader of A", Status::Alive, Role::SquadLeader, Team::A, &screen->defaultTextures, 1 },
        { "alive medic of B", Status::Alive, Role::Medic, Team::B, &screen->medicTextures, 2 },
        { "unknown status", static_cast<Status>(9), Role::Medic, Team::A, &screen->medicTextures, 0 },
        { "unknown team", Status::Alive, Role::Commander, static_cast<Team>(7), &screen->commanderTextures, 0 },
    };
    for (const auto& c : cases) {
        Match::MatchUser member;
        member.status = c.status;
        member.role = c.role;
        member.team = c.team;
        // Stops before the lookup if a list has fewer pictures than the row expects, since an
        // index past the end would be undefined behaviour.
        ASSERT_LT(c.index, c.pictures->size());
        EXPECT_EQ(screen->GetPlayerTexture(member), (*c.pictures)[c.index].Get().GetTexture()) << c.what;
    }
}

TEST_F(ControlCenterControllerTest, ZonePicturesFollowKindAndCaptureCode)
{
    ASSERT_NE(Open(), nullptr);
    using ZELK::Schema::ZoneType;
    // The code is the zone's team field, which also carries the state of a capture.
    struct Case {
        ZoneType type;
        int code;
        const Platform::SpriteAsset* picture;
    };
    // Spawn points and home bases ignore the code. For a capture point 0 is neutral, 1 and 2 are
    // held by A and B, and the negative values are captures under way by the same teams. The codes
    // 100 and 102 show the pending neutral picture, while 103 and -3 lie outside the known values
    // and fall back to neutral.
    const Case cases[] = {
        { ZoneType::SpawnPointA, 2, &screen->spawnATexture },
        { ZoneType::SpawnPointB, 0, &screen->spawnBTexture },
        { ZoneType::HomeBaseA, 1, &screen->baseATexture },
        { ZoneType::HomeBaseB, -2, &screen->baseBTexture },
        { ZoneType::CapturePoint, 0, &screen->captureNeutralTexture },
        { ZoneType::CapturePoint, 1, &screen->captureATexture },
        { ZoneType::CapturePoint, 2, &screen->captureBTexture },
        { ZoneType::CapturePoint, -1, &screen->captureAPendingTexture },
        { ZoneType::CapturePoint, -2, &screen->captureBPendingTexture },
        { ZoneType::CapturePoint, 100, &screen->captureNeutralPendingTexture },
        { ZoneType::CapturePoint, 102, &screen->captureNeutralPendingTexture },
        { ZoneType::CapturePoint, 103, &screen->captureNeutralTexture },
        { ZoneType::CapturePoint, -3, &screen->captureNeutralTexture },
    };
    for (const auto& c : cases) {
        Match::MatchZone zone;
        zone.type = c.type;
        zone.team = c.code;
        EXPECT_EQ(screen->GetZoneMarkerTexture(zone, "z"), c.picture->Get().GetTexture())
            << "type " << static_cast<int>(c.type) << ", code " << c.code;
    }
}

TEST_F(ControlCenterControllerTest, TheZonePanelShowsCaptureStatusAndProgress)
{
    ASSERT_NE(Open(), nullptr);
    using ZELK::Schema::ZoneType;
    const Platform::Color white { 1, 1, 1, 1 };
    // Holds the zone's input fields first and then what the panel must show for them.
    struct Case {
        const char* what;
        ZoneType type;
        int code;
        std::int64_t startTime, lastUpdate;
        int captureTime;
        const char* status;
        const char* team;
        float fill;
        Platform::Color fillColor, background;
    };
    // The fill is the time since the start divided by the capture time: (1030 - 1000) / 60 is 0.5.
    // In the late case 100 / 60 is cut to 1, and a capture time of 0 counts as complete, so there
    // is no division by zero. A contested zone is half A's colour over B's background. With code 0
    // the text comes from the kind of zone.
    const Case cases[] = {
        { "home base held by A", ZoneType::HomeBaseA, 1, 0, 0, 0, "CAPTURED", "Team A", 1, screen->teamAColor, white },
        { "contested", ZoneType::CapturePoint, 101, 0, 0, 0, "CONTESTED", "Team A and Team B", 0.5f, screen->teamAColor, screen->teamBColor },
        { "half captured by A", ZoneType::CapturePoint, -1, 1000, 1030, 60, "CAPTURING", "Team A", 0.5f, screen->teamAColor, white },
        { "past the end of B's capture", ZoneType::CapturePoint, -2, 1000, 1100, 60, "CAPTURING", "Team B", 1, screen->teamBColor, white },
        { "a capture that needs no time", ZoneType::CapturePoint, -1, 1000, 1000, 0, "CAPTURING", "Team A", 1, screen->teamAColor, white },
        { "held by B", ZoneType::CapturePoint, 2, 0, 0, 0, "CAPTURED", "Team B", 1, screen->teamBColor, white },
        { "free capture point", ZoneType::CapturePoint, 0, 0, 0, 0, "UNOCCUPIED", "", 0, screen->neutralColor, white },
        { "free spawn point", ZoneType::SpawnPointB, 0, 0, 0, 0, "SPAWN POINT", "", 0, screen->neutralColor, white },
        { "free home base", ZoneType::HomeBaseB, 0, 0, 0, 0, "HOME BASE", "", 0, screen->neutralColor, white },
    };
    for (const auto& c : cases) {
        Match record = Record();
        // Points into the local copy, so the edits below reach the screen only through the
        // OnMatchUpdate call. Every field is set in each pass, so nothing is carried over from the
        // row before.
        Match::MatchZone& zone = *record.zones.Find("z-capture");
        zone.type = c.type;
        zone.team = c.code;
        zone.startTime = c.startTime;
        zone.lastUpdate = c.lastUpdate;
        zone.captureTime = c.captureTime;
        screen->OnMatchUpdate(record);
        // The panel stays open from one row to the next, so a text or colour that is not refreshed
        // would show the value of the previous row.
        TapZone("Hill");
        EXPECT_TRUE(Shown(screen->zoneInfoPanel)) << c.what;
        EXPECT_EQ(screen->zoneNameText->GetText(), "Hill") << c.what;
        EXPECT_EQ(screen->zoneCaptureStatusText->GetText(), c.status) << c.what;
        EXPECT_EQ(screen->zoneCaptureTeamText->GetText(), c.team) << c.what;
        EXPECT_FLOAT_EQ(screen->zoneProgressFill->fillAmount, c.fill) << c.what;
        EXPECT_EQ(screen->zoneProgressFill->color, c.fillColor) << c.what;
        EXPECT_EQ(screen->zoneProgressBG->color, c.background) << c.what;
    }
}

TEST_F(ControlCenterControllerTest, TheZonePanelFollowsUpdatesAndOutlivesItsZone)
{
    ASSERT_NE(Open(), nullptr);
    TapZone("Hill");
    // In the stored match this zone has code -1, a capture by team A that is half done.
    ASSERT_EQ(screen->zoneCaptureStatusText->GetText(), "CAPTURING");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "z-capture -1"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "1030"));

    // Writes a single field, so the panel has to refresh from the live update without another tap.
    WriteJson("matches/-Nlive/zones/z-capture/team", "1");
    ASSERT_TRUE(RunUntil([&] { return screen->zoneCaptureStatusText->GetText() == "CAPTURED"; }, "the capture reaches the panel"));
    EXPECT_FLOAT_EQ(screen->zoneProgressFill->fillAmount, 1);

    // An empty string removes the value. The zone list goes from two to one, but the panel keeps
    // the zone that was tapped.
    WriteJson("matches/-Nlive/zones/z-capture", "");
    ASSERT_TRUE(RunUntil([&] { return screen->zoneMarkers().size() == 1; }, "the zone's removal"));
    EXPECT_TRUE(Shown(screen->zoneInfoPanel));
    EXPECT_EQ(screen->zoneCaptureStatusText->GetText(), "UNOCCUPIED") << "by the tapped zone's type";
    EXPECT_FLOAT_EQ(screen->zoneProgressFill->fillAmount, 0);
    EXPECT_EQ(screen->zoneProgressFill->color, screen->teamAColor) << "the colours of the last refresh stay";
}

TEST_F(ControlCenterControllerTest, LiveUpdatesReuseTheMarkersAndTheirLists)
{
    ASSERT_NE(Open(), nullptr);
    // Keeps bare addresses to compare later; the markers themselves stay owned by the screen's
    // list.
    std::vector<Platform::MapMarker*> before;
    for (const auto& marker : screen->playerMarkers())
        before.push_back(marker.get());
    // The same buffer address after the update shows that the list kept its memory.
    const void* list = screen->playerMarkers().data();

    WriteJson("matches/-Nlive/members/u-none/longitude", "121.0321");
    // The member without a team is the last one in the list. The tolerance is smaller than the gap
    // between floats near 121, so the position has to match exactly.
    ASSERT_TRUE(RunUntil([&] { return std::fabs(screen->playerMarkers().back()->position.x - 121.0321f) < 1e-6f; }, "the position reaches the marker"));
    ASSERT_EQ(screen->playerMarkers().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(screen->playerMarkers()[i].get(), before[i]) << "marker " << i << " is reused";
    EXPECT_EQ(screen->playerMarkers().data(), list) << "the list is cleared, not made again";
    EXPECT_EQ(Map().Markers().Count(), 8u);
}

TEST_F(ControlCenterControllerTest, AMatchWithoutACentreOpensAtTheDefaultAndAPressStopsTheGlide)
{
    // Without the centre fields both coordinates read as 0, which counts as no centre at all. The
    // member at 5, 5 must not attract the map either.
    ASSERT_NE(Open(R"({"name": "Nowhere", "members": {"u": {"longitude": 5, "latitude": 5}}})"), nullptr);
    Seconds(1.2);
    auto configuration = Platform::Configuration::Current();
    // Both settings are read without a check, so the configuration used by the tests has to
    // contain them.
    Platform::Vec2 fallback { static_cast<float>(*configuration.GetNumber("defaultMapCenterLong")),
        static_cast<float>(*configuration.GetNumber("defaultMapCenterLat")) };
    EXPECT_EQ(Map().Position(), fallback) << "a match centred on 0, 0 opens at the configured centre";
    EXPECT_EQ(ReadJson("matches/-Nlive/mapCenterLat"), "") << "and keeps what is stored";

    // The centre is set only in a local copy, and OnClickCenterMap then starts a new glide from
    // the default place.
    Match record = Record();
    record.mapCenterLong = centre.x;
    record.mapCenterLat = centre.y;
    screen->OnMatchUpdate(record);
    screen->OnClickCenterMap();
    // Long enough for the glide to be well on its way and short enough for it not to have arrived.
    Seconds(0.5);
    screen->OnMapPress();
    Platform::Vec2 stopped = Map().Position();
    // These two checks can both hold only if the configured longitude lies more than two degrees
    // west of 121.03.
    EXPECT_GT(stopped.x, fallback.x + 1) << "half way";
    EXPECT_LT(stopped.x, centre.x - 1);
    Seconds(1);
    // Compares exactly, because a glide that was still running would have moved the map within the
    // second that passed.
    EXPECT_EQ(Map().Position(), stopped) << "the press leaves the map where the glide had brought it";
}

TEST_F(ControlCenterControllerTest, ANewMatchOpensWhereTheLastMatchWasAndAStaleRowGivesWayToTheLiveCentre)
{
    ASSERT_NE(Open(), nullptr);
    // Stored without a centre, so the new match has no place of its own to open at.
    WriteJson("matches/-Nnew", R"({"name": "New", "statusCode": 0})");
    {
        auto tapped = app->driver.Tap("TopBar/goBack");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    auto* list = WaitForTop<ZELK::MatchesController>("the match list");
    ASSERT_NE(list, nullptr);
    // Waits until the second row is both made and active; only then does index 1 belong to the new
    // match.
    ASSERT_TRUE(RunUntil([&] { return list->matchInfoCache().size() == 2 && list->matchInfoCache()[1]->Owner().ActiveSelf(); }, "both rows"));
    list->matchInfoCache()[1]->button()->Click();
    // The pointer must be assigned again: Map() goes through it, and the earlier screen has been
    // left.
    ASSERT_NE(screen = WaitForTop<ControlCenterController>("the new match"), nullptr);
    Seconds(1.2);
    EXPECT_NEAR(Map().Position().x, centre.x, 1e-5f) << "the last match's centre";
    EXPECT_NEAR(Map().Position().y, centre.y, 1e-5f);

    // The row was read before the match got its centre; the live record has it.
    {
        auto tapped = app->driver.Tap("TopBar/goBack");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    // The same list object comes back, so the pointer taken earlier can be used on.
    ASSERT_EQ(WaitForTop<ZELK::MatchesController>("the match list again"), list);
    // The centre is written only after the rows have been read. Written earlier, it could already
    // be in the row, and the test would no longer show that the live record wins.
    ASSERT_TRUE(RunUntil([&] { return !list->overlay->ActiveSelf(); }, "the rows are read"));
    WriteJson("matches/-Nnew/mapCenterLong", "4.5");
    WriteJson("matches/-Nnew/mapCenterLat", "51.5");
    list->matchInfoCache()[1]->button()->Click();
    ASSERT_NE(screen = WaitForTop<ControlCenterController>("the new match again"), nullptr);
    Seconds(1.2);
    EXPECT_NEAR(Map().Position().x, 4.5f, 1e-5f) << "the live centre";
    EXPECT_NEAR(Map().Position().y, 51.5f, 1e-5f);

    // Later updates leave the map where the administrator has moved it.
    Map().SetPosition({ 4.4f, 51.4f });
    // The match is centred when it opens. A later change of the stored centre must not pull the
    // map away, so the position is compared exactly after the time a glide would take.
    WriteJson("matches/-Nnew/mapCenterLong", "4.6");
    Seconds(1.2);
    EXPECT_EQ(Map().Position(), (Platform::Vec2 { 4.4f, 51.4f }));
}

TEST_F(ControlCenterControllerTest, ZoomButtonsStayWithinOneAndTwenty)
{
    ASSERT_NE(Open(), nullptr);
    // The zoom is set to each end directly, and then the button that would leave the range is
    // pressed: 20 stays 20 and 1 stays 1.
    Map().SetZoom(20);
    screen->OnClickZoomIn();
    EXPECT_EQ(Map().Zoom(), 20);
    screen->OnClickZoomOut();
    EXPECT_EQ(Map().Zoom(), 19);
    Map().SetZoom(1);
    screen->OnClickZoomOut();
    EXPECT_EQ(Map().Zoom(), 1);
    screen->OnClickMapLock();
    screen->OnClickZoomIn();
    EXPECT_EQ(Map().Zoom(), 2) << "the zoom buttons work while the map is locked";
}

TEST_F(ControlCenterControllerTest, ALockedMapCoveredAndUncoveredZoomsButDoesNotPan)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(screen->mapLocked()) << "the screen starts unlocked";
    EXPECT_TRUE(Map().TouchControl().allowUserControl);
    // The button shows the present state, so an unlocked map has the unlocked picture.
    EXPECT_EQ(screen->mapLockImage->sprite.Get().GetTexture(), screen->mapUnlock.Get().GetTexture());
    ASSERT_TRUE(app->driver.Tap("mapLockButton"));
    EXPECT_TRUE(screen->mapLocked());
    EXPECT_FALSE(Map().TouchControl().allowUserControl);
    // Locking switches off both the dragging and the zooming by touch. After a popup has covered
    // the screen, zooming is allowed again while dragging stays off, so the two flags have to be
    // looked at separately.
    EXPECT_FALSE(Map().TouchControl().allowZoom);

    ZELK::ScreenPopups::ShowMessage("NOTICE", "Covering the map.");
    ASSERT_TRUE(WaitForPopup("NOTICE"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == screen; }, "the screen resumes"));
    EXPECT_TRUE(Map().TouchControl().allowZoom);
    EXPECT_FALSE(Map().TouchControl().allowUserControl);
    EXPECT_TRUE(screen->mapLocked());
    EXPECT_EQ(screen->mapLockImage->sprite.Get().GetTexture(), screen->mapLock.Get().GetTexture());
}

TEST_F(ControlCenterControllerTest, TheMatchSelectorClosesEveryPanelAndRecentres)
{
    ASSERT_NE(Open(), nullptr);
    // Waits for the opening glide to end, so that it cannot move the map back in place of the
    // selector.
    Seconds(1.2);
    TapZone("Hill");
    screen->OnClickSelectWaypointIcon();
    ASSERT_TRUE(Shown(screen->zoneInfoPanel));
    Map().SetPosition({ 120, 14 });
    // Raises the event with index 0, the match already shown. Choosing the same match therefore
    // also has to close the panels, draw the markers again and start a glide.
    screen->matchDropdown->onValueChanged.Invoke(0);
    EXPECT_FALSE(Shown(screen->zoneInfoPanel));
    EXPECT_FALSE(Shown(screen->waypointIconPanel));
    EXPECT_FALSE(Shown(screen->waypointPanel));
    EXPECT_FALSE(Shown(screen->newWaypointPanel));
    EXPECT_EQ(Map().Markers().Count(), 8u) << "the same match is drawn again";
    Seconds(1.2);
    EXPECT_NEAR(Map().Position().x, centre.x, 1e-5f);
}

TEST_F(ControlCenterControllerTest, AnInactiveScreenBuildsMarkersButAddsNone)
{
    ASSERT_NE(Open(), nullptr);
    Match record = Record();
    // Ends the layer by hand, so the screen counts as inactive while its object still exists.
    screen->OnLayerEnd({});
    // Empties the map first, so any marker found at the end must have been added by the two calls
    // below.
    Map().Markers().RemoveAll();
    screen->GetZoneMarkers(record);
    screen->GetWaypointMarkers(record);
    EXPECT_EQ(screen->zoneMarkers().size(), 2u);
    EXPECT_EQ(screen->waypointMarkers().size(), 2u);
    EXPECT_TRUE(Map().Markers().Empty());
}

TEST_F(ControlCenterControllerTest, ZoneTapsAreIgnoredWhilePlacingAWaypoint)
{
    ASSERT_NE(Open(), nullptr);
    Seconds(1.2);
    // Starts placing a waypoint. From here on the tap handlers are called directly, so it is the
    // handlers that have to ignore them, not the panel that covers the markers.
    ASSERT_TRUE(app->driver.LongPress("map"));
    ASSERT_TRUE(Shown(screen->newWaypointPanel));
    TapZone("Hill");
    EXPECT_FALSE(Shown(screen->zoneInfoPanel));
    TapWaypoint("Rally");
    EXPECT_FALSE(Shown(screen->waypointPanel));
}

TEST_F(ControlCenterControllerTest, ALongPressCreatesAnAdminWaypointNamedWaypoint)
{
    ASSERT_NE(Open(), nullptr);
    // The press goes to the middle of the map, which matches the expected place only once the
    // glide has ended.
    Seconds(1.2);
    ASSERT_TRUE(app->driver.LongPress("map"));
    ASSERT_NE(screen->pendingWaypointMarker(), nullptr);
    EXPECT_TRUE(Shown(screen->createWaypointGroup));
    EXPECT_FALSE(Shown(screen->editWaypointGroup));
    EXPECT_TRUE(Map().Markers().Contains(screen->pendingWaypointMarker().get()));
    // Copied now, since the pending marker is dropped when the waypoint has been written.
    Platform::Vec2 placed = screen->pendingWaypointMarker()->position;
    EXPECT_NEAR(placed.x, centre.x, 1e-4f) << "under the finger";

    ASSERT_TRUE(app->driver.Tap("createWaypointButton"));
    // Closing the form and drawing the stored waypoint are two steps: the first follows the
    // completed write, the second the live update, so each has its own wait.
    ASSERT_TRUE(RunUntil([&] { return !Shown(screen->newWaypointPanel); }, "the write completes"));
    EXPECT_EQ(screen->pendingWaypointMarker(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return screen->waypointMarkers().size() == 3; }, "the stored waypoint's marker"));
    std::string stored = ReadJson("matches/-Nlive/waypoints");
    // No name was typed and no icon chosen, so the stored record has the default name and type 0.
    // The user id "admin" is what later allows the console to change it.
    EXPECT_NE(stored.find(R"("name":"Waypoint","type":0,"userId":"admin")"), std::string::npos) << stored;
}

TEST_F(ControlCenterControllerTest, ALongPressWithTwoFingersStartsNothing)
{
    ASSERT_NE(Open(), nullptr);
    Seconds(1.2);
    auto* events = Platform::EventSystem::Current();
    Platform::Vec2 middle = Map().PositionToScreen(centre);
    // Both fingers stay down for a full second, which for a single finger would be a long press.
    // The second one touches the map 120 to the right and 40 below the first.
    events->PointerDown(11, middle);
    events->PointerDown(12, middle + Platform::Vec2 { 120, 40 });
    Seconds(1);
    events->PointerUp(11, middle);
    events->PointerUp(12, middle + Platform::Vec2 { 120, 40 });
    Frames(2);
    EXPECT_EQ(screen->pendingWaypointMarker(), nullptr);
    EXPECT_FALSE(Shown(screen->newWaypointPanel));
}

TEST_F(ControlCenterControllerTest, OnlyTheConsolesWaypointsCanBeChanged)
{
    ASSERT_NE(Open(), nullptr);
    // This waypoint carries a member's user id, while the other one carries "admin". Tapping from
    // one to the other uses the same open panel, so the buttons have to be switched at each tap.
    TapWaypoint("Sniper");
    EXPECT_TRUE(Shown(screen->waypointPanel));
    EXPECT_EQ(screen->waypointLabel->GetText(), "Sniper");
    EXPECT_FALSE(Shown(screen->waypointButtonGroup)) << "a player's waypoint";
    TapWaypoint("Rally");
    EXPECT_TRUE(Shown(screen->waypointButtonGroup));
}

TEST_F(ControlCenterControllerTest, ACompletedMatchIsOnlyLookedAt)
{
    std::string completed = liveMatch;
    // The 15 characters replaced are exactly the status field with its value, so the comma after
    // it stays and the JSON remains valid. The lives are added because the completed panel shows
    // them.
    completed.replace(completed.find("\"statusCode\": 1"), 15, "\"statusCode\": 2, \"livesA\": 4, \"livesB\": 0");
    ASSERT_NE(Open(completed), nullptr);
    Seconds(1.2);
    EXPECT_TRUE(Shown(screen->completedPanel));
    EXPECT_EQ(screen->completedText->GetText(), "Completed · Lives A: 4 · B: 0");
    ASSERT_TRUE(app->driver.LongPress("map"));
    EXPECT_EQ(screen->pendingWaypointMarker(), nullptr) << "no waypoint is placed";
    EXPECT_FALSE(Shown(screen->newWaypointPanel));
    TapWaypoint("Rally");
    EXPECT_TRUE(Shown(screen->waypointPanel));
    EXPECT_FALSE(Shown(screen->waypointButtonGroup)) << "the console's own waypoint can no longer be changed";
    // The zone has the code of a running capture, and the panel still shows it that way although
    // the match is over.
    TapZone("Hill");
    EXPECT_TRUE(Shown(screen->zoneInfoPanel)) << "the zone panel stays readable";
    EXPECT_EQ(screen->zoneCaptureStatusText->GetText(), "CAPTURING");
}

TEST_F(ControlCenterControllerTest, AMatchEndingWhileAWaypointIsPlacedDropsIt)
{
    ASSERT_NE(Open(), nullptr);
    Seconds(1.2);
    EXPECT_FALSE(Shown(screen->completedPanel));
    ASSERT_TRUE(app->driver.LongPress("map"));
    ASSERT_TRUE(Shown(screen->newWaypointPanel));
    // The end comes through the store while the form is open, so the live update itself has to
    // close the form and drop the pending marker.
    WriteJson("matches/-Nlive/statusCode", "2");
    ASSERT_TRUE(RunUntil([&] { return Shown(screen->completedPanel); }, "the match ends"));
    EXPECT_FALSE(Shown(screen->newWaypointPanel));
    EXPECT_EQ(screen->pendingWaypointMarker(), nullptr);
    // Still the two stored waypoints: the one being placed was not saved.
    EXPECT_EQ(screen->waypointMarkers().size(), 2u);
}

// The members' own clocks, an hour off the console's: only their distances count.
const char* const reportingMatch = R"({
  "name": "Night Raid", "statusCode": 1, "mapCenterLat": 14.55, "mapCenterLong": 121.03,
  "members": {
    "u-kim": {"role": 3, "team": 1, "status": 0, "longitude": 121.0302, "latitude": 14.5501, "lastUpdate": 1700003600, "deaths": 2},
    "u-lee": {"role": 1, "team": 2, "status": 1, "longitude": 121.0298, "latitude": 14.5499, "lastUpdate": 1700003560},
    "u-max": {"role": 0, "team": 2, "status": 0, "longitude": 121.0304, "latitude": 14.5502, "lastUpdate": 1700003000},
    "u-new": {"role": 0, "team": 1, "status": 0, "longitude": 121.0296, "latitude": 14.5497}
  },
  "zones": {
    "z-capture": {"name": "Hill", "type": 0, "team": 0, "longitude": 121.03, "latitude": 14.55}
  }
})";

// Uses members that have report times, profiles and one who never reported. The tests address them
// by their place in the match: 0 is Kim, 1 is Lee, 2 is Max and 3 is the member without a report.
class ControlCenterPlayersTest : public ControlCenterControllerTest {
protected:
    ControlCenterController* OpenReporting()
    {
        // Three of the four members get a profile. The fourth has none, and its name is expected
        // to appear as "Unknown Player".
        for (auto [id, name] : { std::pair { "u-kim", "Kim" }, { "u-lee", "Lee" }, { "u-max", "Max" } })
            WriteJson(std::string("users/") + id, std::string(R"({"name":")") + name + R"(","type":0})");
        return Open(reportingMatch);
    }
    // The player marker of a member, by its position in the match.
    Platform::MapMarker& PlayerMarker(std::size_t index) const { return *screen->playerMarkers().at(index); }
    // Sends real pointer events, so the map's own hit test decides which marker gets the tap,
    // unlike the helpers that call a handler. The release follows after one frame, too soon for a
    // long press.
    void TapAt(Platform::Vec2 point)
    {
        auto* events = Platform::EventSystem::Current();
        events->PointerDown(21, point);
        Frames(1);
        events->PointerUp(21, point);
        Frames(2);
    }
};

TEST_F(ControlCenterPlayersTest, OldPositionsFadeWithAClockAndLostOnesAreOutlined)
{
    ASSERT_NE(OpenReporting(), nullptr);
    const auto& badge = screen->staleBadgeTexture.Get().GetTexture();
    // What a marker must look like for the age of its member's report.
    struct Case {
        std::size_t index;
        const char* what;
        float opacity;
        bool badged;
        const std::shared_ptr<Platform::Texture>* picture;
    };
    // Ages are counted from the newest report in the match, 1700003600, and not from the console's
    // clock. Lee at 1700003560 is 40 seconds behind and fades with a badge. Max is 600 seconds
    // behind and gets the outline of his team at full opacity, as does the member who never
    // reported.
    const Case cases[] = {
        { 0, "the newest report", 1, false, &screen->commanderTextures[1].Get().GetTexture() },
        { 1, "40 s behind", screen->staleOpacity, true, &screen->woundedPlayerTextures[2].Get().GetTexture() },
        { 2, "10 min behind", 1, true, &screen->outlinePlayerTextures[2].Get().GetTexture() },
        { 3, "never reported", 1, true, &screen->outlinePlayerTextures[1].Get().GetTexture() },
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(PlayerMarker(c.index).opacity, c.opacity) << c.what;
        EXPECT_EQ(PlayerMarker(c.index).badge, c.badged ? badge : nullptr) << c.what;
        EXPECT_EQ(PlayerMarker(c.index).texture, *c.picture) << c.what;
    }

    // Lee reports again; Kim is now the one behind.
    WriteJson("matches/-Nlive/members/u-lee/lastUpdate", "1700003700");
    // Lee's report at 1700003700 is now the newest. That turns Kim's unchanged report into one 100
    // seconds old, although nothing was written for Kim.
    ASSERT_TRUE(RunUntil([&] { return PlayerMarker(1).badge == nullptr; }, "Lee is current again"));
    EXPECT_FLOAT_EQ(PlayerMarker(1).opacity, 1);
    EXPECT_EQ(PlayerMarker(0).badge, badge) << "100 s behind the newest";
}

TEST_F(ControlCenterPlayersTest, ATappedPlayerShowsItsPanelWhichFollowsTheMatchAndClosesWhenItLeaves)
{
    ASSERT_NE(OpenReporting(), nullptr);
    Seconds(1.2);
    TapAt(Map().PositionToScreen({ 121.0298f, 14.5499f }));
    ASSERT_EQ(screen->playerId(), "u-lee");
    ASSERT_TRUE(Shown(screen->playerPanel->GetViewObject()));
    EXPECT_FALSE(Shown(screen->zoneInfoPanel));
    // The name is read from the profile and may come later than the panel, so it is waited for,
    // while the details come from the match record and are there at once.
    EXPECT_TRUE(RunUntil([&] { return screen->playerPanel->nameText->GetText() == "Lee"; }, "the name from the profile"));
    EXPECT_EQ(screen->playerPanel->detailText->GetText(), "Team B · Medic · Wounded");
    // Lee's record has no deaths field, which reads as 0. The 40 seconds are again the distance
    // from the newest report.
    EXPECT_EQ(screen->playerPanel->lastSeenText->GetText(), "Deaths: 0 · Last seen: 40 s ago");

    WriteJson("matches/-Nlive/members/u-lee/deaths", "3");
    EXPECT_TRUE(RunUntil([&] { return screen->playerPanel->lastSeenText->GetText() == "Deaths: 3 · Last seen: 40 s ago"; }, "the panel follows"));

    // Moves the map about a degree away, so that arriving at Lee's place can only be the work of
    // the button.
    Map().SetPosition({ 120, 14 });
    screen->OnClickCentreOnPlayer();
    Seconds(1.2);
    EXPECT_NEAR(Map().Position().x, 121.0298f, 1e-5f) << "centred on the player";

    WriteJson("matches/-Nlive/members/u-lee", "null");
    EXPECT_TRUE(RunUntil([&] { return !Shown(screen->playerPanel->GetViewObject()); }, "the member leaves"));
    // The selection is cleared along with the panel, so a later update does not look for a member
    // who has left.
    EXPECT_EQ(screen->playerId(), "");
}

TEST_F(ControlCenterPlayersTest, TheMarkerNearerTheTapWinsAndPlacingAWaypointIgnoresPlayers)
{
    ASSERT_NE(OpenReporting(), nullptr);
    Seconds(1.2);
    // Kim stands 37 px from the zone's centre: a tap between them goes to the nearer.
    Platform::Vec2 zone = Map().PositionToScreen(centre);
    Platform::Vec2 kim = Map().PositionToScreen({ 121.0302f, 14.5501f });
    // At 0.35 of the 37 pixels the tap is about 13 from the zone and 24 from Kim; at 0.65 it is
    // the other way round. Both markers are close enough to be hit, so the distance decides and
    // not the draw order.
    TapAt(zone + (kim - zone) * 0.35f);
    EXPECT_TRUE(Shown(screen->zoneInfoPanel)) << "nearer the zone";
    EXPECT_EQ(screen->playerId(), "");
    TapAt(zone + (kim - zone) * 0.65f);
    EXPECT_EQ(screen->playerId(), "u-kim") << "nearer Kim";
    EXPECT_FALSE(Shown(screen->zoneInfoPanel));

    ASSERT_TRUE(app->driver.LongPress("map")) << "a long press stays the waypoint gesture";
    ASSERT_TRUE(Shown(screen->newWaypointPanel));
    // Starting a waypoint closes the player panel that the tap before had opened.
    EXPECT_FALSE(Shown(screen->playerPanel->GetViewObject()));
    for (const auto& marker : screen->playerMarkers())
        EXPECT_FALSE(marker->HasHandlers()) << "touches go through players to the pin";
    // The handler is also called directly: it has to refuse the selection itself while a waypoint
    // is being placed.
    screen->OnClickPlayerMarker("u-kim");
    EXPECT_EQ(screen->playerId(), "");
}

TEST_F(ControlCenterPlayersTest, NamesShowUnderTheMarkersOnlyWhileTheToggleIsOn)
{
    ASSERT_NE(OpenReporting(), nullptr);
    EXPECT_FALSE(screen->namesToggle->IsOn()) << "off by default";
    for (const auto& marker : screen->playerMarkers())
        EXPECT_EQ(marker->label, "");
    ASSERT_TRUE(app->driver.Tap("namesToggle"));
    // The names come from the profiles and take time. Switching them off again needs no wait, as
    // the last check shows.
    ASSERT_TRUE(RunUntil([&] { return PlayerMarker(0).label == "Kim" && PlayerMarker(3).label == "Unknown Player"; }, "the names"));
    // An update sets the markers up again, so the label has to be applied each time and not only
    // when the toggle changes.
    WriteJson("matches/-Nlive/members/u-kim/longitude", "121.0303");
    ASSERT_TRUE(RunUntil([&] { return std::fabs(PlayerMarker(0).position.x - 121.0303f) < 1e-6f; }, "an update"));
    EXPECT_EQ(PlayerMarker(0).label, "Kim") << "the names stay through updates";
    ASSERT_TRUE(app->driver.Tap("namesToggle"));
    EXPECT_EQ(PlayerMarker(0).label, "");
}

TEST_F(ControlCenterControllerTest, WaypointTypesOutsideTheIconsShowTheDefaultOnTheMap)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(screen->waypointTextures.size(), 5u);
    ASSERT_EQ(screen->waypointIconButtons().size(), 5u) << "one chooser button per icon";
    // Gives the texture of the icon with this index; valid indexes are 0 to 4.
    auto icon = [&](std::size_t i) { return screen->waypointTextures[i].Get().GetTexture(); };
    EXPECT_EQ((*MarkerLabelled("Sniper"))->texture, screen->defaultWaypointTexture.Get().GetTexture()) << "type 7 of 5 icons";
    TapWaypoint("Sniper");
    // The panel wraps the type around the number of icons, and 7 modulo 5 is 2. The map marker
    // does not wrap and shows the default picture for the same type.
    EXPECT_EQ(screen->waypointIcon->sprite.Get().GetTexture(), icon(2));
    EXPECT_EQ((*MarkerLabelled("Rally"))->texture, icon(1));

    Match record = Record();
    // A negative type is given to the open panel as well. It falls back to icon 0, where a plain
    // remainder of -3 would be no valid index.
    record.waypoints.Find("w-player")->type = -3;
    screen->OnMatchUpdate(record);
    EXPECT_EQ((*MarkerLabelled("Sniper"))->texture, screen->defaultWaypointTexture.Get().GetTexture());
    EXPECT_EQ(screen->waypointIcon->sprite.Get().GetTexture(), icon(0)) << "a negative type shows the first icon";
}

TEST_F(ControlCenterControllerTest, AnEditKeepsItsDraggedMarkerThroughUpdatesAndCancelRestoresIt)
{
    ASSERT_NE(Open(), nullptr);
    Seconds(1.2);
    TapWaypoint("Rally");
    // Held as a shared pointer, so the later comparisons stay valid whatever the screen does with
    // its own lists.
    ControlCenterController::MarkerPointer edited = screen->currentMarker();
    ASSERT_TRUE(app->driver.Tap("editWaypointButton"));
    ASSERT_EQ(screen->pendingWaypointMarker(), edited) << "the edit moves the waypoint's own marker";
    EXPECT_TRUE(Shown(screen->editWaypointGroup));
    EXPECT_EQ(screen->newWaypointLabel->GetText(), "Rally");

    // During an edit a long press moves the existing marker under the finger, here to the middle
    // of the map.
    ASSERT_TRUE(app->driver.LongPress("map"));
    EXPECT_EQ(screen->pendingWaypointMarker(), edited) << "no second waypoint is started";
    Platform::Vec2 moved = edited->position;
    EXPECT_NEAR(moved.x, centre.x, 1e-4f);
    ASSERT_TRUE(app->driver.Tap("selectIconButton"));
    ASSERT_TRUE(Shown(screen->waypointIconPanel));
    // The index of the chooser button is the waypoint type, so button 3 sets type 3 and its icon.
    ASSERT_TRUE(screen->waypointIconButtons()[3]->Click());
    EXPECT_FALSE(Shown(screen->waypointIconPanel));
    EXPECT_EQ(screen->pendingWaypointType(), 3);
    EXPECT_EQ(edited->texture, screen->waypointTextures[3].Get().GetTexture());

    // Changes another part of the match on purpose: the update still rebuilds the waypoint list
    // while the edit is open.
    WriteJson("matches/-Nlive/members/u-none/latitude", "14.5511");
    ASSERT_TRUE(RunUntil([&] { return std::fabs(screen->playerMarkers().back()->position.y - 14.5511f) < 1e-6f; }, "a live update"));
    int rallies = 0;
    // Counts a marker that has the stored name or is the edited one. If the update had made a
    // fresh marker from the stored record, the sum would be 2.
    for (const auto& marker : screen->waypointMarkers())
        rallies += marker->label == "Rally" || marker == edited;
    EXPECT_EQ(rallies, 1) << "no second marker for the edited waypoint";
    EXPECT_EQ(edited->position, moved) << "the dragged place survives the update";
    // The long press handler belongs to the marker only while it is being edited; cancelling
    // removes it again.
    EXPECT_TRUE(static_cast<bool>(edited->onLongPress));

    ASSERT_TRUE(app->driver.Tap("cancelEditWaypointButton"));
    // The stored record is the source for undoing the edit, since the marker itself has already
    // taken the new place and icon.
    EXPECT_EQ(edited->position, (Platform::Vec2 { 121.0305f, 14.5505f })) << "back at the stored place";
    EXPECT_EQ(edited->texture, screen->waypointTextures[1].Get().GetTexture()) << "with the stored icon";
    EXPECT_FALSE(static_cast<bool>(edited->onLongPress));
    EXPECT_TRUE(Shown(screen->waypointPanel));
}

TEST_F(ControlCenterControllerTest, SavingAnEditWritesTheWaypointInPlace)
{
    ASSERT_NE(Open(), nullptr);
    Seconds(1.2);
    TapWaypoint("Rally");
    ASSERT_TRUE(app->driver.Tap("editWaypointButton"));
    ASSERT_TRUE(app->driver.Type("newWaypointLabel", "Regroup"));
    ASSERT_TRUE(app->driver.Tap("selectIconButton"));
    ASSERT_TRUE(screen->waypointIconButtons()[4]->Click());
    ASSERT_TRUE(app->driver.Tap("saveWaypointButton"));
    // The form gives way to the waypoint's panel only once the write has completed, so the store
    // can be read after this.
    ASSERT_TRUE(RunUntil([&] { return Shown(screen->waypointPanel); }, "the save completes"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "type:4"));
    std::string stored = ReadJson("matches/-Nlive/waypoints/w-admin");
    // Name and type are new, while the owner and the place have to survive the edit. The fields
    // are searched as pieces of text, so further digits after 14.5505 would pass too.
    for (const char* field : { R"("name":"Regroup")", R"("type":4)", R"("userId":"admin")", R"("latitude":14.5505)", R"("longitude":121.0305)" })
        EXPECT_NE(stored.find(field), std::string::npos) << field << " in " << stored;
}

TEST_F(ControlCenterControllerTest, AFailedCreateKeepsTheFormAndSaysSoInThePanel)
{
    ASSERT_NE(Open(), nullptr);
    Seconds(1.2);
    Match record = Record();
    // A bracket is not allowed in a database key, so each write under this id fails. Only the
    // local copy has the id; the stored match is untouched.
    record.id = "bad[id";
    screen->OnMatchUpdate(record);
    ASSERT_TRUE(app->driver.LongPress("map"));
    ASSERT_TRUE(app->driver.Type("newWaypointLabel", "Ambush"));
    ASSERT_TRUE(app->driver.Tap("createWaypointButton"));
    // The message appears inside the form. The typed name and the pending marker are kept, so the
    // user can try again without entering them anew.
    ASSERT_TRUE(RunUntil([&] { return Shown(screen->waypointErrorGroup); }, "the failure"));
    EXPECT_EQ(screen->waypointErrorTitle->GetText(), "ERROR SAVING WAYPOINT");
    EXPECT_EQ(screen->waypointErrorDescription->GetText(), "Please try again.");
    EXPECT_FALSE(screen->createWaypointSpinner->IsShown());
    EXPECT_TRUE(Shown(screen->newWaypointPanel));
    EXPECT_EQ(screen->newWaypointLabel->GetText(), "Ambush");
    ASSERT_NE(screen->pendingWaypointMarker(), nullptr);
    EXPECT_TRUE(Map().Markers().Contains(screen->pendingWaypointMarker().get()));
    EXPECT_EQ(Top(), screen) << "no popup suspends the screen";
}

TEST_F(ControlCenterControllerTest, AFailedDeleteClosesBothPopupsWithOneOk)
{
    ASSERT_NE(Open(), nullptr);
    Match record = Record();
    // The id is refused as a key, so the delete fails after it has been confirmed. The waypoint's
    // record under the real id stays as it was.
    record.id = "bad[id";
    screen->OnMatchUpdate(record);
    TapWaypoint("Rally");
    // Deleting is outlined in red, unlike the filled button of the main action.
    auto* deleteLabel = app->driver.Find("deleteWaypointButton/Label");
    ASSERT_NE(deleteLabel, nullptr);
    EXPECT_EQ(deleteLabel->GetComponent<Platform::Text>()->color, Platform::Color::FromBytes(0xB4, 0x23, 0x18));
    EXPECT_NE(app->driver.Find("deleteWaypointButton/Face"), nullptr);
    ASSERT_TRUE(app->driver.Tap("deleteWaypointButton"));
    ASSERT_TRUE(WaitForPopup("CONFIRM DELETE"));
    EXPECT_EQ(Text("descriptionText"), "Are you sure you want to delete Rally?");
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    // The failure popup opens while the question is still there, so a single tap on its button has
    // to close both.
    ASSERT_TRUE(WaitForPopup("CANNOT DELETE"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == screen; }, "both popups close"));
    // Waits a little longer and looks again, so that a popup that opened late would be noticed.
    Seconds(0.6);
    EXPECT_EQ(Top(), screen);
    EXPECT_FALSE(Shown(screen->waypointPanel));
    EXPECT_NE(ReadJson("matches/-Nlive/waypoints/w-admin"), "") << "the waypoint stays";
}

TEST_F(ControlCenterControllerTest, AConfirmedDeleteRemovesTheWaypoint)
{
    ASSERT_NE(Open(), nullptr);
    TapWaypoint("Rally");
    ASSERT_TRUE(app->driver.Tap("deleteWaypointButton"));
    ASSERT_TRUE(WaitForPopup("CONFIRM DELETE"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    // Waits for both effects, as the popup's closing and the marker's removal by the live update
    // can come in either order.
    ASSERT_TRUE(RunUntil([&] { return Top() == screen && screen->waypointMarkers().size() == 1; }, "the waypoint is gone"));
    EXPECT_EQ(ReadJson("matches/-Nlive/waypoints/w-admin"), "");
    EXPECT_FALSE(screen->currentWaypoint().has_value());
}

TEST_F(ControlCenterControllerTest, AWaypointThatDisappearsCanNoLongerBeChanged)
{
    ASSERT_NE(Open(), nullptr);
    TapWaypoint("Rally");
    ASSERT_TRUE(Shown(screen->waypointButtonGroup));
    // Removes the waypoint in the store, as another client would, while its panel is open. The
    // selection is cleared and the buttons vanish, so nothing can act on a record that no longer
    // exists.
    WriteJson("matches/-Nlive/waypoints/w-admin", "");
    ASSERT_TRUE(RunUntil([&] { return screen->waypointMarkers().size() == 1; }, "the waypoint's removal"));
    EXPECT_FALSE(screen->currentWaypoint().has_value());
    EXPECT_FALSE(Shown(screen->waypointButtonGroup)) << "no edit or delete of a waypoint that is gone";
}

TEST_F(ControlCenterControllerTest, CancellingTheEditOfADeletedWaypointDiscardsItsMarker)
{
    ASSERT_NE(Open(), nullptr);
    TapWaypoint("Rally");
    ASSERT_TRUE(app->driver.Tap("editWaypointButton"));
    // This copy keeps the marker alive after the screen has let it go, so its address can still be
    // looked up on the map at the end.
    ControlCenterController::MarkerPointer edited = screen->pendingWaypointMarker();
    ASSERT_NE(edited, nullptr);
    WriteJson("matches/-Nlive/waypoints/w-admin", "");
    // The removal clears the selected waypoint, but the edit stays open until it is cancelled.
    ASSERT_TRUE(RunUntil([&] { return !screen->currentWaypoint().has_value(); }, "the waypoint's removal"));
    ASSERT_TRUE(app->driver.Tap("cancelEditWaypointButton"));
    // There is no stored place to go back to, so cancelling takes the marker off the map and
    // closes the form instead of restoring it.
    EXPECT_EQ(screen->pendingWaypointMarker(), nullptr);
    EXPECT_FALSE(Map().Markers().Contains(edited.get()));
    EXPECT_FALSE(Shown(screen->newWaypointPanel));
}

}
