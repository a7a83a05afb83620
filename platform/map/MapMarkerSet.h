#pragma once
// The markers a map shows, owned jointly with the screens that made them.
//
// Add keeps the order markers were added in; the draw list sorts them by draw
// order (stable, so equal orders stay in that order) and is sorted again only when
// the set or a marker's draw order has changed. RemoveAll takes every marker off
// the map but leaves them usable (a screen may add one of them again at once);
// Remove takes one off and disposes it. Main thread only.
#include "platform/map/MapMarker.h"
#include "platform/map/MarkerClusters.h"
#include "platform/scene/Geometry.h"
#include "platform/ui/Painter.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace Platform {

class MapViewport;

class MapMarkerSet {
public:
    using MarkerPointer = std::shared_ptr<MapMarker>;

    struct LabelStyle {
        float fontSize { 15 };
        Color color { 0.07f, 0.08f, 0.09f, 1 };
        Color outlineColor { 1, 1, 1, 1 };
        float outlineWidth { 2 };
        // The map's own overlays: a label that would fall on one goes above its
        // marker instead, or is left out when that falls on one too.
        std::span<const Rect> avoid;
    };

    MapMarkerSet() = default;
    ~MapMarkerSet();
    MapMarkerSet(const MapMarkerSet&) = delete;
    MapMarkerSet& operator=(const MapMarkerSet&) = delete;

    // A marker already in the set is not added twice; a disposed one is refused.
    void Add(const MarkerPointer& marker);
    void Add(std::span<const MarkerPointer> markers);
    // Takes the marker off and disposes it (its handlers and picture are released).
    void Remove(const MarkerPointer& marker) { Remove(marker.get()); }
    void Remove(MapMarker* marker);
    void RemoveAll();

    bool Contains(const MapMarker* marker) const { return marker && marker->_set == this; }
    std::size_t Count() const { return _markers.size(); }
    bool Empty() const { return _markers.empty(); }
    // In the order they were added.
    const std::vector<MarkerPointer>& Markers() const { return _markers; }
    // Grows whenever a marker is added or removed.
    std::uint64_t Version() const { return _version; }

    // Sorts the draw list again at its next use.
    void Invalidate() { _sortNeeded = true; }
    // Bottom to top: by draw order, then in the order added.
    const std::vector<MapMarker*>& DrawList();
    // Of the markers with a handler whose picture (grown to at least
    // `minimumTouchSize` each way, for fingers) holds the screen point, the one
    // whose picture's centre is nearest; the topmost of equally near ones. A
    // finger on two overlapping markers means the one it is closer to.
    MarkerPointer HitTest(const MapViewport& viewport, Vec2 screen, float minimumTouchSize);

    // Draws the markers inside the viewport as one batch of sprites, then their
    // labels above them all.
    void Draw(Painter& painter, const MapViewport& viewport, float opacity, const LabelStyle& labels);
    // How overlapping markers are grouped into clusters (on unless switched off).
    MarkerClusters& Clusters() { return _clusters; }
    // Markers drawn by the last Draw.
    int DrawnCount() const { return _drawn; }
    // How often the draw list was sorted (tests and benchmarks).
    std::uint64_t SortCount() const { return _sortCount; }

private:
    void Sort();
    // The draw list with clusters in place of their members.
    const std::vector<MapMarker*>& Visible(const MapViewport& viewport);

    std::vector<MarkerPointer> _markers;
    std::vector<MapMarker*> _drawList;
    // The sprites of the last Draw, kept so that drawing allocates nothing.
    std::vector<Painter::Sprite> _sprites;
    bool _sortNeeded { false };
    std::uint64_t _version { 0 };
    std::uint64_t _sortCount { 0 };
    int _drawn { 0 };
    MarkerClusters _clusters;
};

}
