/*
 * Checks that singletons are found or created within a scene, and that AsyncHelper runs a task's
 * continuation at the right moment and no more than once. A task that has already ended continues
 * inside the call, a pending one during a later frame. Frames are played by hand with RunFrame, so
 * the tests decide what happens between them.
 */
#include "backend/AsyncHelper.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

using namespace ZELK;
using namespace Platform;

namespace {

// Plays one frame: the clock advances first, and objects marked for destruction are flushed last.
void RunFrame(Scene& scene)
{
    Time::BeginFrame(16'666'667);
    scene.Update();
    scene.StepRoutines();
    scene.AfterUpdate();
    scene.FlushDestroyed();
}

class LayerStackStandIn final : public Singleton<LayerStackStandIn> {
    PLATFORM_COMPONENT(LayerStackStandIn)
};

TEST(SingletonTest, TwoLookupsCreateOneObject)
{
    Scene scene;
    AsyncHelper* first = AsyncHelper::Instance();
    AsyncHelper* second = AsyncHelper::Instance();
    EXPECT_EQ(first, second);
    ASSERT_EQ(scene.Roots().size(), 1u);
    // The `~` before the type name marks an object made on demand, unlike one placed under a name
    // of its own.
    EXPECT_EQ(scene.Roots()[0]->Name(), "~AsyncHelper");
}

TEST(SingletonTest, InitializeFindsTheSceneInstanceAgain)
{
    Scene scene;
    auto* placed = scene.CreateObject("Managers")->AddComponent<LayerStackStandIn>();
    EXPECT_EQ(LayerStackStandIn::Initialize(), placed);
    EXPECT_EQ(LayerStackStandIn::Initialize(), placed);
    EXPECT_EQ(scene.Roots().size(), 1u) << "nothing new was created";
    // Destruction takes effect at the flush. Only then does Instance have to create a replacement,
    // which becomes the first root now that Managers is gone.
    ViewObject::Destroy(placed->GetViewObject());
    scene.FlushDestroyed();
    EXPECT_NE(LayerStackStandIn::Instance(), nullptr);
    EXPECT_EQ(scene.Roots()[0]->Name(), "~LayerStackStandIn");
}

TEST(AsyncHelperTest, AnEndedTaskContinuesBeforeRunAsyncTaskReturns)
{
    Scene scene;
    int calls = 0;
    AsyncHelper::RunAsyncTask(Task<>::Completed(), [&](Task<> task) {
        EXPECT_TRUE(task.IsCompletedSuccessfully());
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

TEST(AsyncHelperTest, AFaultedTaskContinuesExactlyOnceDuringAFrame)
{
    Scene scene;
    TaskSource<std::string> source;
    int calls = 0;
    AsyncHelper::RunAsyncTask<std::string>(source.GetTask(), [&](Task<std::string> task) {
        EXPECT_TRUE(task.IsFaulted());
        EXPECT_EQ(task.Error().code, "denied");
        ++calls;
    });
    // A frame with the task still pending must not run the continuation.
    RunFrame(scene);
    EXPECT_EQ(calls, 0);
    source.SetError({ "denied", "Permission denied" });
    EXPECT_FALSE(source.SetResult("late")) << "a task ends once";
    // More frames than needed, so that a continuation repeated in a later frame would be counted.
    for (int i = 0; i < 3; ++i)
        RunFrame(scene);
    EXPECT_EQ(calls, 1);
}

TEST(AsyncHelperTest, DestroyingTheBridgeDropsPendingContinuations)
{
    Scene scene;
    TaskSource<> source;
    bool called = false;
    AsyncHelper::RunAsyncTask(source.GetTask(), [&](Task<>) { called = true; });
    ViewObject::Destroy(AsyncHelper::Instance()->GetViewObject());
    // Flushes the bridge before the task ends; the second frame then gives a surviving
    // continuation its chance to run.
    RunFrame(scene);
    source.SetResult();
    RunFrame(scene);
    EXPECT_FALSE(called);
}

}
