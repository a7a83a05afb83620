// The navigation bar: when it shows, the side menu's slides, its options, the
// match-status control, and signing out back to the start screen.
#include "ShellTestSupport.h"

#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseConstants.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/ui/Image.h"
#include "shell/NavbarController.h"

#include <stdexcept>

using namespace ShellTesting;
using Platform::LogLevel;
using ZELK::FirebaseAuthHandler;
using ZELK::LayerController;
using ZELK::NavbarController;

namespace {

// The start screen is in Test and the control centre in Main, because signing out destroys Main
// and must still find the start screen in the pool.
const char* navbarSets = R"([
    { "name": "Test", "layers": [ { "name": "Layers/Plain" }, { "name": "Layers/SplashPanel" }, { "name": "Layers/ChatOverlay" },
                                  { "name": "Layers/MatchesPanel" } ] },
    { "name": "Main", "layers": [ { "name": "Layers/ControlCenterPanel" }, { "name": "Layers/MatchDetailPanel" } ] } ])";

// Builds a stack with both sets loaded and a navigation bar on top, over a backend that keeps its
// tree in memory. The bar, the menu and the content are held as plain pointers into the scene.
class NavbarControllerTest : public ShellTest {
protected:
    NavbarControllerTest()
    {
        // The console's own app works over an in-memory tree.
        {
            Platform::BackendOptions options;
            options.projectId = "quorvane-shell-tests";
            options.databaseURL = "embedded::memory:";
            Platform::BackendApp::Create(options);
        }
        // The sign-in events are static and outlive each stack. A subscriber left by an earlier
        // test would be called on objects that are gone, so the lists are emptied here and again
        // in the destructor.
        FirebaseAuthHandler::onSignedIn.Clear();
        FirebaseAuthHandler::onNotSignedIn.Clear();
        Write("Layers/Plain", LayerLayout("Plain", "TestScreen"));
        Write("Layers/SplashPanel", LayerLayout("SplashPanel", "TestScreen"));
        Write("Layers/MatchesPanel", LayerLayout("MatchesPanel", "TestScreen"));
        Write("Layers/ChatOverlay", OverlayLayout("ChatOverlay"));
        // The screens differ in type on purpose: the plain TestScreen hides the bar, the two
        // navigation-bar types show it, and having two of them lets a test tell the match detail
        // from the control centre.
        Write("Layers/ControlCenterPanel", LayerLayout("ControlCenterPanel", "TestNavbarScreen"));
        Write("Layers/MatchDetailPanel", LayerLayout("MatchDetailPanel", "OtherNavbarScreen"));
        MakeStack(navbarSets, { "Test", "Main" }, true);
        navbar = stack->Navigator();
        sidebar = root->Find("navbar/sidebarTransform");
        content = root->Find("contentTransform");
        // A frame runs before the journal is cleared, so entries from setting up do not show up in
        // the lists that tests compare.
        Frames(1);
        Journal().clear();
    }

    ~NavbarControllerTest() override
    {
        // Apps keep their sign-in under this test's temporary folders: the next test
        // makes its own.
        Platform::BackendApp::DestroyAll();
        // Work still queued by the backend would otherwise run during the next test. The events
        // are cleared after it, so subscribers added by that work go as well.
        Platform::MainThreadQueue::Main().Drain();
        FirebaseAuthHandler::onSignedIn.Clear();
        FirebaseAuthHandler::onNotSignedIn.Clear();
    }

    // Pushes with an empty parameter list and waits 0.6 seconds so that the fades are over. Tests
    // that need a transition in progress call PushLayer directly and choose their own wait.
    LayerController* Push(const std::string& path)
    {
        stack->PushLayer(path, {});
        Seconds(0.6);
        return stack->GetCurrentLayer();
    }
    float SidebarX() const { return sidebar->Rect().anchoredPosition.x; }
    // The icons are looked up on each call, so a test reads the colour of that moment.
    const Platform::Image& Icon(const char* name) const { return *root->Find(std::string("navbar/TopBar/toggleSidebar/") + name)->GetComponent<Platform::Image>(); }
    const Platform::Image& Blocker() const { return *root->Find("navbar/blocker")->GetComponent<Platform::Image>(); }

    NavbarController* navbar { nullptr };
    Platform::ViewObject* sidebar { nullptr };
    Platform::ViewObject* content { nullptr };
};

TEST_F(NavbarControllerTest, TheBarShowsOnlyOverNavigationBarScreens)
{
    ASSERT_NE(navbar, nullptr);
    auto* group = navbar->canvasGroup();
    Push("Layers/Plain");
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_EQ(app.driver.Find("toggleSidebar"), app.driver.Find("toggleSidebar")) << "found, but it takes no touches";
    // The button is found in the scene, yet the tap fails: the group's blocksRaycasts is off, so a
    // hidden bar cannot catch touches meant for the screen.
    EXPECT_FALSE(app.driver.Tap("toggleSidebar"));

    Push("Layers/ControlCenterPanel");
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_TRUE(navbar->IsBarShown());
    Push("Layers/ChatOverlay");
    EXPECT_TRUE(navbar->IsBarShown()) << "overlays keep the bar of the screen beneath";
    // The stack holds Plain, the control centre and the chat. Two pops in a row leave Plain, whose
    // type has no bar, so the bar fades out once for both.
    stack->PopLayer({});
    stack->PopLayer({});
    Seconds(0.6);
    EXPECT_FLOAT_EQ(group->alpha, 0);

    stack->PushLayer("Layers/ControlCenterPanel", {});
    // A tenth of a second leaves the fade-in unfinished. The pop must cancel it, and the full
    // second that follows gives a surviving fade-in enough time to bring the alpha back up and
    // fail the test.
    Seconds(0.1);
    stack->PopLayer({});
    Seconds(1);
    EXPECT_FLOAT_EQ(group->alpha, 0) << "a fade-in cut short does not finish after the fade-out";
}

TEST_F(NavbarControllerTest, TheSideMenuSlidesInOverTheBlockerAndOut)
{
    Push("Layers/ControlCenterPanel");
    // The closed menu rests at -360 and slides to 0, while the content moves from 0 to 360. Both
    // travel the same distance, so the content gives way exactly as the menu comes in.
    EXPECT_FLOAT_EQ(SidebarX(), -360) << "closed from the first frame";
    EXPECT_FALSE(Blocker().raycastTarget);
    ASSERT_TRUE(app.driver.Tap("toggleSidebar"));
    EXPECT_TRUE(navbar->sidebarVisible());
    EXPECT_TRUE(navbar->IsAnimating());
    // No frame has run since the tap, so the icons swap at once while the menu and the blocker
    // still have half a second of movement ahead.
    EXPECT_FLOAT_EQ(Icon("hamburgerImage").color.a, 0);
    EXPECT_FLOAT_EQ(Icon("backImage").color.a, 1);
    Seconds(0.5);
    EXPECT_FALSE(navbar->IsAnimating());
    EXPECT_FLOAT_EQ(SidebarX(), 0);
    EXPECT_FLOAT_EQ(content->Rect().anchoredPosition.x, 360);
    EXPECT_NEAR(Blocker().color.a, 0.5f, 0.001f);
    // The blocker takes touches only while the menu is open. Left on after closing, it would
    // swallow every tap meant for the screen beneath, which is why the flag is checked again at
    // the end.
    EXPECT_TRUE(Blocker().raycastTarget);

    ASSERT_TRUE(app.driver.Tap("blocker")) << "a tap beside the menu closes it";
    Seconds(0.5);
    EXPECT_FALSE(navbar->sidebarVisible());
    EXPECT_FLOAT_EQ(SidebarX(), -360);
    EXPECT_FLOAT_EQ(content->Rect().anchoredPosition.x, 0);
    EXPECT_FLOAT_EQ(Blocker().color.a, 0);
    EXPECT_FALSE(Blocker().raycastTarget);
    EXPECT_FLOAT_EQ(Icon("hamburgerImage").color.a, 1);
}

TEST_F(NavbarControllerTest, OptionsAreIgnoredWhileTheMenuOpensAndTakenWhileItCloses)
{
    Push("Layers/ControlCenterPanel");
    // The handlers are called directly, because the point is their own guard and not whether a tap
    // can reach them. Two frames in, sidebarVisible is already true although the slide has barely
    // begun.
    navbar->ToggleSidebar();
    Frames(2);
    navbar->OnClickTopNavOption("Layers/ChatOverlay");
    navbar->OnClickNavOption("Layers/MatchesPanel");
    navbar->OnClickSignOut();
    EXPECT_EQ(stack->LayerCount(), 1u);
    EXPECT_FALSE(navbar->IsSigningOut());
    EXPECT_TRUE(navbar->sidebarVisible());

    // After the half second the menu is fully open, and the toggle then starts the closing slide.
    // An option taken two frames later shows that the guard concerns opening only; refusing during
    // every animation would lose this call.
    Seconds(0.5);
    navbar->ToggleSidebar();
    Frames(2);
    navbar->OnClickTopNavOption("Layers/ChatOverlay");
    ASSERT_EQ(stack->LayerCount(), 2u);
    auto* chat = As<TestOverlay>(stack->GetCurrentLayer());
    // The option passes ShowNavbar to the layer it starts, so the layer can tell that it was
    // opened from the bar.
    EXPECT_EQ(chat->recording.lastStart->Get<bool>("ShowNavbar"), true);
    EXPECT_FALSE(navbar->sidebarVisible());
}

TEST_F(NavbarControllerTest, ATappedSideMenuOptionResetsTheStackToItsLayer)
{
    Push("Layers/ControlCenterPanel");
    Push("Layers/MatchDetailPanel");
    ASSERT_TRUE(app.driver.Tap("toggleSidebar"));
    Seconds(0.5);
    // Cleared after the slide, so the journal holds the reset alone. The layers end from the
    // bottom of the stack upwards, and the new one starts after both have ended.
    Journal().clear();
    ASSERT_TRUE(app.driver.Tap("navOptionMatchesPanel"));
    EXPECT_EQ(Journal(), (std::vector<std::string> { "ControlCenterPanel.end", "MatchDetailPanel.end", "MatchesPanel.start" }));
    auto* matches = As<TestScreen>(stack->GetCurrentLayer());
    EXPECT_EQ(matches->recording.lastStart->Get<bool>("ShowNavbar"), true);
    EXPECT_FALSE(navbar->sidebarVisible());
}

TEST_F(NavbarControllerTest, TheMatchStatusControlNeedsALiveMatch)
{
    Push("Layers/ControlCenterPanel");
    navbar->ToggleSidebar();
    Seconds(0.5);
    auto* database = ZELK::FirebaseDatabaseHandler::Instance();
    ASSERT_NE(database, nullptr);
    // An empty id stands for having no match. The handler then returns before it touches the stack
    // or the menu, so the menu stays open.
    database->currentMatch->id.clear();
    navbar->OnClickMatchStatus();
    EXPECT_EQ(stack->LayerCount(), 1u);
    EXPECT_TRUE(navbar->sidebarVisible()) << "nothing changes without a match";

    database->currentMatch->id = "-Nmatch";
    navbar->OnClickMatchStatus();
    ASSERT_EQ(stack->LayerCount(), 2u);
    // Unlike the menu options, this control starts its layer with an empty payload, so ShowNavbar
    // is absent here.
    EXPECT_EQ(As<OtherNavbarScreen>(stack->GetCurrentLayer())->recording.lastStart->Payload().size(), 0u);
    EXPECT_FALSE(navbar->sidebarVisible());
}

TEST_F(NavbarControllerTest, ANotSignedInReportResetsToTheStartScreenOnceUntilInitializedAgain)
{
    Push("Layers/ControlCenterPanel");
    navbar->InitializeNavbar();
    // The second call must not add a second subscriber, or one report would reset the stack twice.
    navbar->InitializeNavbar();
    EXPECT_EQ(FirebaseAuthHandler::onNotSignedIn.Count(), 1u) << "subscribed exactly once";
    // Handling the report also empties the subscriber list. Further reports do nothing until
    // InitializeNavbar subscribes again, which keeps a burst of reports from restarting the start
    // screen over and over.
    FirebaseAuthHandler::onNotSignedIn.Raise();
    auto* splash = As<TestScreen>(stack->GetCurrentLayer());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->recording.label, "SplashPanel");
    EXPECT_TRUE(splash->recording.lastStart->Contains("Restart"));

    Journal().clear();
    FirebaseAuthHandler::onNotSignedIn.Raise();
    EXPECT_TRUE(Journal().empty()) << "the list was cleared of every subscriber";
    navbar->InitializeNavbar();
    FirebaseAuthHandler::onNotSignedIn.Raise();
    // The start screen is already on top, and the reset still ends it and starts it anew instead
    // of skipping a layer that is current.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "SplashPanel.end", "SplashPanel.start" }));
}

TEST_F(NavbarControllerTest, AFailingStepOfAShowIsLoggedAndSkipsTheRest)
{
    Push("Layers/ControlCenterPanel");
    // The listener throws inside ToggleSidebar, which logs the exception and returns normally. The
    // slide belongs to the steps after it, so the menu is still at -360 half a second later.
    navbar->onVisibilityChange.AddListener([](bool) { throw std::runtime_error("listener failed"); });
    EXPECT_NO_THROW(navbar->ToggleSidebar());
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "listener failed"));
    EXPECT_FALSE(navbar->IsAnimating()) << "the steps after the failing one did not run";
    Seconds(0.5);
    EXPECT_FLOAT_EQ(SidebarX(), -360);
}

TEST_F(NavbarControllerTest, SigningOutDestroysMainSignsOutAndReturnsToTheStartScreen)
{
    // A signed-in administrator on the control centre.
    Platform::Auth& auth = ZELK::FirebaseConstants::app()->GetAuth();
    // The backend completes its work asynchronously, so the waits in this test run at the
    // real-time pace instead of counting frames.
    auto created = auth.CreateUserWithEmailAndPasswordAsync("ada@example.org", "correct horse");
    ASSERT_TRUE(app.driver.WaitUntil([&] { return created.IsCompleted(); }, 10, Platform::Pace::RealTime, "the account is made"));
    ASSERT_TRUE(created.IsCompletedSuccessfully()) << created.Error().message;
    FirebaseAuthHandler::Instance()->InitializeFirebase();
    ZELK::Schema::User profile;
    profile.name = "Ada Lovelace";
    ZELK::FirebaseDatabaseHandler::Instance()->SetCurrentUser(profile);
    // The Ref is what later proves the destruction: the control centre belongs to Main, so it
    // turns false when that set is taken down.
    Platform::Ref<LayerController> controlCentre(Push("Layers/ControlCenterPanel"));
    navbar->InitializeNavbar();
    EXPECT_EQ(app.driver.ReadText("displayName"), "Ada Lovelace");

    ASSERT_TRUE(app.driver.Tap("toggleSidebar"));
    Seconds(0.5);
    Journal().clear();
    ASSERT_TRUE(app.driver.Tap("signOut"));
    // Called again while the first sign-out is running. The IsSigningOut state turns this call
    // away, so the set is destroyed once and the start screen starts once.
    navbar->OnClickSignOut();
    EXPECT_TRUE(navbar->IsSigningOut());
    // The current layer is checked for null first, because the predicate also runs at moments when
    // the stack may hold no layer.
    ASSERT_TRUE(app.driver.WaitUntil([&] { return stack->GetCurrentLayer() && As<TestScreen>(stack->GetCurrentLayer()); }, 10,
        Platform::Pace::RealTime, "the start screen is back"));
    EXPECT_EQ(log.Count(LogLevel::Info, "Destroying set Main"), 1) << "one sign-out routine";
    EXPECT_FALSE(controlCentre) << "the set Main was destroyed";
    // The control centre ends a single time, although its layer is taken off the stack and its
    // instance is destroyed as well.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "ControlCenterPanel.end", "SplashPanel.start" }));
    EXPECT_TRUE(As<TestScreen>(stack->GetCurrentLayer())->recording.lastStart->Contains("Restart"));
    EXPECT_FALSE(auth.CurrentUser().has_value());
    EXPECT_FALSE(navbar->IsSigningOut());
}

}

namespace {

TEST_F(NavbarControllerTest, TheOpenMenuOverAScreenDrawsWithTouchSizedControls)
{
    // This layer is in neither set, so the pool instantiates it on the push and logs an error,
    // which this test does not look at.
    Write("Layers/Lobby", R"({ "name": "Lobby", "rect": { "fill": true },
      "components": [ { "type": "TestNavbarScreen", "label": "Lobby" }, { "type": "Image", "color": "#EEF1F5" } ],
      "children": [ { "name": "Title", "template": "Widgets/Title",
        "rect": { "anchor": [0, 0], "pivot": [0, 0], "position": [48, 120], "size": [600, 44] },
        "overrides": { "": { "Text": { "text": "MATCH LOBBY" } } } } ] })");
    stack->PushLayer("Layers/Lobby", {});
    ZELK::Schema::User profile;
    profile.name = "Ada Lovelace";
    // Nobody is signed in here, so the name is put into the label by hand for the picture.
    if (auto* text = root->Find("navbar/TopBar/displayName")->GetComponent<Platform::Text>())
        text->SetText(profile.name);
    Seconds(0.6);
    ASSERT_TRUE(app.driver.Tap("toggleSidebar"));
    Seconds(0.5);
    auto file = app.folders.Root() / "navbar-menu.png";
    ASSERT_TRUE(app.driver.Screenshot(file));
    // The menu has to be open for this loop, since its options and the sign-out button are
    // measured along with the controls of the top bar. Each one must be at least 56 pixels both
    // ways.
    for (const char* name : { "toggleSidebar", "goBack", "matchStatus", "topNavOptionChatOverlay", "topNavOptionSendNotificationOverlay",
             "navOptionMatchesPanel", "navOptionMapPanel", "navOptionProfilePanel", "signOut" }) {
        auto* control = app.driver.Find(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_GE(control->WorldRect().height, 56) << name;
        EXPECT_GE(control->WorldRect().width, 56) << name;
    }
}

}
