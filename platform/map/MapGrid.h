#pragma once
// What the map draws under its tiles: a plain neutral background and a grid of
// meridians and parallels at round degrees, labelled at the edges. Tiles cover
// it where they are; without a tile source, a network or a tile, it is what the
// map shows, so positions can still be read and markers placed. The labels are
// dark in a light halo, so they read in sunlight over the lines and the tiles.
//
// The lines and their label texts are worked out again only when the view
// changes; an unchanged frame draws from them without allocating.
#include "platform/map/MapViewport.h"
#include "platform/scene/Geometry.h"

#include <span>

#include <array>
#include <vector>

namespace Platform {

class Painter;

class MapGrid {
public:
    MapGrid();

    Color backgroundColor { 0.89f, 0.88f, 0.85f, 1 };
    Color lineColor { 0.66f, 0.67f, 0.68f, 1 };
    // Dark labels in a light halo, large enough to read outdoors in sunlight.
    Color labelColor { 0.10f, 0.11f, 0.13f, 1 };
    Color labelHaloColor { 1, 1, 1, 0.9f };
    float labelFontSize { 18 };
    // Lines are at least this far apart on the screen.
    float minimumSpacing { 140 };

    // Labels that would fall on one of `avoid` (the map's own overlays) are left out.
    void Draw(Painter& painter, const MapViewport& viewport, float opacity, std::span<const Rect> avoid = {});
    // Works the lines out again at the next Draw.
    void Invalidate() { _planValid = false; }

    // The degrees between two lines for the last view drawn.
    double StepDegrees() const { return _step; }
    // The degrees between lines for a view: the smallest round step that keeps
    // lines `minimumSpacing` apart.
    static double StepFor(int zoom, float minimumSpacing);

private:
    struct Line {
        bool meridian { false };
        // Screen x of a meridian, screen y of a parallel.
        float at { 0 };
        std::array<char, 24> text {};
        int length { 0 };
        // Measured when first drawn.
        float width { -1 };
    };

    void Plan(const MapViewport& viewport);

    std::vector<Line> _lines;
    MapViewport _plannedFor;
    bool _planValid { false };
    double _step { 0 };
};

}
