#include "platform/map/MapView.h"

#include "platform/core/Log.h"
#include "platform/map/MapViewport.h"
#include "platform/map/WebMercator.h"

#include "platform/map/MapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Platform;
using Platform::Testing::MapSceneTest;

namespace {

void ExpectNear(Vec2 expected, Vec2 actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
}

// How far apart on the screen two neighbouring float positions are here: what a
// position read back as floats can be off by. About 1.4 pixels at zoom 18 at
// longitude 121, a hundredth of that near (0, 0).
float FloatStepPixels(Vec2 position, int zoom)
{
    auto step = [](float value) { return std::nextafter(std::abs(value), 1000.0f) - std::abs(value); };
    double pixelsPerDegree = WebMercator::WorldSize(zoom) / 360.0;
    return static_cast<float>(std::max(step(position.x), step(position.y)) * pixelsPerDegree * 2) + 0.01f;
}

class MapViewTest : public MapSceneTest { };

TEST_F(MapViewTest, ScreenCentreIsThePositionAtEveryZoom)
{
    struct Case {
        Vec2 position;
        int zoom;
    };
    const Case cases[] = {
        { .position = { 121.03f, 14.55f }, .zoom = 18 }, // the usual field
        { .position = { 0, 0 }, .zoom = 0 }, // the whole world is smaller than the view
        { .position = { -179.95f, -60 }, .zoom = 5 }, // beside the antimeridian
        { .position = { 13.405f, 52.52f }, .zoom = 20 }, // the deepest zoom
        { .position = { 18.07f, 84.9f }, .zoom = 12 }, // near the projection's limit
    };
    for (const auto& c : cases) {
        map->SetZoom(c.zoom);
        map->SetPosition(c.position);
        ExpectNear(c.position, map->ScreenToPosition(Centre()), 2e-5f, "centre to position");
        ExpectNear(Centre(), map->PositionToScreen(c.position), 0.01f, "position to centre");
        EXPECT_EQ(c.position, map->Position()) << "the position set reads back exactly";
        // Any other pixel of the world goes there and back again.
        Vec2 pixel = Centre() + Vec2 { -83, 61 };
        ExpectNear(pixel, map->PositionToScreen(map->ScreenToPosition(pixel)), FloatStepPixels(c.position, c.zoom), "a pixel and back");
    }
}

TEST_F(MapViewTest, ZoomIsHeldToItsRange)
{
    struct Case {
        int requested;
        int expected;
    };
    for (const auto& c : { Case { 21, 20 }, Case { 99, 20 }, Case { -1, 0 }, Case { 7, 7 } }) {
        map->SetZoom(c.requested);
        EXPECT_EQ(c.expected, map->Zoom()) << "requested " << c.requested;
    }
    map->SetZoom(20);
    map->InvokeMethod("ZoomIn");
    EXPECT_EQ(20, map->Zoom());
    map->ZoomAround(Centre(), 25);
    EXPECT_EQ(20, map->Zoom());
    map->SetZoom(0);
    map->InvokeMethod("ZoomOut");
    EXPECT_EQ(0, map->Zoom());
}

TEST_F(MapViewTest, ZoomAroundKeepsThePlaceUnderThePoint)
{
    Vec2 point { 300, 200 };
    Vec2 place = map->ScreenToPosition(point);
    map->ZoomAround(point, 19);
    EXPECT_EQ(19, map->Zoom());
    ExpectNear(point, map->PositionToScreen(place), FloatStepPixels(place, 19), "after zooming in");
    map->ZoomAround(point, 15);
    ExpectNear(point, map->PositionToScreen(place), FloatStepPixels(place, 15), "after zooming out");
}

TEST_F(MapViewTest, PanningMovesTheContentWithTheFinger)
{
    Vec2 before = map->Position();
    map->PanBy({ 120, -40 });
    ExpectNear(Centre() + Vec2 { 120, -40 }, map->PositionToScreen(before), FloatStepPixels(before, 18), "the old centre moved with the content");
    // At zoom 20 a one-pixel pan still moves the view by exactly one pixel, which
    // float degrees (5.7 pixels apart there) could not hold.
    map->SetZoom(20);
    double start = map->Viewport().centre.x;
    for (int i = 0; i < 10; ++i)
        map->PanBy({ -1, 0 });
    EXPECT_NEAR(10.0, (map->Viewport().centre.x - start) * WebMercator::WorldSize(20), 1e-6);
}

TEST_F(MapViewTest, UnusablePositionsAreRefusedOrHeld)
{
    LogCapture log;
    map->SetPosition({ 10, 20 });
    map->SetPosition({ std::numeric_limits<float>::quiet_NaN(), 3 });
    map->SetPosition({ 1, std::numeric_limits<float>::infinity() });
    EXPECT_EQ((Vec2 { 10, 20 }), map->Position());
    EXPECT_EQ(2, log.Count(LogLevel::Warning, "The map position must be finite numbers; the map stays where it is."));

    map->SetPosition({ 10, 89.9f });
    EXPECT_NEAR(85.0511f, map->Position().y, 1e-4f);
    // Panning far past the poles stops at the edge of the world.
    map->SetZoom(3);
    map->PanBy({ 0, 100000 });
    EXPECT_NEAR(85.0511f, map->Position().y, 1e-3f);
}

TEST_F(MapViewTest, PlacesAcrossTheAntimeridianAreDrawnBesideTheView)
{
    map->SetZoom(10);
    map->SetPosition({ 179.99f, 0 });
    Vec2 across = map->PositionToScreen({ -179.99f, 0 });
    // 0.02° east at zoom 10 is about 14.6 pixels, not a world away.
    EXPECT_NEAR(Centre().x + 14.56f, across.x, 0.1f);
    // Reading the position keeps longitudes in -180–180 after panning over the line.
    map->PanBy({ -100, 0 });
    EXPECT_LT(map->Position().x, -179.8f);
}

TEST_F(MapViewTest, TheSceneFindsTheOneActiveMap)
{
    EXPECT_EQ(map, MapView::Instance());
    object->SetActive(false);
    EXPECT_EQ(nullptr, MapView::Instance());
}

}
