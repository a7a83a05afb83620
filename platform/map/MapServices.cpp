/*
 * Holds one set of map services for the whole process and hands out references to its parts.
 * UseConfiguration builds the set from settings, and Use replaces all four parts together. A
 * reference from a getter shows the new value after a later Use, so a caller that needs the old
 * one must copy it.
 */
#include "platform/map/MapServices.h"

#include "platform/map/OfflineArea.h"
#include "platform/map/TileDiskCache.h"

namespace Platform {
namespace {
struct Services {
    TileSource source;
    std::shared_ptr<TileDiskCache> disk;
    TileFetcher::Options options;
    Geocoder geocoder;
};

// Built on the first call, so it does not depend on the order in which other static objects are
// set up.
Services& Current()
{
    static Services services;
    return services;
}
}

void MapServices::UseConfiguration(const Json& settings)
{
    TileSource source = TileSource::FromSettings(settings);
    std::shared_ptr<TileDiskCache> disk;
    // Both folders are derived from the source, so without one there is neither a disk cache nor a
    // saved area. They are worked out before the source is moved away below.
    if (!source.IsEmpty())
        disk = std::make_shared<TileDiskCache>(TileDiskCache::Options { .folder = TileDiskCache::DefaultFolder(source) });
    TileFetcher::Options options;
    if (!source.IsEmpty())
        options.savedArea = OfflineArea::FolderFor(source);
    Use(std::move(source), std::move(disk), Geocoder::FromSettings(settings), options);
}

void MapServices::Use(TileSource source, std::shared_ptr<TileDiskCache> disk, Geocoder geocoder, TileFetcher::Options options)
{
    auto& services = Current();
    services.source = std::move(source);
    services.disk = std::move(disk);
    services.geocoder = std::move(geocoder);
    services.options = options;
}

void MapServices::Reset() { Use({}, nullptr, Geocoder()); }

const TileSource& MapServices::Tiles() { return Current().source; }

const std::shared_ptr<TileDiskCache>& MapServices::DiskCache() { return Current().disk; }

const TileFetcher::Options& MapServices::FetcherOptions() { return Current().options; }

const Geocoder& MapServices::Geocoding() { return Current().geocoder; }

}
