/*
 * Converts between degrees, a normalized world and screen pixels, and moves the centre. In
 * normalized units one world is 1 wide at every zoom, so the centre survives a zoom change and
 * only WorldSize differs. PanBy and ZoomAround both finish in ClampCentre, which keeps the centre
 * finite and within the world's height.
 */
#include "platform/map/MapViewport.h"

#include "platform/map/WebMercator.h"

#include <algorithm>
#include <cmath>

namespace Platform {

WorldPoint MapViewport::Normalize(Vec2 position)
{
    // At zoom 0 the world is a single tile, so dividing by the tile size gives 0 to 1.
    WorldPoint world = WebMercator::ToWorld(position, 0);
    return { world.x / WebMercator::tileSize, world.y / WebMercator::tileSize };
}

Vec2 MapViewport::ToPosition(WorldPoint normalized)
{
    // Wraps repeated worlds into the first one: 1.25 and -0.75 both become 0.25.
    double x = normalized.x - std::floor(normalized.x);
    return WebMercator::ToPosition({ x * WebMercator::tileSize, normalized.y * WebMercator::tileSize }, 0);
}

double MapViewport::WorldSize() const { return WebMercator::WorldSize(zoom); }

WorldPoint MapViewport::Origin() const
{
    double size = WorldSize();
    return { centre.x * size - rect.width * 0.5, centre.y * size - rect.height * 0.5 };
}

Vec2 MapViewport::ToScreen(WorldPoint normalized) const
{
    double size = WorldSize();
    WorldPoint origin = Origin();
    return { static_cast<float>(rect.x + (normalized.x * size - origin.x)), static_cast<float>(rect.y + (normalized.y * size - origin.y)) };
}

Vec2 MapViewport::ToScreenNearest(WorldPoint normalized) const
{
    // Picks the copy of the point closest to the centre. With the centre at 0.98 and a point at
    // 0.02, the offset -0.96 rounds to -1 and the point moves to 1.02, just right of the centre.
    double offset = normalized.x - centre.x;
    normalized.x -= std::round(offset);
    return ToScreen(normalized);
}

WorldPoint MapViewport::ToNormalized(Vec2 screen) const
{
    double size = WorldSize();
    WorldPoint origin = Origin();
    return { (origin.x + (screen.x - rect.x)) / size, (origin.y + (screen.y - rect.y)) / size };
}

void MapViewport::PanBy(Vec2 delta)
{
    double size = WorldSize();
    // Content follows the finger, so the centre goes the other way: in a world 256 pixels wide, 64
    // pixels to the right lower x by 0.25.
    centre.x -= delta.x / size;
    centre.y -= delta.y / size;
    ClampCentre();
}

void MapViewport::ClampCentre()
{
    // Tested first because std::clamp does not turn NaN into a number.
    if (!std::isfinite(centre.x))
        centre.x = 0.5;
    if (!std::isfinite(centre.y))
        centre.y = 0.5;
    centre.y = std::clamp(centre.y, 0.0, 1.0);
    // Far from the first world the doubles lose precision; bring it back by whole
    // turns, which changes nothing on the screen.
    if (std::abs(centre.x) > 16)
        centre.x -= std::floor(centre.x);
}

void MapViewport::ZoomAround(Vec2 screen, int newZoom)
{
    newZoom = WebMercator::ClampZoom(newZoom);
    if (newZoom == zoom)
        return;
    // Must be read before zoom changes, since ToNormalized uses the current world size.
    WorldPoint anchor = ToNormalized(screen);
    zoom = newZoom;
    double size = WorldSize();
    // The anchor stays at the same screen offset from the centre.
    double offsetX = (screen.x - (rect.x + rect.width * 0.5)) / size;
    double offsetY = (screen.y - (rect.y + rect.height * 0.5)) / size;
    centre = { anchor.x - offsetX, anchor.y - offsetY };
    ClampCentre();
}

}
