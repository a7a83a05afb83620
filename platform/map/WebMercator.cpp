/*
 * Converts between degrees, world pixels and tile numbers, and lists the tiles a view needs. The
 * methods keep no state and clamp the zoom they are given, directly or through WorldSize and
 * TilesAcross. World x may run past either edge of the world, and only the column in a TileKey is
 * wrapped; latitude and rows are clamped instead, since the world does not repeat northwards or
 * southwards.
 */
#include "platform/map/WebMercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform {
namespace {
// Degrees in one radian: multiply to get degrees, divide to get radians.
constexpr double degrees = 180.0 / std::numbers::pi;

int WrapTile(long long x, int across)
{
    // The remainder of a negative number is negative in C++, so it is shifted up: with 4 tiles
    // across, column -1 becomes 3 and column 4 becomes 0.
    long long wrapped = x % across;
    return static_cast<int>(wrapped < 0 ? wrapped + across : wrapped);
}
}

int WebMercator::ClampZoom(int zoom) { return std::clamp(zoom, minZoom, maxZoom); }

double WebMercator::ClampLatitude(double latitude)
{
    // std::clamp would let NaN through, and it would then reach the conversion to a tile number,
    // which is undefined for NaN.
    if (std::isnan(latitude))
        return 0;
    return std::clamp(latitude, -maxLatitude, maxLatitude);
}

double WebMercator::WorldSize(int zoom) { return std::ldexp(static_cast<double>(tileSize), ClampZoom(zoom)); }

int WebMercator::TilesAcross(int zoom) { return 1 << ClampZoom(zoom); }

WorldPoint WebMercator::ToWorld(Vec2 position, int zoom)
{
    double size = WorldSize(zoom);
    double latitude = ClampLatitude(position.y) / degrees;
    double x = (static_cast<double>(position.x) + 180.0) / 360.0 * size;
    // The asinh term is pi at the northern limit, 0 at the equator and -pi at the southern limit,
    // so y runs from 0 through size / 2 to size.
    double y = (1.0 - std::asinh(std::tan(latitude)) / std::numbers::pi) / 2.0 * size;
    return { x, y };
}

Vec2 WebMercator::ToPosition(WorldPoint point, int zoom)
{
    double size = WorldSize(zoom);
    double y = std::clamp(point.y, 0.0, size);
    double longitude = point.x / size * 360.0 - 180.0;
    double latitude = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / size))) * degrees;
    return { static_cast<float>(longitude), static_cast<float>(latitude) };
}

TileKey WebMercator::TileAt(WorldPoint point, int zoom)
{
    zoom = ClampZoom(zoom);
    int across = TilesAcross(zoom);
    // Rounds down before the cast, which alone would round towards zero: x = -10 belongs to column
    // -1, not 0.
    auto column = static_cast<long long>(std::floor(point.x / tileSize));
    auto row = static_cast<long long>(std::floor(point.y / tileSize));
    // A point on the southern edge has y equal to the world's size and so gives row = across; the
    // clamp brings it back to the last row.
    return { zoom, WrapTile(column, across), static_cast<int>(std::clamp<long long>(row, 0, across - 1)) };
}

TileKey WebMercator::TileAt(Vec2 position, int zoom) { return TileAt(ToWorld(position, zoom), zoom); }

WorldPoint WebMercator::TileOrigin(const TileKey& key)
{
    // Keys made here carry wrapped columns, so the corner lies between 0 and WorldSize. To place a
    // tile beyond the antimeridian, a caller has to shift it by whole world widths.
    return { static_cast<double>(key.x) * tileSize, static_cast<double>(key.y) * tileSize };
}

std::vector<TileKey> WebMercator::VisibleTiles(Vec2 centre, int zoom, double viewWidth, double viewHeight)
{
    zoom = ClampZoom(zoom);
    int across = TilesAcross(zoom);
    WorldPoint middle = ToWorld(centre, zoom);
    viewWidth = std::max(0.0, viewWidth);
    viewHeight = std::max(0.0, viewHeight);
    auto first = [](double from) { return static_cast<long long>(std::floor(from / tileSize)); };
    // A tile that only touches the view's edge is not visible.
    auto last = [](double to, long long from) { return std::max(from, static_cast<long long>(std::ceil(to / tileSize)) - 1); };
    // At zoom 2 with the middle at x = 512 and a view 512 wide, the view spans 256 to 768: left is
    // 1 and right is 3 - 1 = 2. A view of no width still gets one column, as last does not go
    // below left.
    long long left = first(middle.x - viewWidth / 2);
    long long right = last(middle.x + viewWidth / 2, left);
    long long top = first(middle.y - viewHeight / 2);
    long long bottom = last(middle.y + viewHeight / 2, top);
    // Rows outside the world are dropped; a view wholly above or below it still gets the nearest
    // row.
    top = std::clamp<long long>(top, 0, across - 1);
    bottom = std::clamp<long long>(bottom, top, across - 1);
    // A view wider than the world shows each column once.
    if (right - left + 1 > across) {
        // Exactly across columns around the middle, so that wrapping yields no key twice. At zoom
        // 1 these are the middle's column and the one to its left.
        left = first(middle.x) - across / 2;
        right = left + across - 1;
    }

    struct Candidate {
        TileKey key;
        double distance;
    };
    std::vector<Candidate> candidates;
    for (long long row = top; row <= bottom; ++row) {
        for (long long column = left; column <= right; ++column) {
            TileKey key { zoom, WrapTile(column, across), static_cast<int>(row) };
            // Measured from the unwrapped column, so a tile across the antimeridian sorts by where
            // it appears in the view and not by its wrapped number.
            double dx = (static_cast<double>(column) + 0.5) * tileSize - middle.x;
            double dy = (static_cast<double>(row) + 0.5) * tileSize - middle.y;
            candidates.push_back({ key, dx * dx + dy * dy });
        }
    }
    // Stable, so tiles at equal distance keep their row and column order and the same view gives
    // the same list.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<TileKey> tiles;
    tiles.reserve(candidates.size());
    for (const auto& candidate : candidates)
        tiles.push_back(candidate.key);
    return tiles;
}

double WebMercator::MetresPerPixel(double latitude, int zoom)
{
    double circumference = 2.0 * std::numbers::pi * earthRadius;
    // A pixel covers less ground away from the equator: about 156543 metres at latitude 0 and zoom
    // 0, half that at latitude 60, and half again for each zoom step.
    return circumference * std::cos(ClampLatitude(latitude) / degrees) / WorldSize(zoom);
}

}
