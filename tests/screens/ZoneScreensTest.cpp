// Match settings, the zone list and the zone editor over the embedded backend.
#include "ScreenTestSupport.h"

#include "platform/json/Configuration.h"
#include "platform/ui/ScrollList.h"
#include "screens/matches/MatchDetailController.h"
#include "screens/matches/MatchSettingsController.h"
#include "screens/matches/NumberText.h"
#include "screens/matches/ZoneDetailController.h"
#include "screens/matches/ZoneInfo.h"
#include "screens/matches/ZonesController.h"
#include "shell/NavbarController.h"

#include <algorithm>

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::MatchSettingsController;
using ZELK::ZoneDetailController;
using ZELK::ZoneInfo;
using ZELK::ZonesController;

namespace {

// Takes the match settings, the zone list and the zone editor through real saves into an embedded
// store. SetUp writes one match with two zones; Live starts the app and waits for that match, and
// OpenSettings, OpenZone and Push then put a screen on the stack. OpenSettings calls Live itself,
// while OpenZone needs it to have been called. The screens work on the live match that LiveMatch
// returns, so several tests change it, or the store behind it, while a screen is open and check
// what a save leaves there.
class ZoneScreensTest : public ScreenTest {
protected:
    static constexpr const char* matchId = "-Mspring";

    void SetUp() override
    {
        ScreenTest::SetUp();
        // The two zones are chosen as opposites. "-Zgate" has a place, a known type and two teams
        // to lose or keep; "-Zodd" lies at 0, 0, which counts as not placed, and has a type no
        // kind matches. statusCode 0 means the match has not begun, which decides what a zone save
        // does with the teams.
        WriteJson(std::string("matches/") + matchId, R"({"name":"Spring Cup","statusCode":0,"startingLives":3,"mapCenterLat":14.55,"mapCenterLong":121.03,
            "zones":{"-Zgate":{"name":"Gate","longitude":121.03456,"latitude":14.551,"type":0,"captureTime":30,"radius":10,"team":1,"previousTeam":2},
                     "-Zodd":{"name":"Odd","longitude":0,"latitude":0,"type":7,"captureTime":5,"radius":3}}})");
    }

    // Returns false when the app does not start or the match never arrives. Tests that need
    // another stored state write it before this call.
    bool Live()
    {
        if (!StartAsAdministrator())
            return false;
        auto* database = ZELK::FirebaseDatabaseHandler::Instance();
        database->StartService(matchId);
        return RunUntil([&] { return database->currentMatch->id == matchId; }, "the live match");
    }
    // Hands out the database handler's own match object, not a copy. A test that changes a field
    // here changes it for whatever else holds the same object.
    std::shared_ptr<ZELK::Schema::Match> LiveMatch() { return ZELK::FirebaseDatabaseHandler::Instance()->currentMatch; }

    // Pushes a layer and waits until its screen is on top. The layer name also serves as the
    // description in a failed wait.
    template <class Screen>
    Screen* Push(const std::string& layer, const ZELK::LayerArguments& args)
    {
        Stack()->PushLayer(layer, args);
        return WaitForTop<Screen>(layer);
    }

    // Returns null when the match cannot be made live, so callers assert on the result.
    MatchSettingsController* OpenSettings()
    {
        return Live() ? Push<MatchSettingsController>("Layers/MatchSettingsPanel", { "MatchID", std::string(matchId), "Match", LiveMatch() }) : nullptr;
    }

    // Looks the zone up in the live match, so Live must have succeeded before. The editor is given
    // the zone's value as it is now, which matters when the stored zone changes while the editor
    // is open.
    ZoneDetailController* OpenZone(const std::string& id)
    {
        const auto* zone = LiveMatch()->zones.Find(id);
        EXPECT_NE(zone, nullptr) << id;
        auto* editor = Push<ZoneDetailController>("Layers/ZoneDetailPanel", { "ZoneID", id, "Zone", *zone, "MatchID", std::string(matchId), "Match", LiveMatch() });
        // Gives the editor two frames before a test reads its labels and marker, which follow the
        // map from frame to frame.
        Frames(2);
        return editor;
    }

    // Joins name, type and placement of each visible row, and leaves the last part out when it is
    // empty. A placed zone gives "Gate / Capture point", one at the origin "Odd / Unknown / not
    // placed yet".
    std::vector<std::string> ShownZones(ZonesController& zones) const
    {
        std::vector<std::string> names;
        for (auto& row : zones.zoneInfoCache())
            if (row && row->Owner().ActiveSelf())
                names.push_back(row->zoneName->GetText() + " / " + row->zoneType->GetText()
                    + (row->placement->GetText().empty() ? "" : " / " + row->placement->GetText()));
        return names;
    }

    ::testing::AssertionResult Fetched(ZonesController& zones)
    {
        // The overlay covers the list while zones are being fetched, so its hiding is taken as the
        // end of the fetch. Reading rows before that could find an unfinished list.
        return RunUntil([&] { return !zones.overlay->ActiveSelf(); }, "the zones are fetched");
    }
};

TEST_F(ZoneScreensTest, TheCoordinateSearchReadsLatitudeCommaLongitude)
{
    auto* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    struct Case {
        const char* text;
        Platform::Vec2 expected; // longitude, latitude
        bool logsInvalid;
    };
    // The text gives latitude first, but the map's x is longitude, so "-33.9,18.4" has to arrive
    // as { 18.4, -33.9 }; what follows a second comma is dropped. The order of the cases matters:
    // the last two move nothing and expect the place the second one left.
    const Case cases[] = {
        { "  14.55 ,  121.03 ", { 121.03f, 14.55f }, false },
        { "-33.9,18.4,ignored", { 18.4f, -33.9f }, false },
        { "48.85", { 18.4f, -33.9f }, false }, // no comma: the map stays
        { "48.85, north", { 18.4f, -33.9f }, true },
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a message logged by an earlier text cannot count for this one.
        log.Clear();
        settings->searchField->SetText(c.text);
        settings->FindLocation();
        EXPECT_NEAR(settings->map->Position().x, c.expected.x, 1e-4) << c.text;
        EXPECT_NEAR(settings->map->Position().y, c.expected.y, 1e-4) << c.text;
        EXPECT_EQ(log.Contains(LogLevel::Info, "Invalid code"), c.logsInvalid) << c.text;
    }
}

TEST_F(ZoneScreensTest, SettingsSaveTheRulesAndTheMapCentreAtSaving)
{
    auto* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->matchLives->GetText(), "3");
    // Zoom levels run from 0 to 20, so 25 clicks are more than enough to reach either end from any
    // start. The extra clicks show that the level stops at the limit and does not run past it.
    for (int i = 0; i < 25; ++i)
        settings->OnClickZoomIn();
    EXPECT_EQ(settings->map->Zoom(), 20);
    for (int i = 0; i < 25; ++i)
        settings->OnClickZoomOut();
    EXPECT_EQ(settings->map->Zoom(), 0);
    // Leaves the map at level 1, off the lower limit, for the search and the pan that follow.
    settings->OnClickZoomIn();

    settings->matchLives->SetText("5");
    settings->droneDuration->SetText("");
    // Typed as it is, the text is not a whole number and saves 0: it never becomes 125.
    {
        auto typed = app->driver.Type("healingTime", "12.5");
        ASSERT_TRUE(typed) << typed.message;
    }
    settings->searchField->SetText("14.6, 121.1");
    settings->FindLocation();
    settings->map->PanBy({ 40, 0 });
    // The pan moves the map away from the searched 14.6, 121.1, so a save that took the search
    // text instead of the map would be noticed. The centre is read before saving because the
    // screen closes afterwards.
    Platform::Vec2 centre = settings->map->Position();
    settings->OnClickSave();
    ASSERT_TRUE(RunUntil([&] { return TopAs<MatchSettingsController>() == nullptr; }, "the settings pop after saving"));
    std::string stored = ReadJson(std::string("matches/") + matchId);
    EXPECT_NE(stored.find("\"startingLives\":5"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"droneTime\":0"), std::string::npos) << "an emptied field saves 0: " << stored;
    EXPECT_NE(stored.find("\"healTime\":0"), std::string::npos) << stored;
    // The expected text is made with NumberText::Float from the position read above, so the
    // comparison does not depend on how many digits that position happens to have.
    EXPECT_NE(stored.find("\"mapCenterLong\":" + ZELK::NumberText::Float(centre.x)), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"mapCenterLat\":" + ZELK::NumberText::Float(centre.y)), std::string::npos) << stored;
}

// Every field of the settings form can be reached: Tab brings each into view in
// turn, down to the capture lead time, and a finger drags the form to its end.
TEST_F(ZoneScreensTest, EverySettingsFieldComesIntoViewWhenFocusedAndTheFormDrags)
{
    auto* settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    auto* viewport = app->driver.Find("Form/scroll");
    ASSERT_NE(viewport, nullptr);
    // The name field gets the focus first, so that the first Tab lands on the lives field. The
    // loop below lists the fields in tab order, and a new field in the form has to be added at its
    // place.
    settings->matchName->Focus();
    Frames(1);
    for (auto* field : { settings->matchLives.Get(), settings->droneDuration.Get(), settings->healingTime.Get(), settings->healingRadius.Get(),
             settings->captureLeadTime.Get() }) {
        app->driver.PressKey(Platform::Key::Tab);
        ASSERT_EQ(app->host.Events().FocusedTextField(), field) << field->Owner().Parent()->Name();
        // Measured anew after each Tab, because bringing a field into view scrolls the form and
        // moves them all. Half a unit is allowed at the top and bottom edges for rounding.
        Platform::Rect shown = viewport->WorldRect();
        Platform::Rect rect = field->Owner().WorldRect();
        EXPECT_TRUE(rect.y >= shown.y - 0.5f && rect.Bottom() <= shown.Bottom() + 0.5f) << field->Owner().Parent()->Name() << " is focused out of view";
        EXPECT_TRUE(app->driver.Actionable(field->Owner(), "field")) << field->Owner().Parent()->Name();
    }

    auto* list = viewport->GetComponent<Platform::ScrollList>();
    // The Tab steps have left the form scrolled down, so it goes back to the top; otherwise the
    // drag could seem to reach an end where the list already stood.
    list->SetOffset({ 0, 0 });
    ASSERT_TRUE(app->driver.Drag("Form/scroll", { 0, -2000 }, 0.4));
    // Lets the list come to rest after the finger lifts before the offset is compared with its
    // maximum.
    Frames(30);
    EXPECT_FLOAT_EQ(list->Offset().y, list->MaxOffset().y) << "a drag reaches the end of the form";
    EXPECT_TRUE(app->driver.Actionable(settings->captureLeadTime->Owner(), "captureLeadTime"));
}

TEST_F(ZoneScreensTest, SettingsOfAMatchWithoutACentreOpenAtTheDefaultCentre)
{
    WriteJson("matches/-Mnew", R"({"name":"New","statusCode":0})");
    ASSERT_TRUE(StartAsAdministrator());
    // The match handed over is blank, and the stored one has no centre either, so the screen has
    // nowhere to take a centre from but the configuration.
    auto match = std::make_shared<ZELK::Schema::Match>();
    auto* settings = Push<MatchSettingsController>("Layers/MatchSettingsPanel", { "MatchID", std::string("-Mnew"), "Match", match });
    ASSERT_NE(settings, nullptr);
    auto configuration = Platform::Configuration::Current();
    // The expected centre is read from the configuration rather than written here, so changing the
    // default does not break the test. y is the latitude and x the longitude.
    EXPECT_FLOAT_EQ(settings->map->Position().y, static_cast<float>(*configuration.GetNumber("defaultMapCenterLat")));
    EXPECT_FLOAT_EQ(settings->map->Position().x, static_cast<float>(*configuration.GetNumber("defaultMapCenterLong")));
}

TEST_F(ZoneScreensTest, TheZoneListCreatesAndDeletesAfterConfirming)
{
    ASSERT_TRUE(Live());
    auto* zones = Push<ZonesController>("Layers/ZonesPanel", {});
    ASSERT_NE(zones, nullptr);
    ASSERT_TRUE(Fetched(*zones));
    EXPECT_EQ(ShownZones(*zones), (std::vector<std::string> { "Gate / Capture point", "Odd / Unknown / not placed yet" }));

    zones->OnClickCreateZone();
    ASSERT_TRUE(WaitForPopup("CREATE ZONE"));
    ASSERT_TRUE(app->driver.Type("inputField", "Hill"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return ShownZones(*zones).size() == 3; }, "the new zone is listed"));
    auto shown = ShownZones(*zones);
    // Searched for in the whole list, since the test makes no claim about where a new zone is
    // placed among the others.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Hill / Capture point / not placed yet"), shown.end()) << "a new zone has no place yet";

    // The row is found by zone id, as the names shown need not be unique. It is used again after
    // cancelling, which relies on that row still standing for the same zone.
    ZoneInfo* gate = nullptr;
    for (auto& row : zones->zoneInfoCache())
        if (row->zoneId() == "-Zgate")
            gate = row.Get();
    ASSERT_NE(gate, nullptr);
    gate->deleteButton->Click();
    ASSERT_TRUE(WaitForPopup("CONFIRM DELETE"));
    EXPECT_EQ(Text("descriptionText"), "Are you sure you want to delete Gate?");
    ASSERT_TRUE(app->driver.Tap("secondaryButton"));
    // Waits until the list is on top again, so the second delete click does not fall while the
    // first popup is still open.
    ASSERT_TRUE(RunUntil([&] { return TopAs<ZonesController>() != nullptr; }, "the confirmation closes"));
    EXPECT_EQ(ShownZones(*zones).size(), 3u) << "cancelled: nothing deleted";

    gate->deleteButton->Click();
    ASSERT_TRUE(WaitForPopup("CONFIRM DELETE"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return ShownZones(*zones).size() == 2; }, "the zone is gone"));
    // The row is gone from the list and the zone from the store as well, where ReadJson finds
    // nothing under its id.
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/zones/-Zgate"), "");
}

TEST_F(ZoneScreensTest, AFailedCreationClosesBothPopupsWithOneTap)
{
    ASSERT_TRUE(Live());
    // A match id the tree refuses as a key makes every write fail.
    LiveMatch()->id = "bad.id";
    auto* zones = Push<ZonesController>("Layers/ZonesPanel", {});
    ASSERT_TRUE(Fetched(*zones));
    zones->OnClickCreateZone();
    ASSERT_TRUE(WaitForPopup("CREATE ZONE"));
    ASSERT_TRUE(app->driver.Type("inputField", "Hill"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(WaitForPopup("CANNOT CREATE"));
    // The error popup lies over the CREATE ZONE popup. One tap has to close both, or the zone list
    // would not come to the top and the wait below would fail.
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return TopAs<ZonesController>() != nullptr; }, "both popups close"));
}

TEST_F(ZoneScreensTest, TheEditorSavesTheMapCentreToFloatPrecisionAndFreesTheZone)
{
    ASSERT_TRUE(Live());
    auto* editor = OpenZone("-Zgate");
    ASSERT_NE(editor, nullptr);
    // The value has eight significant digits. Printed with the usual six it would read 121.035 and
    // the zone would move at the next save.
    EXPECT_EQ(editor->longitudeText->GetText(), "121.03456") << "a longitude above 100 keeps its digits";
    // The stored zone belongs to team 1, yet the editor shows the neutral picture for a capture
    // point.
    EXPECT_EQ(editor->markerImage->sprite.Path(), "map/zone_capture_neutral");
    // 3 is the value that is later stored as "type":3. Its picture must change before any save or
    // frame, since it is checked right after.
    editor->zoneTypeDropdown->SetValue(3);
    EXPECT_EQ(editor->markerImage->sprite.Path(), "map/zone_base_a") << "the picture follows the kind at once";
    editor->radiusField->SetText("12.5");
    editor->captureTimeField->SetText("30");
    editor->OnClickSave();
    ASSERT_TRUE(RunUntil([&] { return TopAs<ZoneDetailController>() == nullptr; }, "the editor pops after saving"));
    std::string stored = ReadJson(std::string("matches/") + matchId + "/zones/-Zgate");
    // The match has not begun, so saving frees the zone: team goes from 1 to 0 and previousTeam
    // from 2 to 0. The test with a match under way expects the opposite.
    for (const char* part : { "\"longitude\":121.03456", "\"latitude\":14.551", "\"type\":3", "\"radius\":12.5", "\"team\":0", "\"previousTeam\":0" })
        EXPECT_NE(stored.find(part), std::string::npos) << part << " in " << stored;
}

TEST_F(ZoneScreensTest, AZoneAtTheOriginKeepsTheMapAndAnUnknownKindKeepsItsType)
{
    ASSERT_TRUE(Live());
    auto* map = Platform::MapView::Instance();
    auto* editor = OpenZone("-Zodd");
    ASSERT_NE(editor, nullptr);
    map = editor->map.Get();
    // Moved after the editor has opened, to stand for a user placing the zone. 121.5 and 14.25 are
    // exact as floats, so they come back as the same text.
    map->SetPosition({ 121.5f, 14.25f });
    Frames(1);
    EXPECT_EQ(editor->longitudeText->GetText(), "121.5") << "the labels follow the map within a frame";
    EXPECT_EQ(editor->markerImage->sprite.Path(), "map/transparent");
    editor->OnClickSave();
    ASSERT_TRUE(RunUntil([&] { return TopAs<ZoneDetailController>() == nullptr; }, "the editor pops after saving"));
    // Only the place changes. The type stays 7, although no kind matches it, instead of turning
    // into one that the dropdown offers.
    std::string stored = ReadJson(std::string("matches/") + matchId + "/zones/-Zodd");
    for (const char* part : { "\"longitude\":121.5", "\"latitude\":14.25", "\"type\":7" })
        EXPECT_NE(stored.find(part), std::string::npos) << part << " in " << stored;
}

TEST_F(ZoneScreensTest, ASaveThatEndsAfterTheUserLeftClosesOnlyTheScreenThatSaved)
{
    ASSERT_TRUE(Live());
    // Builds the stack a user would have, with the lobby below the settings, the zone list and the
    // editor. A late pop that hit the wrong layer would then uncover a different screen and show
    // up in the checks on Top().
    auto* lobby = Push<ZELK::MatchDetailController>("Layers/MatchDetailPanel", {});
    ASSERT_NE(lobby, nullptr);
    lobby->OnClickSettings();
    auto* settings = WaitForTop<MatchSettingsController>("the settings");
    ASSERT_NE(settings, nullptr);
    settings->OnClickZones();
    auto* zones = WaitForTop<ZonesController>("the zone list");
    ASSERT_NE(zones, nullptr);
    auto* editor = OpenZone("-Zgate");
    ASSERT_NE(editor, nullptr);
    auto* bar = ZELK::NavbarController::Instance();

    // SAVE, then BACK before the write's answer comes back.
    editor->radiusField->SetText("11");
    // Holds the store back until Release, so the write is still open when the user goes back. The
    // hold has to begin before the save, or the answer could arrive too soon.
    StoreHold slowLink(*store);
    editor->OnClickSave();
    bar->GoBack();
    // Gives the editor time to close while the write is still held, so the answer finds the saving
    // screen already gone.
    Seconds(0.6);
    slowLink.Release();
    EXPECT_TRUE(RunUntil([&] { return ReadJson(std::string("matches/") + matchId + "/zones/-Zgate/radius") == "11"; }, "the zone is saved"));
    // The stored value shows that the write went through, but its answer may reach the screen a
    // little later. This leaves time for a mistaken second pop to happen before Top() is checked.
    Seconds(0.6);
    EXPECT_EQ(Top(), zones) << "the zone list stays";

    bar->GoBack();
    // Compared with the earlier pointer: going back returns to the same settings screen and does
    // not build a new one.
    ASSERT_EQ(WaitForTop<MatchSettingsController>("the settings again"), settings);
    settings->matchLives->SetText("9");
    // The same course one level lower: settings are saved and left while the store is held, and
    // the late answer must not close the lobby beneath.
    StoreHold slowerLink(*store);
    settings->OnClickSave();
    bar->GoBack();
    Seconds(0.6);
    slowerLink.Release();
    EXPECT_TRUE(RunUntil([&] { return ReadJson(std::string("matches/") + matchId + "/startingLives") == "9"; }, "the settings are saved"));
    Seconds(0.6);
    EXPECT_EQ(Top(), lobby) << "the lobby stays, not " << (Top() ? typeid(*Top()).name() : "none");
}

TEST_F(ZoneScreensTest, SavingAZoneOfAMatchUnderWayKeepsItsCapture)
{
    // Written before Live, so the match is already under way when the app loads it and the editor
    // saves by the rule for running matches.
    WriteJson(std::string("matches/") + matchId + "/statusCode", "1");
    ASSERT_TRUE(Live());
    auto* editor = OpenZone("-Zgate");
    ASSERT_NE(editor, nullptr);
    // The game's services record a capture while the editor is open.
    WriteJson(std::string("matches/") + matchId + "/zones/-Zgate/team", "2");
    // These writes come after the editor has taken its zone, which still says team 1 and knows no
    // times. A save that wrote that whole zone back would undo the capture.
    WriteJson(std::string("matches/") + matchId + "/zones/-Zgate/startTime", "1700000000");
    WriteJson(std::string("matches/") + matchId + "/zones/-Zgate/lastUpdate", "1700000030");
    editor->radiusField->SetText("12.5");
    editor->OnClickSave();
    ASSERT_TRUE(RunUntil([&] { return TopAs<ZoneDetailController>() == nullptr; }, "the editor pops after saving"));
    std::string stored = ReadJson(std::string("matches/") + matchId + "/zones/-Zgate");
    // Only the radius comes from the editor. Team 2 and both times are the capture written
    // meanwhile, while previousTeam and the name stay as seeded.
    for (const char* part : { "\"radius\":12.5", "\"team\":2", "\"previousTeam\":2", "\"startTime\":1700000000", "\"lastUpdate\":1700000030", "\"name\":\"Gate\"" })
        EXPECT_NE(stored.find(part), std::string::npos) << part << " in " << stored;
}

TEST_F(ZoneScreensTest, ACaptureTimeThatIsNotWholeIsKeptMarkedAndNotSaved)
{
    ASSERT_TRUE(Live());
    auto* editor = OpenZone("-Zgate");
    ASSERT_NE(editor, nullptr);
    // The whole zone is kept as text, so after the refused save any change to it would be found,
    // not just one to the capture time.
    const std::string stored = ReadJson(std::string("matches/") + matchId + "/zones/-Zgate");
    auto* field = editor->captureTimeField.Get();
    {
        auto typed = app->driver.Type("captureTimeField", "12.5");
        ASSERT_TRUE(typed) << typed.message;
    }
    // Selecting all first makes the paste replace the 12.5 typed before. Typing and pasting are
    // both tried because either could alter the text on its way in.
    field->SelectAll();
    field->Paste("7.25");
    EXPECT_EQ(field->GetText(), "7.25") << "pasted as it was";
    {
        auto tapped = app->driver.Tap("saveButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    // A refused save gives nothing to wait for, so the test lets time pass in which a mistaken
    // save could have closed the editor.
    Seconds(0.3);
    EXPECT_EQ(Top(), editor) << "nothing is saved";
    EXPECT_TRUE(field->IsMarkedInvalid());
    // The radius is valid, so only the field that blocks the save may carry the mark.
    EXPECT_FALSE(editor->radiusField->IsMarkedInvalid());
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/zones/-Zgate"), stored);

    {
        auto typed = app->driver.Type("captureTimeField", "12");
        ASSERT_TRUE(typed) << typed.message;
    }
    // Checked before the next save, so it is the edit itself that clears the mark.
    EXPECT_FALSE(field->IsMarkedInvalid()) << "editing clears the mark";
    {
        auto tapped = app->driver.Tap("saveButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    ASSERT_TRUE(RunUntil([&] { return TopAs<ZoneDetailController>() == nullptr; }, "the editor pops after saving"));
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/zones/-Zgate/captureTime"), "12");
}

TEST_F(ZoneScreensTest, AFailedSettingsSaveLeavesTheSharedMatchAsStored)
{
    ASSERT_TRUE(Live());
    // A match id the tree refuses as a key makes the write fail.
    auto* settings = Push<MatchSettingsController>("Layers/MatchSettingsPanel", { "MatchID", std::string("bad.id"), "Match", LiveMatch() });
    // Only the MatchID argument is bad; the match object passed along is still the shared one, so
    // a value set on it before the write succeeds would stay there.
    ASSERT_NE(settings, nullptr);
    settings->matchLives->SetText("5");
    settings->healingTime->SetText("8");
    settings->OnClickSave();
    ASSERT_TRUE(WaitForPopup(MatchSettingsController::saveFailedTitle));
    // The store was seeded with 3 lives and no healTime, hence 3 and 0. The 5 and 8 typed into the
    // form must not reach the shared match when the write fails.
    EXPECT_EQ(LiveMatch()->startingLives, 3) << "the lobby would start with these lives";
    EXPECT_EQ(LiveMatch()->healTime, 0);
}

TEST(NumberTextTest, WholeNumbersAndCoordinates)
{
    // Blanks around the number are accepted. A text that is no whole number gives an empty result,
    // which differs from a parsed 0.
    EXPECT_EQ(ZELK::NumberText::ParseInteger(" 30 "), 30);
    EXPECT_FALSE(ZELK::NumberText::ParseInteger("12.5")) << "a capture time of 12.5 blocks the save";
    // Larger than 2147483647, the greatest 32-bit int, so it is refused and not wrapped into
    // another number.
    EXPECT_FALSE(ZELK::NumberText::ParseInteger("3000000000"));
    EXPECT_EQ(ZELK::NumberText::ParseFloat("12.5"), 12.5f);
    EXPECT_FALSE(ZELK::NumberText::ParseFloat("north"));
    // Written as text and read back, a coordinate must give the very same float, so saving a zone
    // again and again does not make it drift.
    EXPECT_EQ(ZELK::NumberText::ParseFloat(ZELK::NumberText::Float(121.03456f)), 121.03456f);
}

}
