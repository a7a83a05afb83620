#pragma once
// What part of the world a map shows, and the conversions between its screen
// rectangle and the world.
//
// The centre is kept in normalised world units (the world image of zoom 0 scaled
// to 0–1, x east and y south) as doubles, so panning at zoom 20 stays smooth to
// the pixel where float degrees would step by several pixels. x is not wrapped:
// a map dragged across the antimeridian stays continuous.
#include "platform/map/WorldPoint.h"
#include "platform/scene/Geometry.h"

namespace Platform {

class MapViewport {
public:
    // The map's rectangle on the screen, in logical pixels.
    Rect rect {};
    int zoom { 0 };
    WorldPoint centre { 0.5, 0.5 };

    static WorldPoint Normalize(Vec2 position);
    // Degrees, with the longitude brought into -180–180.
    static Vec2 ToPosition(WorldPoint normalized);

    // Pixels across the whole world at this viewport's zoom.
    double WorldSize() const;
    // The world pixel (at this zoom) at the top-left corner of the rectangle.
    WorldPoint Origin() const;

    Vec2 ToScreen(WorldPoint normalized) const;
    // The same, taking the copy of the world nearest to the centre, so points just
    // across the antimeridian are drawn beside the view rather than a world away.
    Vec2 ToScreenNearest(WorldPoint normalized) const;
    WorldPoint ToNormalized(Vec2 screen) const;

    Vec2 PositionToScreen(Vec2 position) const { return ToScreenNearest(Normalize(position)); }
    Vec2 ScreenToPosition(Vec2 screen) const { return ToPosition(ToNormalized(screen)); }

    // Moves the centre so that the content moves by `delta` screen pixels.
    void PanBy(Vec2 delta);
    // Keeps the centre inside the world from north to south.
    void ClampCentre();
    // Changes the zoom keeping the world point under `screen` where it is.
    void ZoomAround(Vec2 screen, int newZoom);

    friend bool operator==(const MapViewport& a, const MapViewport& b)
    {
        return a.rect == b.rect && a.zoom == b.zoom && a.centre == b.centre;
    }
};

}
