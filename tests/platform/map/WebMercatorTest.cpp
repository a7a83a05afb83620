#include "platform/map/WebMercator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace Platform {
// Ordered sets of tiles in the expectations below.
bool operator<(const TileKey& a, const TileKey& b) { return std::tie(a.zoom, a.x, a.y) < std::tie(b.zoom, b.x, b.y); }
}

using Platform::TileKey;
using Platform::Vec2;
using Platform::WebMercator;
using Platform::WorldPoint;

TEST(WebMercatorTest, PositionsRoundTripThroughWorldPixels)
{
    struct Case {
        Vec2 position;
        int zoom;
    };
    const Case cases[] = {
        { { 0, 0 }, 0 },
        { { -0.1278f, 51.5074f }, 10 },
        { { 139.6917f, 35.6895f }, 15 },
        { { -70.6693f, -33.4489f }, 20 },
        { { 179.9999f, 85.05f }, 3 },
        { { -180, -85.05f }, 20 },
        { { 13.4050f, 52.5200f }, 18 },
        { { 151.2093f, -33.8688f }, 7 },
    };
    for (const auto& row : cases) {
        auto world = WebMercator::ToWorld(row.position, row.zoom);
        auto back = WebMercator::ToPosition(world, row.zoom);
        EXPECT_NEAR(back.x, row.position.x, 1e-4) << row.position.x << "," << row.position.y << " @" << row.zoom;
        EXPECT_NEAR(back.y, row.position.y, 1e-4) << row.position.x << "," << row.position.y << " @" << row.zoom;
        // And the other way round, to well under a pixel even at zoom 20.
        auto again = WebMercator::ToWorld(back, row.zoom);
        double tolerance = std::max(1e-6, WebMercator::WorldSize(row.zoom) * 1e-7);
        EXPECT_NEAR(again.x, world.x, tolerance);
        EXPECT_NEAR(again.y, world.y, tolerance);
    }
}

TEST(WebMercatorTest, KnownPixelsAndTiles)
{
    EXPECT_EQ(WebMercator::ToWorld({ 0, 0 }, 0), (WorldPoint { 128, 128 }));
    EXPECT_NEAR(WebMercator::ToWorld({ -180, static_cast<float>(WebMercator::maxLatitude) }, 1).y, 0, 1e-3);
    EXPECT_NEAR(WebMercator::ToWorld({ 180, -90 }, 1).x, 512, 1e-9);
    EXPECT_NEAR(WebMercator::ToWorld({ 180, -90 }, 1).y, 512, 1e-9);

    struct Case {
        Vec2 position;
        int zoom;
        TileKey tile;
    };
    const Case cases[] = {
        { { 0, 0 }, 0, { 0, 0, 0 } },
        { { 0.0001f, -0.0001f }, 1, { 1, 1, 1 } },
        { { -0.0001f, 0.0001f }, 1, { 1, 0, 0 } },
        { { -0.1278f, 51.5074f }, 10, { 10, 511, 340 } },
        // Beyond the Mercator limit the row is the first or the last.
        { { 10, 89.9f }, 4, { 4, 8, 0 } },
        { { 10, -89.9f }, 4, { 4, 8, 15 } },
        // Columns wrap around the antimeridian.
        { { 180, 0 }, 2, { 2, 0, 2 } },
        { { -190, 0 }, 2, { 2, 3, 2 } },
        { { 530, 0 }, 2, { 2, 3, 2 } },
    };
    for (const auto& row : cases)
        EXPECT_EQ(WebMercator::TileAt(row.position, row.zoom), row.tile) << row.tile.ToString();
    EXPECT_EQ(WebMercator::TileOrigin({ 10, 511, 340 }), (WorldPoint { 511 * 256.0, 340 * 256.0 }));
}

TEST(WebMercatorTest, ZoomAndLatitudeAreClamped)
{
    EXPECT_EQ(WebMercator::ClampZoom(-3), 0);
    EXPECT_EQ(WebMercator::ClampZoom(12), 12);
    EXPECT_EQ(WebMercator::ClampZoom(21), 20);
    EXPECT_EQ(WebMercator::WorldSize(25), WebMercator::WorldSize(20));
    EXPECT_EQ(WebMercator::WorldSize(-1), 256);
    EXPECT_EQ(WebMercator::TilesAcross(40), 1 << 20);
    EXPECT_EQ(WebMercator::TileAt(Vec2 { 0, 0 }, 99).zoom, 20);

    EXPECT_EQ(WebMercator::ClampLatitude(90), WebMercator::maxLatitude);
    EXPECT_EQ(WebMercator::ClampLatitude(-91), -WebMercator::maxLatitude);
    EXPECT_EQ(WebMercator::ClampLatitude(45), 45);
    EXPECT_EQ(WebMercator::ClampLatitude(std::nan("")), 0);
    // The pole lands on the world's edge, not at infinity.
    EXPECT_EQ(WebMercator::ToWorld({ 0, 90 }, 5).y, WebMercator::ToWorld({ 0, 85.06f }, 5).y);
    EXPECT_TRUE(std::isfinite(WebMercator::ToWorld({ 0, -90 }, 5).y));
    EXPECT_NEAR(WebMercator::ToPosition({ 0, -1000 }, 3).y, WebMercator::maxLatitude, 1e-4);
}

TEST(WebMercatorTest, MetresPerPixelShrinkWithLatitudeAndZoom)
{
    EXPECT_NEAR(WebMercator::MetresPerPixel(0, 0), 156543.03392, 1e-3);
    EXPECT_NEAR(WebMercator::MetresPerPixel(0, 18), 0.597164, 1e-6);
    EXPECT_NEAR(WebMercator::MetresPerPixel(60, 10), 156543.03392 / 1024 / 2, 1e-6);
    EXPECT_GT(WebMercator::MetresPerPixel(89, 10), 0);
}

TEST(WebMercatorTest, VisibleTilesCoverTheViewCentreFirst)
{
    const TileKey centre[] = { { 2, 1, 1 }, { 2, 2, 1 }, { 2, 1, 2 }, { 2, 2, 2 } };
    // A 512 × 512 view centred on the corner of four tiles shows exactly those.
    auto exact = WebMercator::VisibleTiles({ 0, 0 }, 2, 512, 512);
    EXPECT_EQ(std::set<TileKey>(exact.begin(), exact.end()), std::set<TileKey>(std::begin(centre), std::end(centre)));
    // A little more shows a ring around them, after them.
    auto wider = WebMercator::VisibleTiles({ 0, 0 }, 2, 600, 600);
    ASSERT_EQ(wider.size(), 16u);
    EXPECT_EQ(std::set<TileKey>(wider.begin(), wider.begin() + 4), std::set<TileKey>(std::begin(centre), std::end(centre)));
    EXPECT_EQ(std::set<TileKey>(wider.begin(), wider.end()).size(), 16u);

    // A view wider than the world shows every column once; rows stop at the poles.
    EXPECT_EQ(WebMercator::VisibleTiles({ 0, 0 }, 1, 5000, 5000).size(), 4u);
    // Across the antimeridian the columns wrap.
    std::set<int> columns;
    for (const auto& key : WebMercator::VisibleTiles({ 180, 10 }, 3, 256, 10))
        columns.insert(key.x);
    EXPECT_EQ(columns, (std::set<int> { 0, 7 }));
    // An empty view still has the tile under its centre.
    EXPECT_EQ(WebMercator::VisibleTiles({ 0.5f, 0.5f }, 3, 0, 0), (std::vector<TileKey> { WebMercator::TileAt(Vec2 { 0.5f, 0.5f }, 3) }));
}
