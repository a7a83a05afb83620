// The profile screen: the display-name popup, saving, and the screen's own strip.
#include "ScreenTestSupport.h"

#include "platform/map/MapView.h"
#include "screens/account/LoginController.h"
#include "screens/account/MapController.h"
#include "screens/account/ProfileController.h"
#include "screens/matches/MatchesController.h"

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::ProfileController;

namespace {

// The fixture reaches the profile as a user does, from the match list, so the stack holds two
// layers: the list and the profile above it. The layer counts in the tests below rest on that.
class ProfileControllerTest : public ScreenTest {
protected:
    // Null when the match list or the profile does not come up; callers assert on it before going
    // on.
    ProfileController* SignInToProfile()
    {
        if (!StartAsAdministrator())
            return nullptr;
        EXPECT_TRUE(app->driver.Tap("profile"));
        return WaitForTop<ProfileController>("the profile screen");
    }
};

TEST_F(ProfileControllerTest, ThePopupOpensWithTheNameAndNeedsText)
{
    auto* profile = SignInToProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(Text("displayName"), "Field Admin");
    ASSERT_TRUE(app->driver.Tap("edit"));
    ASSERT_TRUE(WaitForPopup("ENTER DISPLAY NAME"));
    EXPECT_EQ(Text("inputField"), "Field Admin");
    auto* popup = Popup();
    EXPECT_TRUE(popup->PrimaryButton()->interactable);
    // This popup offers no cancel button, unlike the one for creating a match; it is left by
    // saving or by going back.
    EXPECT_FALSE(popup->SecondaryButton()->Owner().ActiveSelf());
    // Typing replaces the whole text, so an empty string clears the field and a single letter is
    // then enough to enable the button again.
    ASSERT_TRUE(app->driver.Type("inputField", ""));
    EXPECT_FALSE(popup->PrimaryButton()->interactable) << "cleared";
    ASSERT_TRUE(app->driver.Type("inputField", "F"));
    EXPECT_TRUE(popup->PrimaryButton()->interactable);
}

TEST_F(ProfileControllerTest, SavingClosesThePopupAndTheScreenShowsTheName)
{
    auto* profile = SignInToProfile();
    ASSERT_NE(profile, nullptr);
    // Saving an unchanged name must complete and close the popup just as a changed one does.
    for (const char* name : { "Field Admin", "Referee" }) { // the same name first
        ASSERT_TRUE(app->driver.Tap("edit"));
        ASSERT_TRUE(WaitForPopup("ENTER DISPLAY NAME"));
        ASSERT_TRUE(app->driver.Type("inputField", name));
        // Cleared in each round, or the completion line of the first save would satisfy the check
        // of the second.
        log.Clear();
        ASSERT_TRUE(app->driver.Tap("primaryButton"));
        ASSERT_TRUE(RunUntil([&] { return Top() == profile; }, std::string("the popup closes after saving ") + name));
        EXPECT_TRUE(log.Contains(LogLevel::Info, "Task completed: True"));
        EXPECT_EQ(Text("displayName"), name);
        EXPECT_EQ(Auth().CurrentUser()->displayName, name);
        // Leaves time for the popup to finish closing before the next round taps the edit button
        // beneath it.
        Seconds(0.3);
    }
}

TEST_F(ProfileControllerTest, TheAccountAndTheProfileRecordCarryOneNameThatEveryScreenShows)
{
    // The demonstration administrator: a profile name, an account without one.
    std::string id = CreateAccount("demo@field.org", "correct-horse", ZELK::Schema::UserType::Admin, "");
    WriteJson("users/" + id + "/name", "\"Demo Administrator\"");
    // Has to come before Start, so that the console finds the session when it comes up and goes to
    // the match list.
    RestoreSession("demo@field.org", "correct-horse");
    Start();
    ASSERT_NE(WaitForTop<ZELK::MatchesController>("the match list"), nullptr);
    ASSERT_TRUE(app->driver.Tap("profile"));
    auto* profile = WaitForTop<ProfileController>("the profile screen");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(Text("displayName"), "Demo Administrator") << "the name the bar shows";

    ASSERT_TRUE(app->driver.Tap("edit"));
    ASSERT_TRUE(WaitForPopup("ENTER DISPLAY NAME"));
    ASSERT_TRUE(app->driver.Type("inputField", "Referee"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == profile; }, "the popup closes after saving"));
    // One save must reach two places, the account and the record in the store. The type is read as
    // well because writing the whole record anew could drop it.
    EXPECT_EQ(Auth().CurrentUser()->displayName, "Referee");
    EXPECT_EQ(ReadJson("users/" + id + "/name"), "\"Referee\"");
    EXPECT_EQ(ReadJson("users/" + id + "/type"), "1") << "the rest of the record is kept";

    ASSERT_TRUE(app->driver.Tap("navOptionMapPanel"));
    auto* map = WaitForTop<ZELK::MapController>("the map screen");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->displayName->GetText(), "Referee");
    // Read by its full path, since the screen and the bar each have an object called displayName.
    EXPECT_EQ(app->driver.ReadText("Start/navbar/TopBar/displayName"), "Referee");
}

TEST_F(ProfileControllerTest, ASaveThatEndsAfterThePopupClosedLeavesTheStackAlone)
{
    auto* profile = SignInToProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(app->driver.Tap("edit"));
    ASSERT_TRUE(WaitForPopup("ENTER DISPLAY NAME"));
    ASSERT_TRUE(app->driver.Type("inputField", "Referee"));
    log.Clear();
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    // Goes back without waiting for the save, so the popup is closed by hand and the save's own
    // closing step finds it gone.
    app->driver.PressBack();
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "Task completed: True"); }, "the save ends"));
    // 36 frames, enough for a late and unwanted pop to show in the checks below.
    Seconds(0.6);
    EXPECT_EQ(Top(), profile) << "the profile screen stays";
    // The list and the profile. If the finished save popped a layer regardless of what was on top,
    // the profile would go and one layer would be left.
    EXPECT_EQ(Stack()->LayerCount(), 2u);
    EXPECT_EQ(Text("displayName"), "Referee") << "the label follows the saved name";
}

TEST_F(ProfileControllerTest, WithoutAnIdentityServiceTheSaveReportsAndStopsTheSpinner)
{
    auto* profile = SignInToProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(app->driver.Tap("edit"));
    ASSERT_TRUE(WaitForPopup("ENTER DISPLAY NAME"));
    // Kept now, because Popup returns whatever is on top and will soon return the error popup
    // instead.
    auto* question = Popup();
    // A handler found afresh has not been initialised and has no identity service.
    Platform::ViewObject::Destroy(&ZELK::FirebaseAuthHandler::Instance()->Owner());
    // The destruction needs a frame to take effect before Instance is asked again.
    Frames(1);
    ASSERT_EQ(ZELK::FirebaseAuthHandler::Instance()->auth(), nullptr);
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(WaitForPopup("ERROR SAVING DISPLAY NAME"));
    EXPECT_EQ(Text("descriptionText"), "Please try again.");
    EXPECT_FALSE(question->spinner()->IsShown());
    // This tap reaches the error popup on top, not the question below it, although both have a
    // button of this name.
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == question; }, "the question is on top again"));
    EXPECT_FALSE(question->IsBusy()) << "its buttons take taps";
}

TEST_F(ProfileControllerTest, TheStripFollowsShowNavbarOnlyWhenGiven)
{
    auto* profile = SignInToProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(profile->navbar->ActiveSelf()) << "opened with ShowNavbar = true";
    struct Case {
        ZELK::LayerArguments args;
        bool shown;
    };
    // The order matters: each case starts from the state the one before it left. The empty
    // arguments come once after false and once after true, to show that they keep either state.
    const Case cases[] = {
        { { "ShowNavbar", false }, false },
        { {}, false }, // without the key the strip keeps its state
        { { "ShowNavbar", true }, true },
        { {}, true },
        { { "ShowNavbar", "yes" }, true }, // not a boolean: as if absent
    };
    for (const auto& c : cases) {
        // Called directly on the screen already open, so nothing but the arguments can change the
        // strip.
        profile->OnLayerStart(ZELK::LayerParameter(c.args));
        EXPECT_EQ(profile->navbar->ActiveSelf(), c.shown);
    }
}

TEST_F(ProfileControllerTest, TheOptionsMoveBetweenProfileMapAndTheMatchList)
{
    auto* profile = SignInToProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(app->driver.Tap("navOptionMapPanel"));
    auto* map = WaitForTop<ZELK::MapController>("the map screen replaces the profile");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->map->ActiveSelf());
    EXPECT_EQ(map->displayName->GetText(), "Field Admin");
    // The map takes the profile's place; pushed on top of it, it would make three layers.
    EXPECT_EQ(Stack()->LayerCount(), 2u) << "above the match list";

    ASSERT_TRUE(app->driver.Tap("navOptionProfilePanel"));
    // The same object as before, so a screen that was replaced is kept and used again.
    ASSERT_EQ(WaitForTop<ProfileController>("the profile again"), profile);
    EXPECT_TRUE(profile->navbar->ActiveSelf()) << "replaced in with ShowNavbar = true";

    ASSERT_TRUE(app->driver.Tap("navOptionMatchesPanel"));
    ASSERT_NE(WaitForTop<ZELK::MatchesController>("the match list"), nullptr);
    EXPECT_EQ(Stack()->LayerCount(), 1u) << "the stack is reset to the list";
}

TEST_F(ProfileControllerTest, TheMapScreenOpensAtTheCentreOfTheLastMatch)
{
    WriteJson("matches/-Nlast", R"({"name":"Spring Cup","statusCode":0,"mapCenterLat":48.85,"mapCenterLong":2.35})");
    ASSERT_NE(SignInToProfile(), nullptr);
    auto* database = ZELK::FirebaseDatabaseHandler::Instance();
    database->StartService("-Nlast");
    // The live match arrives some frames after the service starts. The map is opened only then, so
    // that there is a centre to open at.
    ASSERT_TRUE(RunUntil([&] { return database->currentMatch && database->currentMatch->id == "-Nlast"; }, "the live match"));
    ASSERT_TRUE(app->driver.Tap("navOptionMapPanel"));
    auto* screen = WaitForTop<ZELK::MapController>("the map screen");
    ASSERT_NE(screen, nullptr);
    auto* view = screen->map->GetComponentInChildren<Platform::MapView>();
    ASSERT_NE(view, nullptr);
    // x is the longitude and y the latitude, the reverse of the usual spoken order: 2.35 and
    // 48.85.
    EXPECT_NEAR(view->Position().x, 2.35f, 1e-4f);
    EXPECT_NEAR(view->Position().y, 48.85f, 1e-4f);
}

TEST_F(ProfileControllerTest, SigningOutFromTheBarOverTheMapReturnsToSignIn)
{
    ASSERT_NE(SignInToProfile(), nullptr);
    ASSERT_TRUE(app->driver.Tap("navOptionMapPanel"));
    ASSERT_NE(WaitForTop<ZELK::MapController>("the map screen"), nullptr);
    EXPECT_EQ(Text("displayName"), "Field Admin");
    EXPECT_EQ(app->driver.ReadText("Start/navbar/TopBar/displayName"), "Field Admin") << "the bar shows the administrator's profile name";
    ASSERT_TRUE(app->driver.Tap("toggleSidebar"));
    // The sidebar needs these frames to open before its sign-out button is tapped.
    Seconds(0.6);
    ASSERT_TRUE(app->driver.Tap("signOut"));
    ASSERT_NE(WaitForTop<ZELK::LoginController>("the sign-in screen"), nullptr);
    EXPECT_FALSE(SignedIn());
    EXPECT_EQ(Stack()->LayerCount(), 1u);
}

}
