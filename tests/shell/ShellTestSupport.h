/*
 * Runs a real layer stack from JSON layouts written to disk by each test and drives it with
 * simulated frames. The ShellTest constructor registers the components, links the shipped layouts
 * and puts the template cache into use. A test then writes its own layouts and calls MakeStack,
 * which loads the requested sets and fills root, stack and pool, so these are null before that
 * call. Layouts name the recording controllers by type, and each lifecycle call they get is noted
 * before the base class handles it. The journal is shared by the whole process, so a test clears
 * it just before the step it wants to check.
 */
#pragma once
// The fixture of the shell tests: the application run headless (frames, the test
// driver, screenshots) over a template cache of its own, so that each test writes
// the small layers it needs next to the shipped widgets, popup, navigation bar and
// start scene.
//
// Test layers carry a recording controller: every lifecycle call lands in one
// journal as "<label>.<call>", and the last bag each call received is kept.
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/RegisterUiComponents.h"
#include "platform/ui/SpriteAsset.h"
#include "shell/AppLayerManager.h"
#include "shell/FadeLayerController.h"
#include "shell/LayerPoolManager.h"
#include "shell/LayerTemplates.h"
#include "shell/NavbarLayerController.h"
#include "shell/OverlayLayerController.h"
#include "shell/RegisterShellComponents.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ShellTesting {

// A static inside an inline function is one object for all source files that include this header,
// so the controllers and the tests see the same list. It outlives each test, which is why the
// fixture clears it.
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// What every recording controller does with its calls.
class Recording {
public:
    // Stays a question mark until Describe reads the label from the layout, so such an entry in
    // the journal points to a layout without one.
    std::string label { "?" };
    // Empty until the first call of that kind, so a test may look into a bag only after the call
    // has happened. These outlive a single use of a pooled layer.
    std::optional<ZELK::LayerParameter> lastStart, lastSuspend, lastResume, lastEnd;

    // The journal keeps every call in order, while the slot is overwritten and holds just the
    // latest bag.
    void Record(const char* call, const ZELK::LayerParameter& args, std::optional<ZELK::LayerParameter>& slot)
    {
        Journal().push_back(label + "." + call);
        slot = args;
    }
};

// Recording comes before the base call, so if the base class sets off calls on other layers, their
// entries follow this one. Base must be the direct base class, since leaving out its handler would
// drop the behaviour under test. The macro ends in public access, which also applies to members
// written after it.
#define SHELL_TEST_RECORDING(Base)                                 \
public:                                                            \
    ShellTesting::Recording recording;                             \
    void Describe(Platform::SettingVisitor& settings) override     \
    {                                                              \
        Base::Describe(settings);                                  \
        settings.Field("label", recording.label);                  \
    }                                                              \
    void OnLayerStart(const ZELK::LayerParameter& args) override   \
    {                                                              \
        recording.Record("start", args, recording.lastStart);      \
        Base::OnLayerStart(args);                                  \
    }                                                              \
    void OnLayerSuspend(const ZELK::LayerParameter& args) override \
    {                                                              \
        recording.Record("suspend", args, recording.lastSuspend);  \
        Base::OnLayerSuspend(args);                                \
    }                                                              \
    void OnLayerResume(const ZELK::LayerParameter& args) override  \
    {                                                              \
        recording.Record("resume", args, recording.lastResume);    \
        Base::OnLayerResume(args);                                 \
    }                                                              \
    void OnLayerEnd(const ZELK::LayerParameter& args) override     \
    {                                                              \
        recording.Record("end", args, recording.lastEnd);          \
        Base::OnLayerEnd(args);                                    \
    }

// A plain layer: neither faded nor an overlay.
class TestLayer : public ZELK::LayerController {
    // Gets no hide delay or opacity from its base, so tests use it where a covered layer has to
    // vanish at once.
    PLATFORM_COMPONENT(TestLayer)
    SHELL_TEST_RECORDING(ZELK::LayerController)
};

// The usual screen of these tests; its fade can be read with Opacity.
class TestScreen : public ZELK::FadeLayerController {
    PLATFORM_COMPONENT(TestScreen)
    SHELL_TEST_RECORDING(ZELK::FadeLayerController)
};

// Together with OtherNavbarScreen this gives two classes that behave alike, so only their type can
// make the stack treat them differently.
class TestNavbarScreen : public ZELK::NavbarLayerController {
    PLATFORM_COMPONENT(TestNavbarScreen)
    SHELL_TEST_RECORDING(ZELK::NavbarLayerController)
};

class OtherNavbarScreen : public ZELK::NavbarLayerController {
    PLATFORM_COMPONENT(OtherNavbarScreen)
    SHELL_TEST_RECORDING(ZELK::NavbarLayerController)
};

// Its layout needs an Animator with a Show condition for opening and closing, which OverlayLayout
// supplies.
class TestOverlay : public ZELK::OverlayLayerController {
    PLATFORM_COMPONENT(TestOverlay)
    SHELL_TEST_RECORDING(ZELK::OverlayLayerController)
};

// The registry is global and each fixture calls this again, so the same types are registered
// repeatedly over a test run. It has to run before a layout that names one of them is loaded.
inline void RegisterTestComponents()
{
    auto& registry = Platform::ComponentRegistry::Global();
    Platform::RegisterUiComponents(registry);
    ZELK::RegisterShellComponents(registry);
    registry.Register<TestLayer>();
    registry.Register<TestScreen>();
    registry.Register<TestNavbarScreen>();
    registry.Register<OtherNavbarScreen>();
    registry.Register<TestOverlay>();
}

// A layer file whose root carries one recording controller (and, optionally, more
// components and children as JSON text).
inline std::string LayerLayout(const std::string& name, const std::string& type, const std::string& extraComponents = "",
    const std::string& children = "")
{
    // The name is used for the object and for the journal label: LayerLayout("S1", "TestScreen")
    // gives an object S1 whose calls appear as S1.start and so on. The comma is added only with
    // extra components, because JSON allows none before a closing bracket. The arguments are
    // inserted as they are, so they must not contain quotes that need escaping.
    return R"({ "name": ")" + name + R"(", "rect": { "fill": true }, "components": [ { "type": ")" + type + R"(", "label": ")" + name
        + R"(" } )" + (extraComponents.empty() ? "" : ", " + extraComponents) + R"( ], "children": [ )" + children + " ] }";
}

// An overlay whose animator opens in `openSeconds` and closes in `closeSeconds`.
inline std::string OverlayLayout(const std::string& name, float openSeconds = 0.2f, float closeSeconds = 0.3f)
{
    // The lengths are written as plain decimals, 0.2 as 0.200000, which JSON accepts.
    return LayerLayout(name, "TestOverlay",
        R"({ "type": "Animator", "states": [
              { "name": "Closed", "when": { "Show": false }, "clip": { "length": )"
            + std::to_string(closeSeconds) + R"(, "tracks": [ { "property": "alpha", "to": 0 } ] } },
              { "name": "Open", "when": { "Show": true }, "clip": { "length": )"
            + std::to_string(openSeconds) + R"(, "tracks": [ { "property": "alpha", "from": 0, "to": 1 } ] } } ] })");
}

class ShellTest : public ::testing::Test {
protected:
    static constexpr std::int64_t frameStep = 16'666'667;

    // The order counts: types are registered before the cache is built on the registry, and the
    // Layers folder exists before links are placed in it.
    ShellTest()
    {
        RegisterTestComponents();
        Journal().clear();
        layouts = app.folders.Root() / "layouts";
        std::filesystem::create_directories(layouts / "Layers");
        // The shipped widgets, popup and bar, beside the test's own layers.
        const std::filesystem::path shipped = QUORVANE_TEST_RESOURCES;
        // These are links and not copies, so writing to a path under Widgets or Scenes, or to the
        // linked popup and bar files, would change the shipped files. Layers is a real folder with
        // single links in it, which keeps a test's own layers apart.
        std::filesystem::create_directory_symlink(shipped / "Widgets", layouts / "Widgets");
        std::filesystem::create_directory_symlink(shipped / "Scenes", layouts / "Scenes");
        for (const char* file : { "PopupOverlay.json", "Navbar.json" })
            std::filesystem::create_symlink(shipped / "Layers" / file, layouts / "Layers" / file);
        cache = std::make_unique<Platform::TemplateCache>(layouts, Platform::ComponentRegistry::Global());
        // Hands over a plain pointer while the fixture keeps ownership, so the destructor has to
        // take it back.
        ZELK::LayerTemplates::Use(cache.get());
        app.scene.MakeCurrent();
    }

    ~ShellTest() override
    {
        // Runs before the members are destroyed, so the shell does not keep a pointer to a cache
        // that is gone.
        ZELK::LayerTemplates::Use(nullptr);
        if (HasFailure())
            for (const auto& line : log.Lines())
                std::cerr << "  log: " << line.text << "\n";
    }

    // Takes a path without extension, such as Layers/S1, and replaces an existing file. The stream
    // is a temporary that closes at the end of its statement, so the text is on disk when the
    // method returns.
    void Write(const std::string& path, const std::string& text)
    {
        auto file = layouts / (path + ".json");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    // The application's stack on one root object, as the start scene has it: a
    // content root, the navigation bar (when asked) and an overlay root, with the
    // given layer sets (JSON) already loaded when `load` names them.
    ZELK::AppLayerManager* MakeStack(const std::string& layerSets = "[]", const std::vector<std::string>& load = {}, bool withNavbar = false)
    {
        // The navigation bar needs two pieces, the setting on the manager and the child object it
        // names, so both depend on the same flag. The child sits between the content and overlay
        // roots. The animationTime of 0.5 is what the waits of 0.6 seconds in the tests are
        // measured against.
        Write("Test/Stack", R"({ "name": "Stack", "rect": { "fill": true },
            "components": [
              { "type": "AppLayerManager", "contentTransform": "contentTransform", "overlayTransform": "overlayTransform",
                )"
                + std::string(withNavbar ? R"("navbar": "navbar",)" : "") + R"( "animationTime": 0.5 },
              { "type": "LayerPoolManager", "layerSets": )"
                + layerSets + R"( } ],
            "children": [ { "name": "contentTransform", "rect": { "fill": true } } )"
                + std::string(withNavbar ? R"(, { "name": "navbar", "template": "Layers/Navbar",
                "overrides": { "": { "NavbarController": { "contentTransform": "contentTransform" } } } })"
                                         : "")
                + R"(, { "name": "overlayTransform", "rect": { "fill": true } } ] })");
        const Platform::ViewObject* prototype = cache->Load("Test/Stack");
        // The fatal ASSERT macros work only in functions that return void, so a failed load is
        // reported here and followed by an explicit return of null.
        EXPECT_NE(prototype, nullptr) << "the stack layout loads";
        if (!prototype)
            return nullptr;
        root = app.scene.Instantiate(*prototype);
        root->SetActive(true);
        stack = root->GetComponent<ZELK::AppLayerManager>();
        pool = root->GetComponent<ZELK::LayerPoolManager>();
        for (const auto& set : load) {
            bool loaded = false;
            // The callback writes to a variable of this loop round, so the wait below has to see
            // it finish before the next set is loaded.
            pool->LoadSet(set, [&loaded] { loaded = true; });
            EXPECT_TRUE(RunUntil([&] { return loaded; }, "the set " + set + " loads"));
        }
        return stack;
    }

    void Frames(int count) { app.driver.RunFrames(count); }
    void Seconds(double seconds) { app.driver.AdvanceSeconds(seconds); }

    // Simulated frames until the condition holds; fails after `seconds` of frame time.
    ::testing::AssertionResult RunUntil(const std::function<bool()>& condition, const std::string& what, double seconds = 10)
    {
        // The time limit counts simulated time, so a condition that fails does not hold up the run
        // for ten real seconds.
        auto result = app.driver.WaitUntil(condition, seconds, Platform::Pace::Simulated, what);
        if (result)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << result.message;
    }

    template <class T>
    static T* As(ZELK::LayerController* layer)
    {
        // Gives null for a layer of another class as well as for null, so a test can check the
        // type by comparing the result with null.
        return dynamic_cast<T*>(layer);
    }
    // Null counts as not shown, so a test that expects a hidden layer should know that its pointer
    // is set.
    static bool Shown(ZELK::LayerController* layer) { return layer && layer->Owner().ActiveSelf(); }
    // Unlike Shown, this needs a layer that is not null.
    static float Opacity(ZELK::FadeLayerController* layer) { return layer->canvasGroup()->alpha; }

    // Lines from the start of the test; failures print them.
    Platform::LogCapture log;
    // Members are destroyed in reverse order, so the cache goes before the application, and the
    // log, declared first, lasts longest and also covers the application's start and end.
    Platform::Testing::HeadlessApp app;
    std::filesystem::path layouts;
    std::unique_ptr<Platform::TemplateCache> cache;
    // This and the two pointers below refer to objects in the application's scene; the fixture
    // does not delete them.
    Platform::ViewObject* root { nullptr };
    ZELK::AppLayerManager* stack { nullptr };
    ZELK::LayerPoolManager* pool { nullptr };
};

}
