#pragma once
// One marker on the map: a picture at a position, with an optional label and the
// handlers a screen gives it.
//
// Markers are plain objects, not view objects, so that a map can show thousands
// and a screen can rebuild them all on every update. A screen makes them with
// std::make_shared, keeps them in its own lists and hands them to the map's marker
// set (MapMarkerSet); the map draws them sorted by drawOrder (higher above lower,
// equal ones in the order they were added) and routes touches to their handlers.
// Fields may be changed at any time on the main thread; the map sees the change in
// the next frame.
#include "platform/map/WorldPoint.h"
#include "platform/scene/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class FontMetrics;
class MapMarkerSet;
class Texture;

// Which point of the picture sits on the marker's position.
enum class MarkerAnchor {
    Center,
    // The middle of the bottom edge, for pins that point at their place.
    Bottom,
};

class MapMarker : public std::enable_shared_from_this<MapMarker> {
public:
    using Handler = std::function<void(MapMarker& marker)>;

    MapMarker() = default;
    MapMarker(Vec2 position, std::shared_ptr<Texture> texture, MarkerAnchor anchor = MarkerAnchor::Center, int drawOrder = 0);
    MapMarker(const MapMarker&) = delete;
    MapMarker& operator=(const MapMarker&) = delete;

    // Longitude (x) and latitude (y) in degrees.
    Vec2 position {};
    std::shared_ptr<Texture> texture;
    // Drawn under the picture in outlined text at a fixed size whatever the zoom;
    // empty for none.
    std::string label;
    // 1 draws the picture at its own size in logical pixels.
    float scale { 1 };
    // Multiplies the picture's alpha (and its label's), from 0 to 1: a faded marker
    // tells something old.
    float opacity { 1 };
    // A small picture over the top right corner of the picture (a clock on an old
    // position, for example), drawn at full opacity at the marker's scale; none when empty.
    std::shared_ptr<Texture> badge;
    MarkerAnchor anchor { MarkerAnchor::Center };
    int drawOrder { 0 };
    // Markers of one group that overlap may be drawn as one cluster (MarkerClusters);
    // 0 keeps the marker on its own.
    int clusterGroup { 0 };

    // Run on the main thread with this marker. A marker with none of them lets
    // touches through to the markers below it and to the map.
    Handler onClick;
    Handler onLongPress;
    Handler onRelease;

    bool HasHandlers() const { return onClick || onLongPress || onRelease; }
    // Removed from its set one by one (MapMarkerSet::Remove): its handlers and
    // picture are gone and no set takes it again.
    bool IsDisposed() const { return _disposed; }
    bool InSet() const { return _set != nullptr; }

    // The position in the world image of zoom 0 scaled to 0–1 (x east, y south),
    // kept until the position changes.
    WorldPoint Normalized() const;
    // The picture's size on the screen, in logical pixels.
    Vec2 DrawnSize() const;
    // The picture's rectangle when the position is at `point` on the screen.
    Rect DrawnRect(Vec2 point) const;
    // The badge's rectangle for a picture drawn at `picture`.
    Rect BadgeRect(const Rect& picture) const;
    // The width of the label at a font size, measured once per text and metrics.
    float LabelWidth(const FontMetrics& metrics, float fontSize) const;

private:
    friend class MapMarkerSet;

    void Dispose();

    const MapMarkerSet* _set { nullptr };
    bool _disposed { false };
    // The draw order the set sorted by; a change asks for a new sort.
    int _sortedDrawOrder { 0 };

    mutable WorldPoint _normalized {};
    mutable Vec2 _normalizedFor {};
    mutable bool _normalizedValid { false };

    mutable std::string _measuredLabel;
    mutable float _labelWidth { 0 };
    mutable float _measuredFontSize { 0 };
    mutable const FontMetrics* _measuredMetrics { nullptr };
    mutable std::uint64_t _measuredGeneration { 0 };
};

}
