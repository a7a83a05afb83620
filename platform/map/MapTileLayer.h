#pragma once
// The map's tiles: which ones the view shows, fetching them (through TileFetcher,
// with its memory and disk caches), decoding them into textures and drawing them.
//
// Decoding happens on the main thread while drawing, lazily and within a small
// time budget per frame, so a burst of arriving tiles never stalls a frame; the
// decoded pictures live in the memory cache, whose byte limit bounds them. A tile
// not there yet is drawn from a decoded ancestor already in memory when there is
// one (nothing is fetched for that), and otherwise left out: the map's background
// shows through. The tile plan is made again only when the view changes, so an
// unchanged frame does no allocation here.
#include "platform/map/MapViewport.h"
#include "platform/map/TileCache.h"
#include "platform/map/TileFetcher.h"
#include "platform/map/TileSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace Platform {

class Painter;
class Texture;
class TileDiskCache;

class MapTileLayer {
public:
    MapTileLayer();
    ~MapTileLayer();
    MapTileLayer(const MapTileLayer&) = delete;
    MapTileLayer& operator=(const MapTileLayer&) = delete;

    // An empty source turns tiles off. The disk cache may be null.
    void SetSource(TileSource source, std::shared_ptr<TileDiskCache> disk, TileFetcher::Options options = {});
    const TileSource& Source() const { return _source; }
    bool HasSource() const { return !_source.IsEmpty(); }
    TileCache& Memory() { return _memory; }

    // Plans the view's tiles when the view changed and finds their pictures for
    // this frame (decoding within the budget). True when opaque pictures will cover
    // the whole view, so nothing needs drawing under them.
    bool Prepare(const MapViewport& viewport);
    // Draws what Prepare found.
    void Draw(Painter& painter, float opacity);
    // Plans the tiles again at the next Prepare.
    void Invalidate() { _planValid = false; }

    // Of the last Prepare: tiles the view covers, found at their own zoom, and found
    // nowhere at all (left to the background).
    int VisibleCount() const { return static_cast<int>(_plan.size()); }
    int DrawnCount() const { return _drawn; }
    int MissingCount() const { return _missing; }
    // Tiles asked for and not arrived or failed yet.
    std::size_t PendingCount() const { return _fetcher ? _fetcher->Pending() : 0; }
    // Of the last Prepare: tiles are missing from the view for want of a source, a
    // network or pictures that decode (not merely because they are on their way).
    bool Unavailable() const;
    // Whether tiles of an area saved for offline use are drawn.
    bool ShowsSavedArea() const { return _saved > 0; }

    // Runs on the main thread when a tile has arrived, so the map can draw again.
    std::function<void()> onTileArrived;

    // Decoding stops for the frame once this much time has gone into it (at least
    // one tile is decoded per frame when one is waiting).
    double decodeBudgetSeconds { 0.003 };
    // How many zoom levels up a missing tile may borrow a picture from.
    int ancestorLevels { 4 };

private:
    struct PlannedTile {
        TileKey key;
        Vec2 origin;
    };
    struct FoundPicture {
        std::shared_ptr<Texture> texture;
        Rect source;
        Rect destination;
    };
    struct Lookup {
        std::shared_ptr<Texture> texture;
        bool opaque { false };
        bool saved { false };
    };
    enum class Reach {
        // Asks the fetcher for a tile that is missing or stale, and decodes it.
        FetchAndDecode,
        // Takes only a picture already decoded in memory.
        DecodedOnly,
    };

    void Plan(const MapViewport& viewport);
    // The decoded picture of a tile in memory, decoding it when the budget allows.
    Lookup TextureFor(const TileKey& key, Reach reach);

    TileSource _source;
    TileCache _memory;
    std::unique_ptr<TileFetcher> _fetcher;
    std::vector<PlannedTile> _plan;
    std::vector<FoundPicture> _found;
    std::vector<TileKey> _visibleKeys;
    MapViewport _plannedFor;
    bool _planValid { false };
    // The planned tiles reach every edge of the view (not so where the view shows
    // beyond the north or south end of the world).
    bool _planFillsView { false };
    bool _decodeFailureLogged { false };
    int _drawn { 0 };
    int _missing { 0 };
    int _saved { 0 };
    // Set at the start of each Draw; zero means the budget is spent.
    double _decodeDeadline { 0 };
    int _decodedThisFrame { 0 };
};

}
