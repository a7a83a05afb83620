// The start screen: the road to the sign-in screen, the restart after a sign-out
// that skips the backend's initialisation, restored sessions, and an exit prompt
// opened while it waits.
#include "ScreenTestSupport.h"

#include "screens/account/LoginController.h"
#include "screens/account/MapController.h"
#include "screens/account/ProfileController.h"
#include "screens/account/SplashController.h"
#include "screens/matches/MatchesController.h"

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::LoginController;
using ZELK::SplashController;
using ZELK::Schema::UserType;

namespace {

// Starts or restarts the app and checks which screen takes the place of the start screen, and
// after how much frame time. A test prepares its account or session first, lets the start screen
// run, then looks at the top layer, the layer count and the log. A layer count of one is the usual
// proof that the start screen was replaced and not merely covered.
class SplashControllerTest : public ScreenTest {
protected:
    // Frame time until the condition holds, in seconds.
    double SecondsUntil(const std::function<bool()>& condition, const std::string& what)
    {
        // The comma expression counts one frame for each failed poll and then yields false, so the
        // wait goes on. A condition that fails 90 times gives 90 / 60 = 1.5 seconds, whatever the
        // speed of the machine.
        int frames = 0;
        EXPECT_TRUE(RunUntil([&] { return condition() || (++frames, false); }, what));
        return frames / 60.0;
    }
};

TEST_F(SplashControllerTest, WithoutASessionTheSignInScreenFollowsTheInitialisation)
{
    Start();
    Frames(2);
    ASSERT_NE(TopAs<SplashController>(), nullptr);
    double seconds = SecondsUntil([] { return TopAs<LoginController>() != nullptr; }, "the sign-in screen");
    EXPECT_GE(seconds, 2.0) << "one second before the backend starts, then delayTime";
    EXPECT_EQ(log.Count(LogLevel::Info, "Initializing Firebase..."), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Not signed in, unable to reload user."));
    EXPECT_TRUE(ZELK::LayerPoolManager::Instance()->IsLoaded("Persistent"));
    EXPECT_EQ(Stack()->LayerCount(), 1u);
}

TEST_F(SplashControllerTest, ARestartSkipsTheInitialisationAndGoesStraightToSignIn)
{
    Start();
    ASSERT_NE(WaitForTop<LoginController>("the first sign-in screen"), nullptr);
    // The first start has already logged the initialisation, so the absence checks below would
    // fail without this.
    log.Clear();
    Stack()->Reset("Layers/SplashPanel", { "Restart", nullptr });
    ASSERT_NE(TopAs<SplashController>(), nullptr);
    double seconds = SecondsUntil([] { return TopAs<LoginController>() != nullptr; }, "the sign-in screen again");
    // The two bounds tell the roads apart: the delay alone takes about one second, while the extra
    // second before the backend starts would bring it to two. The lower bound of 0.95 is 57
    // frames, which leaves a little room below the full 60.
    EXPECT_LT(seconds, 1.5) << "only delayTime";
    EXPECT_GE(seconds, 0.95);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "Initializing Firebase..."));
    EXPECT_FALSE(log.ContainsPrefix(LogLevel::Info, "Loading set"));
}

TEST_F(SplashControllerTest, OnlyTheFirstReportCounts)
{
    Start();
    // Waiting for the log line and not for the next screen leaves the start screen on top when the
    // two events are raised.
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "Not signed in, unable to reload user."); }, "the first report"));
    // Later reports while the screen waits to be replaced reach none of its handlers.
    ZELK::FirebaseAuthHandler::onNotSignedIn.Raise();
    ZELK::FirebaseAuthHandler::onSignedIn.Raise();
    auto* login = WaitForTop<LoginController>("the sign-in screen");
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(app->driver.Type("emailField", "admin@field.org"));
    // Longer than the delay before a replacement, so a second one set off by the extra reports
    // would have happened by now.
    Seconds(2);
    EXPECT_EQ(Top(), login);
    EXPECT_EQ(Stack()->LayerCount(), 1u);
    EXPECT_EQ(login->emailField->GetText(), "admin@field.org") << "the sign-in screen was not started a second time";
}

TEST_F(SplashControllerTest, ARestoredPlayerSessionEndsSignedOutOnTheSignInScreen)
{
    CreateAccount("player@field.org", "correct-horse", UserType::User);
    // The session has to be in place before Start, since the start screen acts on what it finds
    // there.
    RestoreSession("player@field.org", "correct-horse");
    Start();
    ASSERT_NE(WaitForTop<LoginController>("the sign-in screen"), nullptr);
    EXPECT_FALSE(SignedIn());
    EXPECT_EQ(Stack()->LayerCount(), 1u) << "no popup on this road";
    EXPECT_FALSE(ZELK::LayerPoolManager::Instance()->IsLoaded("Main"));
}

TEST_F(SplashControllerTest, ARestoredAdministratorSessionOpensTheMatchList)
{
    ASSERT_NE(StartAsAdministrator(), nullptr);
    EXPECT_TRUE(SignedIn());
    auto* database = ZELK::FirebaseDatabaseHandler::Instance();
    // Reading through an empty optional is undefined, so its value is asserted before the name is
    // used.
    ASSERT_TRUE(database->currentUser().has_value());
    EXPECT_EQ(database->currentUser()->name, "Field Admin");
    EXPECT_EQ(Stack()->LayerCount(), 1u);
}

TEST_F(SplashControllerTest, TheExitPromptOverTheRestartIsNotReplacedAndSignInFollowsIt)
{
    ASSERT_NE(StartAsAdministrator(), nullptr);
    ASSERT_TRUE(app->driver.Tap("profile"));
    ASSERT_NE(WaitForTop<ZELK::ProfileController>("the profile screen"), nullptr);
    ASSERT_TRUE(app->driver.Tap("navOptionMapPanel"));
    ASSERT_NE(WaitForTop<ZELK::MapController>("the map screen, under the bar"), nullptr);
    ASSERT_TRUE(app->driver.Tap("toggleSidebar"));
    // Gives the sidebar time to open before the button on it is tapped.
    Seconds(0.6);
    ASSERT_TRUE(app->driver.Tap("signOut"));
    ASSERT_TRUE(RunUntil([] { return TopAs<SplashController>() != nullptr; }, "the start screen after the sign-out"));
    // Kept to compare addresses only; it is not dereferenced, as the screen is replaced further
    // down.
    auto* splash = TopAs<SplashController>();

    // Back is pressed during the start screen's delay, so the replacement falls due while the
    // prompt is on top. Replacing whatever is on top at that moment would take the prompt away and
    // leave the start screen beneath it.
    app->driver.PressBack();
    ASSERT_TRUE(WaitForPopup("EXIT APPLICATION"));
    Seconds(2);
    EXPECT_TRUE(Popup() != nullptr) << "the prompt stays until it is answered";
    EXPECT_EQ(Stack()->Layers().front(), splash);
    ASSERT_TRUE(app->driver.Tap("secondaryButton"));
    auto* login = WaitForTop<LoginController>("the sign-in screen once the prompt is closed");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(Stack()->LayerCount(), 1u) << "the start screen was replaced";

    // Back on the sign-in screen asks whether to exit; nothing uncovers the start screen.
    app->driver.PressBack();
    ASSERT_TRUE(WaitForPopup("EXIT APPLICATION"));
    // The bottom layer is compared because the prompt is now the top one.
    EXPECT_EQ(Stack()->Layers().front(), login);
}

}
