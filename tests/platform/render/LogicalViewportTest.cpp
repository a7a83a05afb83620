#include "platform/render/LogicalViewport.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

TEST(LogicalViewportTest, LetterboxesAndMapsBothWays)
{
    struct Case {
        const char* what;
        Vec2 output;
        float scale;
        Rect area;
    };
    const Case cases[] = {
        { .what = "same size", .output = { 1280, 800 }, .scale = 1, .area = { 0, 0, 1280, 800 } },
        { .what = "wider: bars left and right", .output = { 2000, 800 }, .scale = 1, .area = { 360, 0, 1280, 800 } },
        { .what = "taller: bars above and below", .output = { 640, 800 }, .scale = 0.5f, .area = { 0, 200, 640, 400 } },
        { .what = "doubled", .output = { 2560, 1600 }, .scale = 2, .area = { 0, 0, 2560, 1600 } },
    };
    for (const auto& c : cases) {
        LogicalViewport viewport({ 1280, 800 }, c.output);
        EXPECT_FLOAT_EQ(viewport.Scale(), c.scale) << c.what;
        EXPECT_EQ(viewport.Area(), c.area) << c.what;
        // A point round-trips, and the logical corners land on the area's corners.
        Vec2 point { 100, 700 };
        Vec2 back = viewport.ToLogical(viewport.ToOutput(point));
        EXPECT_NEAR(back.x, point.x, 1e-3) << c.what;
        EXPECT_NEAR(back.y, point.y, 1e-3) << c.what;
        EXPECT_EQ(viewport.ToOutput(Vec2 { 1280, 800 }), (Vec2 { c.area.Right(), c.area.Bottom() })) << c.what;
    }
}

TEST(LogicalViewportTest, PointsInTheBarsMapOutsideTheLogicalScreen)
{
    LogicalViewport viewport({ 1280, 800 }, { 2000, 800 });
    Vec2 inLeftBar = viewport.ToLogical({ 100, 400 });
    EXPECT_LT(inLeftBar.x, 0);
    EXPECT_FALSE((Rect { 0, 0, 1280, 800 }).Contains(viewport.ToLogical({ 1900, 400 })));
}

TEST(LogicalViewportTest, AnEmptyOutputKeepsAnIdentityMapping)
{
    // A minimised window reports a size of zero.
    LogicalViewport viewport({ 1280, 800 }, { 0, 0 });
    EXPECT_FLOAT_EQ(viewport.Scale(), 1);
    EXPECT_EQ(viewport.ToLogical({ 10, 20 }), (Vec2 { 10, 20 }));
}

}
