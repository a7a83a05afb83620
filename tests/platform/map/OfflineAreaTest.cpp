// The box of a saved map area: what the command line may give, the tiles that
// cover it, and which tile sources may be saved from at all.
#include "platform/map/OfflineArea.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Platform::OfflineArea;
using Platform::OfflineBox;

// Parse returns an empty result when it accepts the input, so each row compares that with its
// valid flag. The box is given as south, west, north, east.
TEST(OfflineAreaTest, BoxesAndZoomsAreReadStrictly)
{
    struct Case {
        const char* box;
        const char* zooms;
        bool valid;
    };
    const Case cases[] = {
        { "52.36,4.88,52.38,4.90", "13-19", true },
        { "52.36,4.88,52.38,4.90", "16", true },
        { "52.38,4.88,52.36,4.90", "13-19", false }, // south above north
        { "52.36,4.90,52.38,4.88", "13-19", false }, // west right of east
        { "52.36,4.88,52.38", "13-19", false },
        { "52.36,4.88,52.38,4.90,1", "13-19", false },
        { "52.36,4.88,52.38,x", "13-19", false },
        { "-91,4.88,52.38,4.90", "13-19", false },
        { "52.36,4.88,52.38,4.90", "19-13", false },
        { "52.36,4.88,52.38,4.90", "13-21", false },
        { "52.36,4.88,52.38,4.90", "13.5-19", false },
        { "52.36,4.88,52.38,4.90", "", false },
    };
    for (const auto& c : cases) {
        OfflineBox box;
        EXPECT_EQ(OfflineBox::Parse(c.box, c.zooms, box).empty(), c.valid) << c.box << " " << c.zooms;
    }
}

TEST(OfflineAreaTest, TheTilesCoverTheBoxAtEveryZoom)
{
    // The box stops short of the world's edges yet touches every tile: at zoom 2 a column is 90
    // degrees wide, so -170 falls in the first and 170 in the last.
    OfflineBox world { .south = -80, .west = -170, .north = 80, .east = 170, .minimumZoom = 0, .maximumZoom = 2 };
    EXPECT_EQ(world.Tiles().size(), 1u + 4u + 16u);
    // A few hundred metres in Amsterdam: one tile at zoom 13, a handful at 16.
    OfflineBox field { .south = 52.372, .west = 4.890, .north = 52.374, .east = 4.893, .minimumZoom = 13, .maximumZoom = 16 };
    auto tiles = field.Tiles();
    ASSERT_FALSE(tiles.empty());
    // Tiles are listed from the lowest zoom up. Longitude 4.890 gives column 184.89 / 360 * 8192 =
    // 4207.3, hence 4207.
    EXPECT_EQ(tiles.front(), (Platform::TileKey { 13, 4207, 2692 }));
    // Even at zoom 16 a tile is larger than the box, so it can straddle at most two columns and
    // two rows there.
    EXPECT_LE(tiles.size(), 12u);
    // At zoom 19 alone, 6 degrees of longitude are over 8,700 columns. The caller recognises an
    // oversized box by a list longer than the limit.
    OfflineBox country { .south = 50, .west = 2, .north = 54, .east = 8, .minimumZoom = 13, .maximumZoom = 19 };
    EXPECT_GT(country.Tiles().size(), OfflineArea::maximumTiles) << "cut off just past the limit, not counted to the end";
}

// The mark must be the JSON value true: a missing key and the string "yes" are both refused. The
// last check shows that the mark alone is not enough, as a default-constructed source is refused
// despite it.
TEST(OfflineAreaTest, OnlyASourceMarkedForBulkDownloadsMayBeSaved)
{
    Platform::TileSource source("http://127.0.0.1:8470/tiles/{z}/{x}/{y}.png");
    EXPECT_NE(OfflineArea::RefusalFor(source, Platform::Json::object()), "");
    EXPECT_NE(OfflineArea::RefusalFor(source, Platform::Json::parse(R"({"mapTileBulkDownload": "yes"})")), "");
    EXPECT_EQ(OfflineArea::RefusalFor(source, Platform::Json::parse(R"({"mapTileBulkDownload": true})")), "");
    EXPECT_NE(OfflineArea::RefusalFor(Platform::TileSource(), Platform::Json::parse(R"({"mapTileBulkDownload": true})")), "");
}

}
