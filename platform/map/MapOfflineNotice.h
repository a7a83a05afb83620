#pragma once
// The line the map draws over itself while it has no tiles to show (no tile
// source, no network, tiles that failed), so that a person outdoors sees why the
// map is blank and not only the log does: dark bold text on a light backing,
// near the top of the map, centred.
#include "platform/map/MapViewport.h"
#include "platform/scene/Geometry.h"

#include <cstdint>
#include <string_view>

namespace Platform {

class FontMetrics;
class Painter;

class MapOfflineNotice {
public:
    static constexpr std::string_view text = "Map tiles unavailable — offline";
    // Shown instead while the map draws tiles of an area saved for offline use.
    static constexpr std::string_view savedText = "Offline map: saved area";

    float fontSize { 20 };
    // From the top of the map: below the grid's labels along the top edge.
    float margin { 40 };
    Color color { 0.08f, 0.09f, 0.10f, 1 };
    Color backingColor { 1, 1, 1, 0.92f };

    void Draw(Painter& painter, const MapViewport& viewport, float opacity, std::string_view shown = text);
    // Works out Box() for this view and text without drawing.
    void Layout(const Painter& painter, const MapViewport& viewport, std::string_view shown = text);
    // Where the last Draw put the backing.
    const Rect& Box() const { return _box; }

private:
    const FontMetrics* _measuredWith { nullptr };
    std::uint64_t _measuredGeneration { 0 };
    float _width { 0 };
    std::string_view _measuredText {};
    Rect _box {};
};

}
