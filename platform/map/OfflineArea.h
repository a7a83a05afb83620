#pragma once
// A map area saved for a field without internet: every tile of a box at a range of
// zooms, downloaded while online into a tile folder (z/x/y.png) that nothing evicts
// and that never expires, so that the map has its tiles for the whole match. The
// same folder can be served by a field server or packed as MBTiles.
//
// Public tile servers forbid bulk downloads unless their policy allows them, so an
// area is saved only from a source the configuration marks with
// "mapTileBulkDownload": true; then with the application's user agent, at most two
// requests at a time. A download that stops half way goes on where it was: tiles
// already saved are not asked for again.
#include "platform/json/Json.h"
#include "platform/map/TileSource.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

struct OfflineBox {
    double south { 0 };
    double west { 0 };
    double north { 0 };
    double east { 0 };
    int minimumZoom { 13 };
    int maximumZoom { 19 };

    // The box around the points (latitude, longitude) with a margin in metres; false
    // when there is no point. (0, 0) is a place never set and is left out.
    static bool Around(const std::vector<std::pair<double, double>>& points, double marginMetres, OfflineBox& box);
    // "S,W,N,E" in degrees and "13-19"; what is wrong, or empty.
    static std::string Parse(const std::string& box, const std::string& zooms, OfflineBox& parsed);
    // The tiles that cover the box at each zoom, shallowest first.
    std::vector<TileKey> Tiles() const;
    std::string Bounds() const;
};

class OfflineArea {
public:
    static constexpr std::string_view bulkSetting { "mapTileBulkDownload" };
    static constexpr int parallelRequests = 2;
    // More than this many tiles is not an area but a country.
    static constexpr std::size_t maximumTiles = 200'000;
    // What a typical map tile weighs, for the estimate shown before a download.
    static constexpr std::uint64_t typicalTileBytes = 15 * 1024;

    struct Progress {
        std::size_t total { 0 };
        std::size_t done { 0 };
        std::size_t alreadySaved { 0 };
        std::size_t failed { 0 };
        std::uint64_t bytes { 0 };
        std::string lastError {};
    };

    // "12.3 MB"
    static std::string SizeText(std::uint64_t bytes);
    // Why areas cannot be saved from this source, or empty when they can.
    static std::string RefusalFor(const TileSource& source, const Json& settings);
    // The folder of the areas saved from the source: <data>/offline-map/<source>.
    static std::filesystem::path FolderFor(const TileSource& source);
    static std::filesystem::path TilePath(const std::filesystem::path& folder, const TileKey& key);

    OfflineArea(TileSource source, std::filesystem::path folder);

    // Downloads what the folder does not hold yet; `onProgress` runs on this thread
    // after each tile. Blocks until every tile was tried.
    // Stops early when `stop` becomes true.
    Progress Save(const std::vector<TileKey>& tiles, const std::function<void(const Progress&)>& onProgress = {},
        const std::atomic<bool>* stop = nullptr);

private:
    TileSource _source;
    std::filesystem::path _folder;
};

}
