/*
 * Replaces markers that share a grid cell with one cluster marker, in two passes over the sorted
 * list: the first counts the members and sums their places per cell, the second builds the list to
 * draw. The result is kept with the values it was worked out for and returned again while those
 * stay equal. Cluster markers come from a pool that is reused from one run to the next.
 */
#include "platform/map/MarkerClusters.h"

#include "platform/map/MapViewport.h"

#include <cmath>
#include <functional>
#include <string>

namespace Platform {

std::size_t MarkerClusters::CellHash::operator()(const Cell& cell) const
{
    std::size_t hash = std::hash<std::int64_t> {}(cell.x);
    hash = hash * 31 + std::hash<std::int64_t> {}(cell.y);
    return hash * 31 + std::hash<int> {}(cell.group);
}

void MarkerClusters::SetGroupPicture(int group, std::shared_ptr<Texture> texture)
{
    if (texture)
        _pictures[group] = std::move(texture);
    else
        _pictures.erase(group);
    // Raised even when one picture replaces another, so that the next Apply does not return
    // clusters with the old one.
    ++_picturesVersion;
}

bool MarkerClusters::TakesPart(const MapMarker& marker) const
{
    return marker.clusterGroup != 0 && _pictures.contains(marker.clusterGroup);
}

MapMarker& MarkerClusters::ClusterAt(std::size_t index)
{
    // The pool only grows. Each marker is held by its own pointer, so the addresses in the visible
    // list and the cells stay valid when the vector reallocates.
    while (_pool.size() <= index) {
        auto cluster = std::make_shared<MapMarker>();
        cluster->onClick = [this](MapMarker& tapped) {
            if (onZoomIn)
                onZoomIn(tapped.position);
        };
        _pool.push_back(std::move(cluster));
    }
    return *_pool[index];
}

const std::vector<MapMarker*>& MarkerClusters::Apply(const std::vector<MapMarker*>& sorted, const MapViewport& viewport, std::uint64_t version)
{
    // A marker whose position changes in place alters none of these values, so it is regrouped
    // only once the version or another of them changes.
    Basis basis { version, sorted.empty() ? nullptr : sorted.front(), sorted.size(), viewport.zoom, cellSize, _picturesVersion };
    if (basis == _basis)
        return _visible;
    _basis = basis;
    _cells.clear();
    _visible.clear();
    _used = 0;
    // With 256-pixel tiles the world is 16,777,216 pixels across at zoom 16, which makes about
    // 349,525.3 cells of 48. A marker at x 0.5 then falls at 174,762.67, in column 174,762.
    const double cellsAcross = viewport.WorldSize() / std::max(1.0f, cellSize);
    auto cellOf = [&](const MapMarker& marker) {
        WorldPoint point = marker.Normalized();
        return Cell { marker.clusterGroup, static_cast<std::int64_t>(std::floor(point.x * cellsAcross)),
            static_cast<std::int64_t>(std::floor(point.y * cellsAcross)) };
    };
    // Counting has to finish before the list is built, because the first marker of a cell must
    // already know whether it is alone.
    for (const MapMarker* marker : sorted)
        if (TakesPart(*marker)) {
            Members& members = _cells[cellOf(*marker)];
            WorldPoint point = marker->Normalized();
            ++members.count;
            members.x += point.x;
            members.y += point.y;
        }
    for (MapMarker* marker : sorted) {
        if (!TakesPart(*marker)) {
            _visible.push_back(marker);
            continue;
        }
        Members& members = _cells[cellOf(*marker)];
        if (members.count == 1) {
            _visible.push_back(marker);
            continue;
        }
        // The cell's first member has put the cluster in the list; the later ones are only left
        // out.
        if (members.cluster)
            continue;
        MapMarker& cluster = ClusterAt(_used++);
        Vec2 place = MapViewport::ToPosition({ members.x / members.count, members.y / members.count });
        cluster.position = place;
        cluster.texture = _pictures[marker->clusterGroup];
        cluster.scale = scale;
        cluster.anchor = MarkerAnchor::Center;
        cluster.drawOrder = marker->drawOrder;
        cluster.label = std::to_string(members.count);
        members.cluster = &cluster;
        _visible.push_back(&cluster);
    }
    return _visible;
}

std::vector<const MapMarker*> MarkerClusters::Clusters() const
{
    std::vector<const MapMarker*> shown;
    for (std::size_t i = 0; i < _used; ++i)
        shown.push_back(_pool[i].get());
    return shown;
}

}
