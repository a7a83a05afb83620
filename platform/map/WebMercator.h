#pragma once
// The Web Mercator projection of slippy maps: positions in degrees to pixels of the
// world image at an integer zoom, with 256-pixel square tiles.
//
// Positions are Vec2 with x the longitude and y the latitude, in degrees, as
// everywhere in the console. Latitudes are clamped to the projection's limit
// (about ±85.05°, where the world image becomes square); zooms to 0–20. Longitudes
// are not wrapped, so a map dragged across the antimeridian stays continuous; tile
// numbers are.
#include "platform/map/TileKey.h"
#include "platform/map/WorldPoint.h"
#include "platform/scene/Geometry.h"

#include <vector>

namespace Platform {

class WebMercator {
public:
    static constexpr int tileSize { 256 };
    static constexpr int minZoom { 0 };
    static constexpr int maxZoom { 20 };
    static constexpr double maxLatitude { 85.05112877980659 };
    // The sphere the projection uses (WGS 84 semi-major axis), in metres.
    static constexpr double earthRadius { 6378137.0 };

    static int ClampZoom(int zoom);
    static double ClampLatitude(double latitude);
    // Pixels across the whole world at this zoom.
    static double WorldSize(int zoom);
    static int TilesAcross(int zoom);

    static WorldPoint ToWorld(Vec2 position, int zoom);
    static Vec2 ToPosition(WorldPoint point, int zoom);

    static TileKey TileAt(Vec2 position, int zoom);
    static TileKey TileAt(WorldPoint point, int zoom);
    // The world pixel of the tile's top-left corner.
    static WorldPoint TileOrigin(const TileKey& key);
    // Every tile a view of this size (pixels) centred on the position shows, the
    // centre's tile first and then outwards, each tile once.
    static std::vector<TileKey> VisibleTiles(Vec2 centre, int zoom, double viewWidth, double viewHeight);

    // Ground metres one pixel covers at this latitude and zoom (for a scale bar).
    static double MetresPerPixel(double latitude, int zoom);
};

}
