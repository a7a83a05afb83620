#include "platform/map/MapMarkerSet.h"

#include "platform/core/Log.h"
#include "platform/map/MapViewport.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace Platform {

MapMarkerSet::~MapMarkerSet()
{
    for (auto& marker : _markers)
        marker->_set = nullptr;
}

void MapMarkerSet::Add(const MarkerPointer& marker)
{
    if (!marker || marker->_set == this)
        return;
    if (marker->_disposed) {
        Log::Warning("A map marker that was removed from the map cannot be added again; make a new one.");
        return;
    }
    if (marker->_set) {
        Log::Warning("A map marker can be on one map only; it stays on the map it is on.");
        return;
    }
    marker->_set = this;
    _markers.push_back(marker);
    _sortNeeded = true;
    ++_version;
}

void MapMarkerSet::Add(std::span<const MarkerPointer> markers)
{
    _markers.reserve(_markers.size() + markers.size());
    for (const auto& marker : markers)
        Add(marker);
}

void MapMarkerSet::Remove(MapMarker* marker)
{
    if (!Contains(marker))
        return;
    // Held so that the marker outlives its own disposal even when the set had the
    // last reference.
    MarkerPointer keep = marker->shared_from_this();
    std::erase_if(_markers, [marker](const MarkerPointer& entry) { return entry.get() == marker; });
    std::erase(_drawList, marker);
    marker->_set = nullptr;
    marker->Dispose();
    ++_version;
}

void MapMarkerSet::RemoveAll()
{
    for (auto& marker : _markers)
        marker->_set = nullptr;
    _markers.clear();
    _drawList.clear();
    _sortNeeded = false;
    ++_version;
}

void MapMarkerSet::Sort()
{
    _drawList.clear();
    for (auto& marker : _markers) {
        marker->_sortedDrawOrder = marker->drawOrder;
        _drawList.push_back(marker.get());
    }
    std::stable_sort(_drawList.begin(), _drawList.end(), [](const MapMarker* a, const MapMarker* b) { return a->drawOrder < b->drawOrder; });
    _sortNeeded = false;
    ++_sortCount;
}

const std::vector<MapMarker*>& MapMarkerSet::DrawList()
{
    if (!_sortNeeded)
        for (const MapMarker* marker : _drawList)
            if (marker->drawOrder != marker->_sortedDrawOrder) {
                _sortNeeded = true;
                break;
            }
    if (_sortNeeded)
        Sort();
    return _drawList;
}

const std::vector<MapMarker*>& MapMarkerSet::Visible(const MapViewport& viewport)
{
    return _clusters.enabled ? _clusters.Apply(DrawList(), viewport, _version + _sortCount) : DrawList();
}

MapMarkerSet::MarkerPointer MapMarkerSet::HitTest(const MapViewport& viewport, Vec2 screen, float minimumTouchSize)
{
    const auto& list = Visible(viewport);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        MapMarker* marker = *it;
        if (!marker->HasHandlers())
            continue;
        Rect area = marker->DrawnRect(viewport.ToScreenNearest(marker->Normalized()));
        if (area.width < minimumTouchSize) {
            area.x -= (minimumTouchSize - area.width) * 0.5f;
            area.width = minimumTouchSize;
        }
        if (area.height < minimumTouchSize) {
            area.y -= (minimumTouchSize - area.height) * 0.5f;
            area.height = minimumTouchSize;
        }
        if (area.Contains(screen))
            return marker->shared_from_this();
    }
    return nullptr;
}

void MapMarkerSet::Draw(Painter& painter, const MapViewport& viewport, float opacity, const LabelStyle& labels)
{
    _drawn = 0;
    const auto& list = Visible(viewport);
    const Rect& view = viewport.rect;
    Color tint { 1, 1, 1, opacity };
    bool anyLabel = false;
    for (MapMarker* marker : list) {
        anyLabel = anyLabel || !marker->label.empty();
        if (!marker->texture || marker->scale <= 0)
            continue;
        Rect drawn = marker->DrawnRect(viewport.ToScreenNearest(marker->Normalized()));
        if (drawn.Right() < view.x || drawn.x > view.Right() || drawn.Bottom() < view.y || drawn.y > view.Bottom())
            continue;
        // Whole pixels keep small pictures crisp.
        drawn.x = std::round(drawn.x);
        drawn.y = std::round(drawn.y);
        painter.DrawTexture(*marker->texture, drawn, tint);
        ++_drawn;
    }
    if (!anyLabel)
        return;
    const FontMetrics& metrics = painter.Metrics();
    float lineHeight = metrics.LineHeight(labels.fontSize, FontStyle::Bold);
    TextRun run;
    run.fontSize = labels.fontSize;
    run.style = FontStyle::Bold;
    run.color = labels.color.WithAlpha(labels.color.a * opacity);
    run.outlineColor = labels.outlineColor.WithAlpha(labels.outlineColor.a * opacity);
    run.outlineWidth = labels.outlineWidth;
    for (MapMarker* marker : list) {
        if (marker->label.empty())
            continue;
        Vec2 point = viewport.ToScreenNearest(marker->Normalized());
        float top = marker->anchor == MarkerAnchor::Bottom ? point.y : marker->DrawnRect(point).Bottom();
        float width = marker->LabelWidth(metrics, labels.fontSize);
        Vec2 origin { std::round(point.x - width * 0.5f), std::round(top + 2) };
        auto covered = [&](Vec2 at) {
            Rect box { at.x, at.y, width, lineHeight };
            return std::any_of(labels.avoid.begin(), labels.avoid.end(), [&](const Rect& overlay) { return overlay.Overlaps(box); });
        };
        if (covered(origin)) {
            origin.y = std::round(marker->DrawnRect(point).y - lineHeight - 2);
            if (covered(origin))
                continue;
        }
        if (origin.x > view.Right() || origin.x + width < view.x || origin.y > view.Bottom() || origin.y + lineHeight < view.y)
            continue;
        run.text = marker->label;
        run.origin = origin;
        painter.DrawText(run);
    }
}

}
