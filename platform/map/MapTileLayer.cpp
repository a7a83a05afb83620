/*
 * Turns a view into a list of placed tiles, finds a picture for each and draws them. Prepare comes
 * first in a frame: it calls Plan when the view has changed, then asks TextureFor for each tile
 * and fills the list that Draw paints. Encoded bytes and decoded pictures share one memory cache,
 * which the fetcher is also given. Arriving tiles are reported through a callback, and their
 * decoding waits for a later Prepare.
 */
#include "platform/map/MapTileLayer.h"

#include "platform/core/Log.h"
#include "platform/map/TileDiskCache.h"
#include "platform/map/TileTexture.h"
#include "platform/map/WebMercator.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Texture.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Platform {
namespace {
// A steady clock, so that setting the system time cannot stretch or cut the decoding budget.
double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

MapTileLayer::MapTileLayer()
{
    _plan.reserve(64);
    _found.reserve(64);
}

// Members are destroyed in reverse order of declaration, so the fetcher goes before the memory
// cache it was given. Keep that order in the header.
MapTileLayer::~MapTileLayer() = default;

void MapTileLayer::SetSource(TileSource source, std::shared_ptr<TileDiskCache> disk, TileFetcher::Options options)
{
    // The old fetcher goes before the cache it was given is emptied.
    _fetcher.reset();
    _memory.Clear();
    _source = std::move(source);
    _planValid = false;
    _plan.clear();
    _visibleKeys.clear();
    _drawn = 0;
    _missing = 0;
    _saved = 0;
    _decodeFailureLogged = false;
    if (_source.IsEmpty())
        return;
    _fetcher = std::make_unique<TileFetcher>(_source, _memory, std::move(disk), options);
    // The callback is looked up when a tile arrives, so onTileArrived may be set or replaced after
    // this call.
    _fetcher->onTileReady = [this](const TileKey&) {
        if (onTileArrived)
            onTileArrived();
    };
}

void MapTileLayer::Plan(const MapViewport& viewport)
{
    _plannedFor = viewport;
    _planValid = true;
    _plan.clear();
    _planFillsView = false;
    const Rect& rect = viewport.rect;
    if (rect.width <= 0 || rect.height <= 0)
        return;
    constexpr double size = WebMercator::tileSize;
    int across = WebMercator::TilesAcross(viewport.zoom);
    WorldPoint origin = viewport.Origin();
    auto firstColumn = static_cast<long long>(std::floor(origin.x / size));
    // The small step back keeps a view that ends exactly on a tile edge from taking in one more
    // column: two tiles wide from 0 gives columns 0 and 1, not 2.
    auto lastColumn = static_cast<long long>(std::floor((origin.x + rect.width - 0.001) / size));
    auto topRow = static_cast<long long>(std::floor(origin.y / size));
    auto bottomRow = static_cast<long long>(std::floor((origin.y + rect.height - 0.001) / size));
    // Taken before the rows are clamped, since clamping hides that the view reaches past the top
    // or bottom of the world.
    _planFillsView = topRow >= 0 && bottomRow <= across - 1;
    auto firstRow = std::max(0LL, topRow);
    auto lastRow = std::min<long long>(across - 1, bottomRow);
    // Every tile is placed from one rounded corner, so neighbours meet without seams.
    float left = std::round(static_cast<float>(rect.x + (static_cast<double>(firstColumn) * size - origin.x)));
    float top = std::round(static_cast<float>(rect.y + (static_cast<double>(firstRow) * size - origin.y)));
    for (long long row = firstRow; row <= lastRow; ++row)
        for (long long column = firstColumn; column <= lastColumn; ++column) {
            // Columns wrap around the world, and % keeps the sign: at zoom 2, with 4 tiles across,
            // column -1 becomes 3. The position uses the unwrapped column, so one tile can appear
            // several times in a wide view.
            long long wrapped = column % across;
            if (wrapped < 0)
                wrapped += across;
            TileKey key { viewport.zoom, static_cast<int>(wrapped), static_cast<int>(row) };
            Vec2 at { left + static_cast<float>((column - firstColumn) * WebMercator::tileSize),
                top + static_cast<float>((row - firstRow) * WebMercator::tileSize) };
            _plan.push_back({ key, at });
        }
    // Requests go out from the centre outwards, so the middle of the view comes first.
    Vec2 middle = rect.Center();
    auto distance = [&](const PlannedTile& tile) {
        float dx = tile.origin.x + size * 0.5f - middle.x;
        float dy = tile.origin.y + size * 0.5f - middle.y;
        return dx * dx + dy * dy;
    };
    // Prepare walks the plan in this order, so the decoding budget goes to the middle first too.
    // Squared distances sort the same as real ones.
    std::sort(_plan.begin(), _plan.end(), [&](const PlannedTile& a, const PlannedTile& b) { return distance(a) < distance(b); });

    if (!_fetcher)
        return;
    // Compares order as well as content. A small pan that changes neither does not call the
    // fetcher again.
    bool sameKeys = _visibleKeys.size() == _plan.size();
    for (std::size_t i = 0; sameKeys && i < _plan.size(); ++i)
        sameKeys = _visibleKeys[i] == _plan[i].key;
    if (sameKeys)
        return;
    _visibleKeys.clear();
    for (const auto& tile : _plan)
        _visibleKeys.push_back(tile.key);
    _fetcher->KeepOnly(_visibleKeys);
}

MapTileLayer::Lookup MapTileLayer::TextureFor(const TileKey& key, Reach reach)
{
    bool fetch = reach == Reach::FetchAndDecode;
    const TileCache::Entry* entry = fetch && _fetcher ? _fetcher->Request(key) : _memory.Find(key);
    if (!entry)
        return {};
    // A tile whose decoding failed also has an attachment, but one without a texture. It ends here
    // with an empty result instead of being decoded again every frame.
    if (entry->attachment) {
        auto* decoded = dynamic_cast<const TileTexture*>(entry->attachment.get());
        return decoded ? Lookup { decoded->GetTexture(), decoded->IsOpaque(), entry->saved } : Lookup {};
    }
    if (!fetch || !entry->bytes)
        return {};
    // The first decode of a frame ignores the deadline, so waiting tiles make progress even when
    // the budget is tiny. The check comes before the work, so the last decode may run past it.
    if (_decodedThisFrame > 0 && SecondsNow() > _decodeDeadline)
        return {};
    ++_decodedThisFrame;
    auto decoded = std::make_shared<TileTexture>(TileTexture::Decode(*entry->bytes));
    if (!decoded->GetTexture() && !_decodeFailureLogged) {
        _decodeFailureLogged = true;
        Log::Warning("Map tiles from " + _source.Host() + " are not pictures that can be decoded; the map shows its background where they are.");
    }
    // Taken before the attach, because `decoded` is moved from and `entry` may be gone afterwards.
    Lookup found { decoded->GetTexture(), decoded->IsOpaque(), entry->saved };
    // Attaching may evict other tiles; `entry` is not used after it.
    _memory.Attach(key, std::move(decoded));
    return found;
}

bool MapTileLayer::Prepare(const MapViewport& viewport)
{
    _found.clear();
    _drawn = 0;
    _missing = 0;
    if (!_planValid || !(viewport == _plannedFor))
        Plan(viewport);
    // With no fetcher and nothing in memory no lookup can succeed, so the whole plan counts as
    // missing.
    if (_plan.empty() || (!_fetcher && _memory.Count() == 0)) {
        _missing = static_cast<int>(_plan.size());
        return false;
    }
    _decodedThisFrame = 0;
    _decodeDeadline = SecondsNow() + decodeBudgetSeconds;
    bool opaque = true;
    constexpr float size = WebMercator::tileSize;
    for (const auto& tile : _plan) {
        Rect destination { tile.origin.x, tile.origin.y, size, size };
        if (auto own = TextureFor(tile.key, Reach::FetchAndDecode); own.texture) {
            Rect whole { 0, 0, static_cast<float>(own.texture->Width()), static_cast<float>(own.texture->Height()) };
            _found.push_back({ std::move(own.texture), whole, destination });
            opaque = opaque && own.opaque;
            ++_drawn;
            _saved += own.saved ? 1 : 0;
            continue;
        }
        bool borrowed = false;
        for (int up = 1; up <= ancestorLevels && up <= tile.key.zoom && !borrowed; ++up) {
            // Each level up halves the column and row. Tile 13, 6 at zoom 5 has the ancestor 3, 1
            // at zoom 3 for `up` = 2.
            TileKey parent { tile.key.zoom - up, tile.key.x >> up, tile.key.y >> up };
            auto ancestor = TextureFor(parent, Reach::DecodedOnly);
            if (!ancestor.texture)
                continue;
            // The ancestor covers 1 << up tiles each way, and the low bits say which part is ours.
            // For that tile the mask is 3 and the part 1, 2, so a 256 pixel picture gives a 64
            // pixel square at 64, 128. The width serves both axes, so pictures are taken to be
            // square.
            float part = static_cast<float>(ancestor.texture->Width()) / static_cast<float>(1 << up);
            int mask = (1 << up) - 1;
            Rect source { static_cast<float>(tile.key.x & mask) * part, static_cast<float>(tile.key.y & mask) * part, part, part };
            _found.push_back({ std::move(ancestor.texture), source, destination });
            opaque = opaque && ancestor.opaque;
            borrowed = true;
        }
        if (!borrowed)
            ++_missing;
    }
    // Borrowed pictures count as cover too; one hole or one see-through picture means the
    // background is needed.
    return _planFillsView && _missing == 0 && opaque;
}

bool MapTileLayer::Unavailable() const
{
    if (_missing == 0)
        return false;
    // Missing tiles that are merely on their way give false here, as long as the last fetch worked
    // and no picture failed to decode.
    return !_fetcher || _fetcher->LastFetchFailed() || _decodeFailureLogged;
}

void MapTileLayer::Draw(Painter& painter, float opacity)
{
    Color tint { 1, 1, 1, opacity };
    // Each entry shares ownership of its texture, so a tile evicted from memory since Prepare can
    // still be drawn.
    for (const auto& picture : _found)
        painter.DrawTexture(*picture.texture, picture.source, picture.destination, tint);
}

}
