// The shipped start scene: its stack, pool and loader come up as the application
// starts, with a stand-in start screen.
#include "ShellTestSupport.h"

#include "platform/core/Application.h"
#include "shell/NavbarController.h"
#include "shell/PopupOverlayController.h"

using namespace ShellTesting;
using Platform::LogLevel;

namespace {

// Uses the scene as shipped instead of MakeStack, but fills the same root, stack and pool members.
class StartSceneTest : public ShellTest {
protected:
    StartSceneTest()
    {
        // Must be written before the scene is instantiated, since the scene's loader pushes this
        // layer by its path.
        Write("Layers/SplashPanel", LayerLayout("SplashPanel", "TestScreen"));
        // A value other than the 120 expected below, so the test can tell that starting the scene
        // changed it.
        Platform::Application::SetTargetFrameRate(30);
        const Platform::ViewObject* prototype = cache->Load("Scenes/Start");
        EXPECT_NE(prototype, nullptr) << "the start scene loads";
        // A scene that fails to load leaves the three pointers null, and the ASSERT at the top of
        // each test then stops it.
        if (prototype) {
            root = app.scene.Instantiate(*prototype);
            root->SetActive(true);
            stack = root->GetComponent<ZELK::AppLayerManager>();
            pool = root->GetComponent<ZELK::LayerPoolManager>();
        }
    }
};

TEST_F(StartSceneTest, TheStackPreparesItsRootsAndTheLoaderPushesTheStartScreen)
{
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(Platform::Application::TargetFrameRate(), 120);
    EXPECT_FALSE(root->Find("overlayTransform")->ActiveSelf());
    EXPECT_EQ(stack->PoolManager(), pool);
    ASSERT_NE(stack->Navigator(), nullptr);
    // The loader needs frames to push its layer, so the stack is checked for it after these two.
    Frames(2);
    ASSERT_EQ(stack->LayerCount(), 1u);
    EXPECT_EQ(Journal(), (std::vector<std::string> { "SplashPanel.start" }));
    EXPECT_EQ(stack->GetCurrentLayer()->Owner().Parent(), root->Find("contentTransform"));
    EXPECT_EQ(Platform::Application::ScreenSleepTimeout(), Platform::SleepTimeout::NeverSleep);
    EXPECT_FALSE(stack->Navigator()->IsBarShown()) << "the start screen has no navigation bar";
    // An empty prefix matches any text, so this rules out every line logged as an error.
    EXPECT_FALSE(log.ContainsPrefix(LogLevel::Error, ""));
}

TEST_F(StartSceneTest, PersistentHoldsEnoughPopupsForAnErrorAboveAQuestion)
{
    ASSERT_NE(pool, nullptr);
    bool loaded = false;
    pool->LoadSet("Persistent", [&] { loaded = true; });
    ASSERT_TRUE(RunUntil([&] { return loaded; }, "Persistent loads"));
    // An error shown while a question is open needs a second instance, as the first is in use.
    EXPECT_GE(pool->Instances("Layers/PopupOverlay").size(), 2u);
    Seconds(0.6);
    app.driver.PressBack();
    EXPECT_NE(As<ZELK::PopupOverlayController>(stack->GetCurrentLayer()), nullptr) << "the exit prompt";
    EXPECT_FALSE(log.ContainsPrefix(LogLevel::Error, "Layer Layers/PopupOverlay not yet loaded")) << "it came from the pool";
}

}
