#pragma once
// Groups overlapping markers into clusters, so that thousands of markers do not
// bury the few that matter. A marker takes part when its clusterGroup is not 0;
// markers of one group whose places fall into the same cell of a grid laid over
// the world image at the current zoom (cells of cellSize logical pixels) are drawn
// as one cluster marker: the group's picture at the members' mean place, with the
// member count as its label. A tap on a cluster zooms in on it.
//
// The grid is fixed to the world, not to the screen, so panning does not reshuffle
// the clusters, and they are worked out again only when the set, the zoom or a
// setting changes: a marker moved in place joins its new cluster when its set
// next changes (the screens add their markers again with every update). The marker set consults Apply for the list it draws and hit-tests:
// members of a cluster are left out and the cluster marker takes the place of the
// first of them. Main thread only.
#include "platform/map/MapMarker.h"
#include "platform/scene/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Platform {

class MapMarkerSet;
class MapViewport;
class Texture;

class MarkerClusters {
public:
    using ZoomIn = std::function<void(Vec2 position)>;

    bool enabled { true };
    float cellSize { 48 };
    // Scale of a cluster's picture.
    float scale { 1.25f };
    // Run when a cluster is tapped, with the cluster's place.
    ZoomIn onZoomIn;

    // The picture of a group's clusters; a group without one is never clustered.
    void SetGroupPicture(int group, std::shared_ptr<Texture> texture);

    // The markers to draw at this viewport, bottom first: `sorted` (already in draw
    // order) with the members of each cluster replaced by the cluster. The list
    // stays valid until the next call.
    // `version` changes whenever the set does.
    const std::vector<MapMarker*>& Apply(const std::vector<MapMarker*>& sorted, const MapViewport& viewport, std::uint64_t version);
    // The cluster markers of the last Apply.
    std::vector<const MapMarker*> Clusters() const;

private:
    struct Cell {
        int group;
        std::int64_t x;
        std::int64_t y;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const;
    };
    struct Members {
        int count { 0 };
        double x { 0 };
        double y { 0 };
        MapMarker* cluster { nullptr };
    };

    bool TakesPart(const MapMarker& marker) const;
    MapMarker& ClusterAt(std::size_t index);

    std::unordered_map<int, std::shared_ptr<Texture>> _pictures;
    std::unordered_map<Cell, Members, CellHash> _cells;
    std::vector<MapMarker*> _visible;
    std::vector<std::shared_ptr<MapMarker>> _pool;
    std::size_t _used { 0 };
    // What the last Apply was worked out for.
    struct Basis {
        std::uint64_t version { 0 };
        const MapMarker* first { nullptr };
        std::size_t count { 0 };
        int zoom { -1 };
        float cellSize { 0 };
        std::uint64_t pictures { 0 };
        friend bool operator==(const Basis&, const Basis&) = default;
    };
    Basis _basis;
    std::uint64_t _picturesVersion { 1 };
};

}
