// Layer sets: loading over frames, the guards against loading twice, handing out
// instances, destroying sets, and the application loader on top of them.
#include "ShellTestSupport.h"

#include "platform/core/Application.h"
#include "shell/AppLoader.h"

using namespace ShellTesting;
using Platform::LogLevel;
using ZELK::LayerController;

namespace {

// An entry without "count" gives one instance, so Mixed ends with one A and two B. Layers/Missing
// has no layout in the fixture, which makes it the failing entry of that set.
const char* poolSets = R"([
    { "name": "Pair", "layers": [ { "name": "Layers/A", "count": 2 } ] },
    { "name": "Mixed", "layers": [ { "name": "Layers/A" }, { "name": "Layers/Missing" }, { "name": "Layers/B", "count": 2 } ] },
    { "name": "Splash", "layers": [ { "name": "Layers/SplashPanel" } ] } ])";

// Puts three one-screen layouts and the sets above behind a fresh stack for each test. No set is
// loaded yet when a test body begins.
class LayerPoolManagerTest : public ShellTest {
protected:
    LayerPoolManagerTest()
    {
        Write("Layers/A", LayerLayout("A", "TestScreen"));
        Write("Layers/B", LayerLayout("B", "TestScreen"));
        Write("Layers/SplashPanel", LayerLayout("SplashPanel", "TestScreen"));
        MakeStack(poolSets);
    }

    // Starts a load and counts its callbacks.
    int* Load(const std::string& set)
    {
        // The counter lives on the heap because the callback may run many frames after Load
        // returns, and because later calls can make the vector move its elements. The pointer
        // handed back stays valid through both.
        auto& count = calls.emplace_back(std::make_unique<int>(0));
        int* counter = count.get();
        pool->LoadSet(set, [counter] { ++*counter; });
        return counter;
    }

    std::vector<std::unique_ptr<int>> calls;
};

TEST_F(LayerPoolManagerTest, EachInstanceLivesShownForTwoFramesThenTheSetIsLoaded)
{
    int* done = Load("Pair");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Loading set Pair"));
    EXPECT_TRUE(pool->IsLoading("Pair"));
    // Two instances at two frames each make four, so after the third frame the second instance is
    // still in its turn and the callback must not have run.
    Frames(3);
    EXPECT_EQ(*done, 0) << "two instances take four frames";
    Frames(1);
    EXPECT_EQ(*done, 1);
    EXPECT_TRUE(pool->IsLoaded("Pair"));
    EXPECT_FALSE(pool->IsLoading("Pair"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Set Pair loaded"));
    auto instances = pool->Instances("Layers/A");
    ASSERT_EQ(instances.size(), 2u);
    for (auto* instance : instances)
        EXPECT_FALSE(instance->Owner().ActiveSelf()) << "loaded instances wait hidden";
}

TEST_F(LayerPoolManagerTest, ASetIsNotLoadedWhileLoadingOrOnceLoaded)
{
    // A refused load drops its callback instead of queueing it: second and third stay at 0 even
    // ten frames later. Code that waits for the callback must therefore ask IsLoading or IsLoaded
    // first.
    int* first = Load("Pair");
    int* second = Load("Pair");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Set Pair already loading."));
    ASSERT_TRUE(RunUntil([&] { return *first == 1; }, "the first load ends"));
    int* third = Load("Pair");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Set Pair already loaded."));
    Frames(10);
    EXPECT_EQ(*second, 0);
    EXPECT_EQ(*third, 0);
    EXPECT_EQ(pool->Instances("Layers/A").size(), 2u);
}

TEST_F(LayerPoolManagerTest, SpawnHandsOutFreeInstancesThenTheFirstWhenAllAreInUse)
{
    // The predicate calls Load each time it is evaluated and gets a new counter each time, so the
    // wait ends through IsLoaded. The repeated calls are refused and start nothing.
    ASSERT_TRUE(RunUntil([&] { return *Load("Pair") == 1 || pool->IsLoaded("Pair"); }, "the set loads"));
    auto instances = pool->Instances("Layers/A");
    LayerController* first = pool->Spawn("Layers/A");
    LayerController* second = pool->Spawn("Layers/A");
    EXPECT_EQ(first, instances[0]);
    EXPECT_EQ(second, instances[1]);
    EXPECT_TRUE(first->Owner().ActiveSelf() && second->Owner().ActiveSelf()) << "handed out shown";
    // Being active is what marks an instance as in use. With both active the pool falls back to
    // the first, so two callers may then hold the same instance; a caller gives one back by hiding
    // it.
    EXPECT_EQ(pool->Spawn("Layers/A"), first) << "every instance is in use";
    second->Owner().SetActive(false);
    EXPECT_EQ(pool->Spawn("Layers/A"), second) << "hiding frees an instance";
}

TEST_F(LayerPoolManagerTest, ALayerOutsideEveryLoadedSetIsANewCopyEachTime)
{
    // No set is loaded in this test, so each Spawn instantiates from the template and logs an
    // error, two in all. The error is a notice only, since a usable layer is still returned.
    LayerController* one = pool->Spawn("Layers/B");
    LayerController* two = pool->Spawn("Layers/B");
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, two);
    EXPECT_TRUE(one->Owner().ActiveSelf());
    EXPECT_EQ(log.Count(LogLevel::Error, "Layer Layers/B not yet loaded! Instantiating"), 2);
    EXPECT_EQ(pool->Spawn("Layers/Missing"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "No LayerController found in Layers/Missing"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "No layer template found for Layers/Missing"));
}

TEST_F(LayerPoolManagerTest, AMissingLayerIsLeftOutAndTheSetStillLoads)
{
    int* done = Load("Mixed");
    ASSERT_TRUE(RunUntil([&] { return *done == 1; }, "the set loads"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Layer Layers/Missing not found!"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Set Mixed loaded"));
    EXPECT_EQ(pool->Instances("Layers/A").size(), 1u);
    EXPECT_EQ(pool->Instances("Layers/B").size(), 2u);
}

TEST_F(LayerPoolManagerTest, SetsThatAreNotConfiguredStillCallBack)
{
    // With nothing to load, the callback runs inside the call itself and no frame passes. A caller
    // must be ready for that before it calls LoadSet or DestroySet.
    int* loaded = Load("Nowhere");
    EXPECT_EQ(*loaded, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Layer set Nowhere not found"));
    int destroyed = 0;
    pool->DestroySet("Nowhere", [&] { ++destroyed; });
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Layer set Nowhere not found")) << "only information when destroying";
}

TEST_F(LayerPoolManagerTest, DestroyingASetTakesOneInstancePerFrameAndKeepsTheTemplates)
{
    int* done = Load("Mixed");
    ASSERT_TRUE(RunUntil([&] { return *done == 1; }, "the set loads"));
    auto instances = pool->Instances("Layers/B");
    // A Ref turns false once its object is destroyed, so it can still be asked afterwards, which
    // the raw pointer could not. The second B is the last of the set's three instances.
    Platform::Ref<LayerController> lastB(instances[1]);
    int destroyed = 0;
    pool->DestroySet("Mixed", [&] { ++destroyed; });
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Destroying set Mixed"));
    // The first instance already goes within DestroySet. So A is gone after the call, the first B
    // after one frame, the second B after two, and the callback runs in the third.
    Frames(1);
    EXPECT_TRUE(lastB) << "one instance per frame: A, then the first B";
    Frames(1);
    EXPECT_FALSE(lastB);
    EXPECT_EQ(destroyed, 0) << "a frame passes after each destruction";
    Frames(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Set Mixed destroyed"));
    EXPECT_FALSE(pool->IsLoaded("Mixed"));
    EXPECT_NE(pool->GetTemplate("Layers/B"), nullptr) << "templates stay cached";
    // Loading again proves that destruction cleared the set's loaded state; otherwise this call
    // would be refused and its counter would stay at 0.
    int* again = Load("Mixed");
    ASSERT_TRUE(RunUntil([&] { return *again == 1; }, "the set loads again"));
}

TEST_F(LayerPoolManagerTest, InstancesWaitUnseenUnderTheContainer)
{
    Load("Pair");
    auto* container = app.scene.FindObject("~LayerPoolManager");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(pool->container.Get(), container);
    auto effect = Platform::OpacityGroup::EffectOn(*container);
    // The instance under the container is active, so it is the container's zero alpha that keeps
    // it from being seen while it lives through its two frames.
    EXPECT_EQ(effect.alpha, 0);
    EXPECT_FALSE(effect.blocksRaycasts);
    // No frame has run since Load, so one child of the two is there.
    ASSERT_EQ(container->ChildCount(), 1u) << "the first instance is made at once";
    EXPECT_TRUE(container->Child(0)->ActiveSelf());
}

TEST_F(LayerPoolManagerTest, TheLoaderPushesTheStartScreenOnceSplashIsLoaded)
{
    // The timeout is global to the process. Setting another value first makes sure that NeverSleep
    // below was set by the loader and not left behind by an earlier test.
    Platform::Application::SetScreenSleepTimeout(Platform::SleepTimeout::SystemSetting);
    auto* loaderObject = app.scene.CreateObject("Loader");
    loaderObject->AddComponent<ZELK::AppLoader>();
    EXPECT_EQ(stack->LayerCount(), 0u);
    Frames(1);
    EXPECT_EQ(Platform::Application::ScreenSleepTimeout(), Platform::SleepTimeout::NeverSleep);
    Frames(1);
    ASSERT_EQ(stack->LayerCount(), 1u) << "one instance: two frames";
    EXPECT_EQ(Journal(), (std::vector<std::string> { "SplashPanel.start" }));
    // Spawning a layer outside a loaded set logs an error, so a log without errors shows that the
    // push waited for the set.
    EXPECT_FALSE(log.ContainsPrefix(LogLevel::Error, "")) << "the start screen came from the pool";
}

}
