/*
 * Checks how an output size in pixels becomes the logical canvas that layouts use, and how points
 * map between the two. A table of screen shapes runs through one set of checks, and a second test
 * takes an output without any size.
 */
#include "platform/render/LogicalViewport.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

TEST(LogicalViewportTest, TheShorterSideIsAlways800LogicalPixels)
{
    struct Case {
        const char* what;
        Vec2 output;
        Vec2 logical;
        float scale;
    };
    // The scale is the shorter output side divided by 800, and the logical size is the output
    // divided by the scale. For 720×1280 that is 720 / 800 = 0.9, then 800 by 1280 / 0.9 =
    // 1422.222.
    const Case cases[] = {
        { .what = "tablet, landscape", .output = { 1280, 800 }, .logical = { 1280, 800 }, .scale = 1 },
        { .what = "tablet, portrait", .output = { 800, 1280 }, .logical = { 800, 1280 }, .scale = 1 },
        { .what = "phone, portrait", .output = { 720, 1280 }, .logical = { 800, 1422.222f }, .scale = 0.9f },
        { .what = "desktop", .output = { 1920, 1080 }, .logical = { 1422.222f, 800 }, .scale = 1.35f },
        { .what = "high density", .output = { 2560, 1600 }, .logical = { 1280, 800 }, .scale = 2 },
    };
    for (const auto& c : cases) {
        LogicalViewport viewport(c.output);
        EXPECT_FLOAT_EQ(viewport.Scale(), c.scale) << c.what;
        EXPECT_NEAR(viewport.LogicalSize().x, c.logical.x, 1e-2) << c.what;
        EXPECT_NEAR(viewport.LogicalSize().y, c.logical.y, 1e-2) << c.what;
        // The canvas covers the whole output: no bars.
        Rect area = viewport.Area();
        EXPECT_NEAR(area.x, 0, 1e-3) << c.what;
        EXPECT_NEAR(area.y, 0, 1e-3) << c.what;
        EXPECT_NEAR(area.width, c.output.x, 1e-2) << c.what;
        EXPECT_NEAR(area.height, c.output.y, 1e-2) << c.what;
        // A point round-trips.
        Vec2 point { 100, 700 };
        // The point lies inside each canvas of the table. At scale 0.9 it goes to (90, 630) and
        // back.
        Vec2 back = viewport.ToLogical(viewport.ToOutput(point));
        EXPECT_NEAR(back.x, point.x, 1e-3) << c.what;
        EXPECT_NEAR(back.y, point.y, 1e-3) << c.what;
    }
}

TEST(LogicalViewportTest, AnEmptyOutputKeepsAnIdentityMapping)
{
    // A minimised window reports a size of zero.
    LogicalViewport viewport({ 0, 0 });
    // The rule of the shorter side would give 0 / 800 = 0 here, a scale with no inverse.
    EXPECT_FLOAT_EQ(viewport.Scale(), 1);
    EXPECT_EQ(viewport.ToLogical({ 10, 20 }), (Vec2 { 10, 20 }));
    EXPECT_GT(viewport.LogicalSize().x, 0) << "layouts never see an empty screen";
}

}
