// The generic stack: fresh copies per push, callbacks and their bags, and the
// stack's errors. The application's manager is tested in AppLayerManagerTest.
#include "ShellTestSupport.h"

#include "shell/LayerManager.h"

using namespace ShellTesting;
using ZELK::LayerController;
using ZELK::LayerManager;

namespace {

// Goes back as soon as it is uncovered.
class BouncingLayer final : public TestLayer {
    PLATFORM_COMPONENT(BouncingLayer)

public:
    void OnLayerResume(const ZELK::LayerParameter& args) override
    {
        // The base class writes "Bounce.resume" to the Journal, so it has to run before GoBack,
        // whose pop adds "Bounce.end" inside this same call.
        TestLayer::OnLayerResume(args);
        GoBack();
    }
};

// Runs the plain LayerManager without pool or application rules, on layers that record their
// callbacks and bags. The manager belongs to its scene object, so the fixture keeps a bare pointer
// and does not delete it.
class LayerManagerTest : public ShellTest {
protected:
    LayerManagerTest()
    {
        for (const char* name : { "A", "B", "C" })
            Write(std::string("Layers/") + name, LayerLayout(name, "TestLayer"));
        // Layouts name their controller by type, so the class must be registered before a layout
        // that mentions BouncingLayer is instantiated.
        Platform::ComponentRegistry::Global().Register<BouncingLayer>();
        manager = app.scene.CreateObject("Stack")->AddComponent<LayerManager>();
    }

    // Null when the stack is empty or its top is not a TestLayer.
    TestLayer* Top() const { return dynamic_cast<TestLayer*>(manager->GetCurrentLayer()); }

    LayerManager* manager { nullptr };
};

TEST_F(LayerManagerTest, PushSuspendsTheOldTopAndStartsAFreshCopy)
{
    manager->PushLayer("Layers/A", {});
    TestLayer* first = Top();
    manager->PushLayer("Layers/A", { "MatchID", "m1" });
    ASSERT_NE(Top(), nullptr);
    EXPECT_NE(Top(), first) << "every push instantiates a new copy";
    // The old top is suspended before the new copy starts. The same path may be stacked twice
    // here, unlike the application's navigation-bar screens.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "A.start", "A.suspend", "A.start" }));
    EXPECT_EQ(first->recording.lastSuspend->Text("MatchID"), "m1") << "the suspended layer sees the same bag";
    EXPECT_EQ(Top()->recording.lastStart->Text("MatchID"), "m1");
}

TEST_F(LayerManagerTest, ReplacingTheOnlyLayerEndsItAndStartsTheNewOne)
{
    manager->PushLayer("Layers/A", {});
    LayerController* old = manager->GetCurrentLayer();
    Journal().clear();
    EXPECT_EQ(manager->ReplaceLayer("Layers/B", {}), old);
    EXPECT_EQ(Journal(), (std::vector<std::string> { "A.end", "B.start" }));
    EXPECT_EQ(manager->LayerCount(), 1u);
}

TEST_F(LayerManagerTest, ReplacingTheTopOfTwoSuspendsTheLowerLayerWithoutResumingIt)
{
    manager->PushLayer("Layers/A", {});
    manager->PushLayer("Layers/B", {});
    Journal().clear();
    manager->ReplaceLayer("Layers/C", { "Update", true });
    // A replace is a pop without the resume, followed by a push. A was already suspended when B
    // covered it and is suspended again for C, so a layer must cope with two suspends in a row.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "B.end", "A.suspend", "C.start" }));
    EXPECT_TRUE(Top()->recording.lastStart->Contains("Update")) << "both halves get the caller's keys";
}

TEST_F(LayerManagerTest, PopResumesTheUncoveredLayerWithTheBag)
{
    manager->PushLayer("Layers/A", {});
    auto* lower = Top();
    manager->PushLayer("Layers/B", {});
    auto* upper = Top();
    Journal().clear();
    EXPECT_EQ(manager->PopLayer({ "Update", true }), upper);
    EXPECT_EQ(Journal(), (std::vector<std::string> { "B.end", "A.resume" }));
    EXPECT_TRUE(lower->recording.lastResume->Contains("Update"));
    // The popped layer is still alive and active after its end callback; hiding it is left to
    // whoever receives the returned pointer.
    EXPECT_TRUE(upper->Owner().ActiveSelf()) << "the base stack never hides a popped layer";
}

TEST_F(LayerManagerTest, PopOfAnEmptyStackLogsAndReturnsNothing)
{
    // Popping too often is an error in the log and a null result, not an exception, so callers
    // have to check what they get.
    EXPECT_EQ(manager->PopLayer({}), nullptr);
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "Layer list is empty!"));
    EXPECT_TRUE(Journal().empty());
}

TEST_F(LayerManagerTest, ResetEndsEveryLayerTopFirstThenStartsTheInitialOne)
{
    for (const char* path : { "Layers/A", "Layers/B", "Layers/C" })
        manager->PushLayer(path, {});
    Journal().clear();
    manager->Reset("Layers/A", { "Restart", nullptr });
    // The lower layers are not resumed on the way down, so none of them wakes up just to be ended.
    // A appears twice: first the old copy ends, then a new one starts.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "C.end", "B.end", "A.end", "A.start" }));
    EXPECT_TRUE(Top()->recording.lastStart->Contains("Restart"));
}

TEST_F(LayerManagerTest, MissingTemplatesAndLayersWithoutControllerAreLogged)
{
    // This layout loads but has no controller, so it fails at a later point than the missing file
    // does. Its object name differs from the file name to show which of the two is logged.
    Write("Layers/Bare", R"({ "name": "BareRoot" })");
    manager->PushLayer("Layers/Nothing", {});
    manager->PushLayer("Layers/Bare", {});
    EXPECT_EQ(manager->LayerCount(), 0u);
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "No object found in Layers/Nothing!"));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "Layer Layers/Nothing not found!"));
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Error, "No LayerController found in BareRoot")) << "named after the template object";
}

TEST_F(LayerManagerTest, AnOddListStopsTheOperationWithoutAnEscapingException)
{
    manager->PushLayer("Layers/A", {});
    Journal().clear();
    // Counted after A is in place, so any later difference is a copy instantiated for an operation
    // that then failed.
    std::size_t roots = app.scene.Roots().size();
    // A lone key without a value makes the argument list odd, and building the bag from it throws.
    // The manager has to catch that before it changes the stack or runs a callback.
    EXPECT_NO_THROW(manager->PushLayer("Layers/B", { "Update" }));
    EXPECT_NO_THROW(manager->PopLayer({ "Update" }));
    // The comparison sits inside the no-throw check so that a single call is tested for both its
    // result and its exceptions.
    EXPECT_NO_THROW(EXPECT_EQ(manager->ReplaceLayer("Layers/B", { "Update" }), nullptr));
    EXPECT_NO_THROW(manager->Reset("Layers/B", { "Update" }));
    EXPECT_TRUE(Journal().empty()) << "no callback ran";
    EXPECT_EQ(manager->LayerCount(), 1u);
    EXPECT_EQ(app.scene.Roots().size(), roots) << "no copy was left behind";
    // One entry for each of the four operations above, which shows that none of them swallowed the
    // error silently.
    EXPECT_EQ(log.Count(Platform::LogLevel::Exception, "LayerParameter constructor must have even number of arguments."), 4);
}

TEST_F(LayerManagerTest, ALayerThatPopsItselfWhenResumedLeavesInsideThatCallback)
{
    Write("Layers/Bounce", LayerLayout("Bounce", "BouncingLayer"));
    manager->PushLayer("Layers/A", {});
    manager->PushLayer("Layers/Bounce", {});
    manager->PushLayer("Layers/C", {});
    Journal().clear();
    manager->PopLayer({ "Update", true });
    // C must be off the stack before Bounce is resumed, because the nested pop takes whatever is
    // on top. It removes Bounce and resumes A, then control returns to the outer pop, which must
    // not resume anything more: three layers minus two pops leave A.
    EXPECT_EQ(Journal(), (std::vector<std::string> { "C.end", "Bounce.resume", "Bounce.end", "A.resume" }))
        << "the nested pop ran completely inside the resume";
    EXPECT_EQ(manager->LayerCount(), 1u);
    EXPECT_EQ(Top()->recording.label, "A");
}

}
