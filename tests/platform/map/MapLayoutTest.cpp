/*
 * Builds the map templates in an app without a window and checks what a screen gets from them.
 * Each test loads a prototype from the TemplateCache, instantiates it in the app's scene and then
 * reaches the live map, mostly through MapView::Instance. Input goes in as pointer events, as taps
 * on named objects or as a recorded script, and the checks read the zoom, the markers and the view
 * position afterwards.
 */
#include "platform/map/MapDemo.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapServices.h"
#include "platform/map/MapView.h"
#include "platform/map/RegisterMapComponents.h"
#include "platform/render/ScriptRunner.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/Text.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Platform;
using Platform::Testing::HeadlessApp;

namespace {

class MapLayoutTest : public ::testing::Test {
protected:
    // Runs before each test, after `app` has been built, because members are constructed before
    // the constructor body. The reset keeps map services used by one test from reaching the next.
    MapLayoutTest()
    {
        MapServices::Reset();
        RegisterMapComponents(ComponentRegistry::Global());
    }

    HeadlessApp app;
};

TEST_F(MapLayoutTest, TheMapTemplateGivesScreensTheirMap)
{
    const ViewObject* prototype = TemplateCache::Global().Load("Layers/MapView");
    ASSERT_NE(nullptr, prototype);
    // Loading only gives the prototype, which must not become the current map; the instantiated
    // copy does.
    EXPECT_EQ(nullptr, MapView::Instance());
    ViewObject* instance = app.scene.Instantiate(*prototype);
    auto* map = instance->GetComponentInChildren<MapView>();
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(map, MapView::Instance());
    EXPECT_NE(nullptr, instance->GetComponent<MapRenderTexture>());
    EXPECT_EQ(16, map->Zoom());
    EXPECT_TRUE(map->TouchControl().allowUserControl);
    EXPECT_TRUE(map->TouchControl().allowZoom);
    // The copy fills its parent: the whole screen here.
    EXPECT_EQ(app.scene.ScreenRect(), map->Viewport().rect);
}

TEST_F(MapLayoutTest, TheDemonstrationPanelShowsMarkersAndAnswersTaps)
{
    const ViewObject* prototype = TemplateCache::Global().Load("Layers/MapDemoPanel");
    ASSERT_NE(nullptr, prototype);
    ViewObject* panel = app.scene.Instantiate(*prototype);
    app.driver.RunFrames(2);
    auto* demo = panel->GetComponent<MapDemo>();
    auto* map = MapView::Instance();
    ASSERT_NE(nullptr, demo);
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(27u, map->Markers().Count());
    EXPECT_EQ(17, map->Zoom());

    // Tapping the first zone names it in the header.
    const auto& zone = demo->Markers()[24];
    // The screen position depends on the zoom and the view, so it is worked out just before the
    // tap.
    Vec2 at = map->PositionToScreen(zone->position);
    app.host.Events().PointerDown(1, at);
    // Press and release each get a frame of their own, both at the same point, so they count as a
    // tap and not as a drag.
    app.driver.RunFrames(1);
    app.host.Events().PointerUp(1, at);
    app.driver.RunFrames(1);
    auto text = app.driver.ReadText("Status");
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->starts_with("Zone Alpha at ")) << *text;

    ASSERT_TRUE(app.driver.Tap("zoomInButton")) << "the zoom buttons call the map";
    EXPECT_EQ(18, map->Zoom());
    // Setting this variable to a file name saves a picture of the panel; the test result does not
    // depend on it.
    if (const char* file = std::getenv("QUORVANE_MAP_SCREENSHOT"))
        app.driver.Screenshot(file);
}

TEST_F(MapLayoutTest, TheDemonstrationSessionRunsOverThePanel)
{
    const ViewObject* prototype = TemplateCache::Global().Load("Layers/MapDemoPanel");
    ASSERT_NE(nullptr, prototype);
    app.scene.Instantiate(*prototype);
    ScriptRunner runner(app.driver);
    std::vector<std::string> failures;
    // Collects the report lines so that they can be added as failures below, since the return
    // value alone would not say what went wrong.
    runner.SetReport([&](const std::string& line) { failures.push_back(line); });
    // Not __FILE__: with ccache's base folder it is relative to the build folder.
    auto script = std::filesystem::path(QUORVANE_TEST_SOURCES) / "platform/map/MapDemoSession.jsonl";
    EXPECT_EQ(0, runner.RunFile(script));
    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
    auto* map = MapView::Instance();
    ASSERT_NE(nullptr, map);
    // The panel opens at zoom 17, so the button gives 18 and the pinch 19.
    EXPECT_EQ(19, map->Zoom()) << "the zoom button and then the pinch";
    EXPECT_EQ(28u, map->Markers().Count()) << "the waypoint was added, and moving it added none";
    // x is the longitude, so a larger value lies further east.
    EXPECT_GT(map->Position().x, 121.0305f) << "the drag to the left moved the view east";
}

}
