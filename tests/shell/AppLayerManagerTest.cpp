// The application's stack over the pool: roots, fades, hides, replace and reset,
// the single-instance rule and the back key.
#include "ShellTestSupport.h"

#include "platform/core/Application.h"
#include "shell/PopupOverlayController.h"

using namespace ShellTesting;
using ZELK::LayerController;

namespace {

// Each name is both the layout path under the test's folder, without its extension, and the key
// that tests pass to the stack. Layers/PopupOverlay is the shipped popup that ShellTest links in;
// the back key test needs it for the exit prompt.
const char* testSets = R"([ { "name": "Test", "layers": [
    { "name": "Layers/S1" }, { "name": "Layers/S2" }, { "name": "Layers/S3" }, { "name": "Layers/Home" },
    { "name": "Layers/N1" }, { "name": "Layers/N2" }, { "name": "Layers/O1" }, { "name": "Layers/P1" },
    { "name": "Layers/PopupOverlay", "count": 2 } ] } ])";

class AppLayerManagerTest : public ShellTest {
protected:
    AppLayerManagerTest()
    {
        // These four are fading screens, so a covered, popped or replaced one goes through the 0.5
        // second animationTime that MakeStack sets.
        for (const char* name : { "S1", "S2", "S3", "Home" })
            Write(std::string("Layers/") + name, LayerLayout(name, "TestScreen"));
        // N1 and N2 share the navigation bar base but not the class, which lets a test tell a rule
        // about the same class from one about navigation bar screens in general.
        Write("Layers/N1", LayerLayout("N1", "TestNavbarScreen"));
        Write("Layers/N2", LayerLayout("N2", "OtherNavbarScreen"));
        Write("Layers/O1", OverlayLayout("O1"));
        Write("Layers/P1", LayerLayout("P1", "TestLayer"));
        // The layouts above have to be on disk before this call, because it loads the set that
        // names them.
        MakeStack(testSets, { "Test" });
        Journal().clear();
    }

    // Returns whatever is on top after the push, so a refused push gives back the layer that was
    // there before.
    LayerController* Push(const std::string& path, const ZELK::LayerArguments& args = {})
    {
        stack->PushLayer(path, args);
        return stack->GetCurrentLayer();
    }
    // Pushes and lets the fade finish.
    LayerController* Settled(const std::string& path)
    {
        auto* layer = Push(path);
        // 0.6 seconds is just past the 0.5 second fade, so the layer is fully opaque and the one
        // below it already hidden when this returns.
        Seconds(0.6);
        return layer;
    }
    Platform::ViewObject* ContentRoot() const { return root->Find("contentTransform"); }
    Platform::ViewObject* OverlayRoot() const { return root->Find("overlayTransform"); }
};

TEST_F(AppLayerManagerTest, AnOverlayIsDrawnAboveAShownScreenAndItsPopUncoversIt)
{
    auto* screen = Settled("Layers/S1");
    EXPECT_FALSE(OverlayRoot()->ActiveSelf()) << "the overlay root starts hidden";
    // The journal is compared as a whole list, so the S1.start entry from the setup has to go
    // first.
    Journal().clear();
    auto* overlay = Push("Layers/O1");
    EXPECT_TRUE(OverlayRoot()->ActiveSelf());
    EXPECT_EQ(overlay->Owner().Parent(), OverlayRoot());
    // One second is twice the fade time. A hide of the covered screen put off to the end of a fade
    // would have happened by now.
    Seconds(1);
    EXPECT_TRUE(Shown(screen)) << "a screen covered only by an overlay stays shown";
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S1.suspend", "O1.start" }));

    Journal().clear();
    // The popped layer is the return value, and the bag given to the pop reaches the uncovered
    // screen through its resume call, which the last check of this test reads.
    EXPECT_EQ(stack->PopLayer({ "Update", true }), overlay);
    // No frame runs between the pop and this check, so the 0.3 second closing clip from
    // OverlayLayout plays no part in a direct pop.
    EXPECT_FALSE(Shown(overlay)) << "an overlay is hidden at once";
    EXPECT_FALSE(OverlayRoot()->ActiveSelf());
    EXPECT_TRUE(Shown(screen));
    EXPECT_EQ(Journal(), (std::vector<std::string> { "O1.end", "S1.resume" }));
    EXPECT_TRUE(As<TestScreen>(screen)->recording.lastResume->Contains("Update"));
}

TEST_F(AppLayerManagerTest, ANavigationBarScreenIsNotPushedOverOneOfItsOwnClass)
{
    auto* first = Settled("Layers/N1");
    Journal().clear();
    stack->PushLayer("Layers/N1", { "ShowNavbar", true });
    // A refused replace returns null because nothing was replaced, and N1 must not get an end call
    // on the way. The empty journal below covers both the push and the replace.
    EXPECT_EQ(stack->ReplaceLayer("Layers/N1", {}), nullptr);
    EXPECT_EQ(stack->LayerCount(), 1u);
    EXPECT_EQ(stack->GetCurrentLayer(), first);
    EXPECT_TRUE(Journal().empty()) << "silently refused";
    EXPECT_FALSE(log.ContainsPrefix(Platform::LogLevel::Error, ""));

    stack->PushLayer("Layers/N2", {});
    EXPECT_EQ(stack->LayerCount(), 2u) << "another navigation-bar class is pushed";
}

TEST_F(AppLayerManagerTest, ReplacingAFadingScreenKeepsItShownWhileTheNewOneFadesIn)
{
    auto* old = As<TestScreen>(Settled("Layers/S1"));
    Journal().clear();
    EXPECT_EQ(stack->ReplaceLayer("Layers/S2", {}), old);
    auto* incoming = As<TestScreen>(stack->GetCurrentLayer());
    ASSERT_NE(incoming, nullptr);
    // The old screen ends before the new one starts, and it gets no suspend call since it does not
    // stay on the stack.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S1.end", "S2.start" }));
    EXPECT_FLOAT_EQ(Opacity(incoming), 0) << "the fade starts from the beginning at once";

    // Half of the 0.5 second fade, so the expected opacity is 0.25 / 0.5 = 0.5. The tolerance of
    // 0.05 allows for 25 ms of frame rounding either way.
    Seconds(0.25);
    EXPECT_TRUE(Shown(old));
    EXPECT_FLOAT_EQ(Opacity(old), 1) << "the replaced screen is not faded";
    EXPECT_NEAR(Opacity(incoming), 0.5f, 0.05f);
    // Brings the total to 0.55 seconds, just past animationTime, when the old screen may go
    // because the new one fully covers it.
    Seconds(0.3);
    EXPECT_FALSE(Shown(old)) << "hidden animationTime after the replace";
    EXPECT_FLOAT_EQ(Opacity(incoming), 1);
    EXPECT_EQ(incoming->Owner().Parent(), ContentRoot());
}

TEST_F(AppLayerManagerTest, APoppedFadingScreenFadesOutAndIsThenHidden)
{
    auto* lower = Settled("Layers/S1");
    auto* upper = As<TestScreen>(Settled("Layers/S2"));
    EXPECT_FALSE(Shown(lower)) << "a covered screen is hidden once the fade above it ends";
    // The pop swaps the roles: S1 becomes visible without a fade of its own, and S2 stays active
    // above it while its opacity runs from 1 to 0.
    stack->PopLayer({});
    EXPECT_TRUE(Shown(lower)) << "the uncovered screen is shown at once";
    Seconds(0.25);
    EXPECT_TRUE(Shown(upper));
    EXPECT_NEAR(Opacity(upper), 0.5f, 0.05f);
    Seconds(0.3);
    EXPECT_FALSE(Shown(upper));
}

TEST_F(AppLayerManagerTest, ResetOfThreeEndsTheLowerAtOnceAndKeepsTheTopForTheFade)
{
    auto* bottom = Settled("Layers/S1");
    auto* middle = Settled("Layers/S2");
    auto* top = Settled("Layers/S3");
    Journal().clear();
    stack->Reset("Layers/Home", { "ShowNavbar", true });
    // The layers under the top end first, from the upper to the lower, and then the top is
    // replaced by Home. Ending the top first would uncover S2 and S1 in turn.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S2.end", "S1.end", "S3.end", "Home.start" }))
        << "no layer is resumed";
    EXPECT_FALSE(Shown(bottom));
    EXPECT_FALSE(Shown(middle));
    // The top is still needed as the picture that Home fades in over, so it stays active until the
    // fade ends, as in a plain replace.
    EXPECT_TRUE(Shown(top));
    auto* home = As<TestScreen>(stack->GetCurrentLayer());
    ASSERT_NE(home, nullptr);
    const auto& bag = *home->recording.lastStart;
    EXPECT_EQ(bag.Get<bool>(".cancelAnimation"), false);
    EXPECT_EQ(bag.Get<bool>("ShowNavbar"), true);
    // The two entries are the caller's ShowNavbar and the .cancelAnimation key that Reset adds.
    // Home gets false there because it does fade in, while S2 below gets true because it goes at
    // once.
    EXPECT_EQ(bag.Payload().size(), 2u);
    EXPECT_EQ(As<TestScreen>(middle)->recording.lastEnd->Get<bool>(".cancelAnimation"), true);

    // At 0.3 seconds the fade is still running and the top must be visible; at 0.6 seconds it is
    // over and the top must be gone.
    Seconds(0.3);
    EXPECT_TRUE(Shown(top));
    Seconds(0.3);
    EXPECT_FALSE(Shown(top));
    EXPECT_EQ(stack->LayerCount(), 1u);
    EXPECT_FLOAT_EQ(Opacity(home), 1);
}

TEST_F(AppLayerManagerTest, PushOrReturnGoesBackToALayerAlreadyOnTheStack)
{
    Settled("Layers/S1");
    auto* middle = Settled("Layers/S2");
    auto* covered = Settled("Layers/S3");
    auto* top = Settled("Layers/Home");
    Journal().clear();
    stack->PushOrReturn("Layers/S2", { "ShowNavbar", true });
    // With S1, S2, S3 and Home stacked, S3 is taken out from under Home first. Popping Home then
    // uncovers S2 directly, so S2 gets a single resume and S3 none.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S3.end", "Home.end", "S2.resume" })) << "the layers between are not resumed";
    EXPECT_EQ(stack->GetCurrentLayer(), middle);
    // S1 and S2 remain, as layers below the target are not touched.
    EXPECT_EQ(stack->LayerCount(), 2u);
    EXPECT_TRUE(Shown(middle));
    EXPECT_FALSE(Shown(covered)) << "a layer between never shows on the way";
    Seconds(0.6);
    EXPECT_FALSE(Shown(top)) << "the top fades out as on a pop";

    Journal().clear();
    stack->PushOrReturn("Layers/S2");
    EXPECT_TRUE(Journal().empty()) << "already the top: nothing happens";
    // S3 was ended by the first PushOrReturn, so it counts as absent even though it was on the
    // stack earlier, and it gets a start instead of a resume.
    stack->PushOrReturn("Layers/S3");
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S2.suspend", "S3.start" })) << "not on the stack: pushed";
}

TEST_F(AppLayerManagerTest, ResetOfOneLayerIsAReplaceWithoutTheCancelKey)
{
    Settled("Layers/S1");
    Journal().clear();
    // The value of Restart is null on purpose: the key has to arrive in the start bag even when it
    // carries no value.
    stack->Reset("Layers/Home", { "Restart", nullptr });
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S1.end", "Home.start" }));
    const auto& bag = *As<TestScreen>(stack->GetCurrentLayer())->recording.lastStart;
    EXPECT_TRUE(bag.Contains("Restart"));
    // With three layers the bag does hold this key; with one there is nothing below the top to
    // cancel, and the caller's bag passes without the addition.
    EXPECT_FALSE(bag.Contains(".cancelAnimation"));
}

TEST_F(AppLayerManagerTest, ResetOfAnEmptyStackPushesTheInitialLayer)
{
    stack->Reset("Layers/Home", {});
    EXPECT_EQ(Journal(), (std::vector<std::string> { "Home.start" }));
}

TEST_F(AppLayerManagerTest, BackKeyShowsTheExitPromptOverOneLayerAndPopsItAtOnce)
{
    auto* screen = Settled("Layers/S1");
    // With a single layer on the stack there is nothing to go back to, so the key opens the exit
    // prompt instead of popping the screen.
    app.driver.PressBack();
    auto* popup = As<ZELK::PopupOverlayController>(stack->GetCurrentLayer());
    ASSERT_NE(popup, nullptr) << "the exit prompt is a popup";
    ASSERT_TRUE(app.driver.WaitObject("titleText", 2, Platform::Pace::Simulated)) << "the prompt opens";
    EXPECT_EQ(app.driver.ReadText("titleText"), "EXIT APPLICATION");
    EXPECT_EQ(app.driver.ReadText("descriptionText"), "Do you want to exit Quorvane?");
    EXPECT_EQ(app.driver.ReadText("primaryButton"), "CONFIRM");
    EXPECT_EQ(app.driver.ReadText("secondaryButton"), "CANCEL");
    // The driver finds no part that is hidden, so a null result stands for a field that is not
    // shown.
    EXPECT_EQ(app.driver.Find("inputField"), nullptr) << "no text field";

    app.driver.PressBack();
    EXPECT_FALSE(Shown(popup)) << "popped without its closing animation";
    EXPECT_EQ(stack->GetCurrentLayer(), screen);
    // The third press opens the prompt again and the fourth pops it before any time has passed, so
    // a prompt that is still opening can be dismissed too. None of the presses may ask the
    // application to quit.
    app.driver.PressBack();
    app.driver.PressBack();
    EXPECT_EQ(stack->GetCurrentLayer(), screen);
    EXPECT_FALSE(Platform::Application::QuitRequested());
}

TEST_F(AppLayerManagerTest, ANonFadingLayerHidesTheOneItCoversAtOnce)
{
    auto* screen = Settled("Layers/S1");
    // P1 is a plain TestLayer without a fade, and Push is used instead of Settled so that the
    // check below runs with no time passed.
    Push("Layers/P1");
    EXPECT_FALSE(Shown(screen));
}

TEST_F(AppLayerManagerTest, APushedPoolInstanceIsDrawnAboveTheLayerItCovers)
{
    Settled("Layers/S2");
    Settled("Layers/S1");
    // Reset ends S2, the lower layer, and then asks for S2 again in place of S1. S2 entered the
    // content root before S1, so it has to move behind S1 in the child order to be drawn above it.
    stack->Reset("Layers/S2", {});
    Seconds(1);
    auto* s2 = stack->GetCurrentLayer();
    EXPECT_EQ(ContentRoot()->Child(ContentRoot()->ChildCount() - 1), &s2->Owner());
}

// A fade or delayed hide that is still pending must not hide a layer the stack
// has shown again since.
TEST_F(AppLayerManagerTest, PendingHidesDoNotHideALayerInUseAgain)
{
    struct Case {
        // Returns the layer that must end up on top, shown and opaque after all pending hides have
        // had time to run.
        const char* what;
        std::function<LayerController*()> run;
    };
    Case cases[] = {
        { "popped before the fade above it ended",
            [this] {
                // S1 is due to be hidden 0.5 seconds after the push of S2. The pop at 0.1 seconds
                // makes S1 the top again, so that hide must no longer take effect.
                auto* lower = Settled("Layers/S1");
                Push("Layers/S2");
                Seconds(0.1);
                stack->PopLayer({});
                return lower;
            } },
        { "handed out again during its delayed hide",
            [this] {
                // The first replace plans to hide S1 at 0.5 seconds, and at 0.1 seconds the second
                // replace starts S1 again. The old hide would strike in the middle of the new use.
                Settled("Layers/S1");
                stack->ReplaceLayer("Layers/S2", {});
                Seconds(0.1);
                stack->ReplaceLayer("Layers/S1", {});
                return stack->GetCurrentLayer();
            } },
        { "handed out again during its fade-out",
            [this] {
                // The pop starts a fade-out that ends in hiding S2. The push 0.1 seconds later has
                // to stop it, or S2 would vanish while it is the top layer.
                Settled("Layers/S1");
                Settled("Layers/S2");
                stack->PopLayer({});
                Seconds(0.1);
                return Push("Layers/S2");
            } },
    };
    for (const auto& testCase : cases) {
        // Empties the stack and waits out the fades of the previous case, so that the cases do not
        // affect each other.
        stack->ClearLayers();
        Seconds(1);
        LayerController* layer = testCase.run();
        // Three times the fade time, enough for a hide left over from the earlier use to show
        // itself. The opacity check that follows also catches a fade that was stopped halfway.
        Seconds(1.5);
        EXPECT_EQ(stack->GetCurrentLayer(), layer) << testCase.what;
        EXPECT_TRUE(Shown(layer)) << testCase.what;
        EXPECT_FLOAT_EQ(Opacity(As<ZELK::FadeLayerController>(layer)), 1) << testCase.what;
    }
}

TEST_F(AppLayerManagerTest, ALayerDestroyedWithItsSetEndsAndLeavesTheStack)
{
    Settled("Layers/S1");
    Journal().clear();
    bool destroyed = false;
    // The set is not assumed to be gone when the call returns. The callback writes to a local
    // variable, so the test runs frames until it has been called.
    pool->DestroySet("Test", [&] { destroyed = true; });
    ASSERT_TRUE(RunUntil([&] { return destroyed; }, "the set is destroyed"));
    // The end call comes from the destruction itself, as no one popped the layer. The stack must
    // also drop its entry, or the pop below would return a destroyed layer.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "S1.end" }));
    EXPECT_EQ(stack->LayerCount(), 0u);
    EXPECT_EQ(stack->PopLayer({}), nullptr);
}

TEST_F(AppLayerManagerTest, MissingTemplatesChangeNothing)
{
    auto* screen = Settled("Layers/S1");
    Journal().clear();
    stack->PushLayer("Layers/Nope", {});
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "Layer Layers/Nope not yet loaded! Instantiating"));
    // The new layer has to be found before the old one is ended. The null result, the unchanged
    // top and the empty journal together show that a failed replace leaves S1 running.
    EXPECT_EQ(stack->ReplaceLayer("Layers/Nope", {}), nullptr);
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "No object found in Layers/Nope!"));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "Layer Layers/Nope not found!"));
    EXPECT_EQ(stack->GetCurrentLayer(), screen);
    EXPECT_TRUE(Journal().empty());
}

}
