#pragma once
// Where new map views take their tile source, disk cache and address search from.
//
// Until the application calls UseConfiguration at start-up, maps have no tile
// source and no geocoding endpoint: they draw their background, grid and scale
// bar and answer every search with an empty response. So tests and tools that
// make a map never reach out to a public server unless they ask for it.
#include "platform/json/Json.h"
#include "platform/map/Geocoder.h"
#include "platform/map/TileFetcher.h"
#include "platform/map/TileSource.h"

#include <memory>

namespace Platform {

class TileDiskCache;

class MapServices {
public:
    // Takes the tile source ("mapTileURL", "mapTileAttribution") and the
    // geocoding endpoint ("geocodingURL") from the configuration's values; tiles
    // are kept on disk in the user's cache folder.
    static void UseConfiguration(const Json& settings);
    // Explicit services (tests, benchmarks, tools). A null disk cache keeps tiles
    // in memory only.
    static void Use(TileSource source, std::shared_ptr<TileDiskCache> disk, Geocoder geocoder, TileFetcher::Options options = {});
    // Back to no tiles and no search.
    static void Reset();

    static const TileSource& Tiles();
    static const std::shared_ptr<TileDiskCache>& DiskCache();
    static const TileFetcher::Options& FetcherOptions();
    static const Geocoder& Geocoding();
};

}
