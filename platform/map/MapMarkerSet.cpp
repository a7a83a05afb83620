/*
 * Keeps the markers in the order added, with a second list of raw pointers sorted for drawing.
 * Drawing and hit testing both go through Visible, so a touch meets the same markers or clusters
 * that are seen. Each marker points back to its set, which is how membership is checked without a
 * search and how a marker is kept out of two sets. The shared pointers in the first list keep the
 * raw ones in the second valid, so removal has to update both.
 */
#include "platform/map/MapMarkerSet.h"

#include "platform/core/Log.h"
#include "platform/map/MapViewport.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace Platform {

MapMarkerSet::~MapMarkerSet()
{
    // Screens may still own these markers, so none may be left pointing at a set that is gone.
    for (auto& marker : _markers)
        marker->_set = nullptr;
}

void MapMarkerSet::Add(const MarkerPointer& marker)
{
    // Null and repeated markers are ignored without a warning. This test comes before the one for
    // any set, which would otherwise report a repeated add as a second map.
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
    // Taking one entry out leaves the rest in order, so no new sort is needed.
    std::erase(_drawList, marker);
    marker->_set = nullptr;
    marker->Dispose();
    ++_version;
}

void MapMarkerSet::RemoveAll()
{
    // The back pointers are cleared while the markers are still held, since clearing the list may
    // destroy some. Without Dispose, handlers and pictures stay and the markers can be added
    // again.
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
        // Remembers the order sorted by, so that DrawList can notice a later change to the public
        // field.
        marker->_sortedDrawOrder = marker->drawOrder;
        _drawList.push_back(marker.get());
    }
    std::stable_sort(_drawList.begin(), _drawList.end(), [](const MapMarker* a, const MapMarker* b) { return a->drawOrder < b->drawOrder; });
    _sortNeeded = false;
    ++_sortCount;
}

const std::vector<MapMarker*>& MapMarkerSet::DrawList()
{
    // Nothing reports a changed drawOrder, so each call compares the markers with their remembered
    // orders and stops at the first difference. The scan is skipped when a sort is due already.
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
    // Both counters only grow, so their sum never returns to an earlier value.
    return _clusters.enabled ? _clusters.Apply(DrawList(), viewport, _version + _sortCount) : DrawList();
}

MapMarkerSet::MarkerPointer MapMarkerSet::HitTest(const MapViewport& viewport, Vec2 screen, float minimumTouchSize)
{
    const auto& list = Visible(viewport);
    MapMarker* nearest = nullptr;
    float nearestDistance = 0;
    // Runs from top to bottom. As only a strictly smaller distance replaces the marker found, the
    // topmost wins a tie.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        MapMarker* marker = *it;
        if (!marker->HasHandlers())
            continue;
        Rect area = marker->DrawnRect(viewport.ToScreenNearest(marker->Normalized()));
        Vec2 offset { screen.x - (area.x + area.width * 0.5f), screen.y - (area.y + area.height * 0.5f) };
        // Squared distance is enough for comparing and saves a square root.
        float distance = offset.x * offset.x + offset.y * offset.y;
        // Grows the area evenly on both sides, so its centre stays put: a width of 20 with a
        // minimum of 44 moves x left by 12. A marker without a picture has an empty area and can
        // still be hit through this growth.
        if (area.width < minimumTouchSize) {
            area.x -= (minimumTouchSize - area.width) * 0.5f;
            area.width = minimumTouchSize;
        }
        if (area.height < minimumTouchSize) {
            area.y -= (minimumTouchSize - area.height) * 0.5f;
            area.height = minimumTouchSize;
        }
        if (area.Contains(screen) && (!nearest || distance < nearestDistance)) {
            nearest = marker;
            nearestDistance = distance;
        }
    }
    // The shared pointer keeps the marker alive for the caller even if a handler then removes it
    // from the set.
    return nearest ? nearest->shared_from_this() : nullptr;
}

void MapMarkerSet::Draw(Painter& painter, const MapViewport& viewport, float opacity, const LabelStyle& labels)
{
    _drawn = 0;
    const auto& list = Visible(viewport);
    const Rect& view = viewport.rect;
    Color tint { 1, 1, 1, opacity };
    bool anyLabel = false;
    _sprites.clear();
    for (MapMarker* marker : list) {
        // Noted before the checks below, because a marker without a picture can still have a
        // label.
        anyLabel = anyLabel || !marker->label.empty();
        if (!marker->texture || marker->scale <= 0)
            continue;
        Rect drawn = marker->DrawnRect(viewport.ToScreenNearest(marker->Normalized()));
        // Skips pictures wholly outside the view; one that just touches the edge is kept.
        if (drawn.Right() < view.x || drawn.x > view.Right() || drawn.Bottom() < view.y || drawn.y > view.Bottom())
            continue;
        // Whole pixels keep small pictures crisp.
        drawn.x = std::round(drawn.x);
        drawn.y = std::round(drawn.y);
        _sprites.push_back({ marker->texture.get(), drawn, std::clamp(marker->opacity, 0.0f, 1.0f) });
        ++_drawn;
        // Placed from the rounded rectangle so the badge keeps to its picture, and added right
        // after it so that it follows it in the batch.
        if (marker->badge)
            _sprites.push_back({ marker->badge.get(), marker->BadgeRect(drawn) });
    }
    painter.DrawSprites(_sprites, tint);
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
    // A second pass over the same list, after the sprites, so that no picture covers a label.
    for (MapMarker* marker : list) {
        if (marker->label.empty())
            continue;
        // Only objects in sight are named, and their names are drawn whole: a label
        // hanging in from beyond the edge, or cut by it, names nothing one can see.
        Vec2 point = viewport.ToScreenNearest(marker->Normalized());
        if (!view.Contains(point))
            continue;
        Rect picture = marker->DrawnRect(point);
        float width = marker->LabelWidth(metrics, labels.fontSize);
        // Besides dropping labels too wide to fit, the 2 pixels to spare keep the lower bound of
        // the clamp below from passing the upper one after both are rounded.
        if (width > view.width - 2)
            continue;
        Vec2 origin { point.x - width * 0.5f, (marker->anchor == MarkerAnchor::Bottom ? point.y : picture.Bottom()) + 2 };
        // Near the bottom edge the label goes above the picture instead.
        if (origin.y + lineHeight > view.Bottom())
            origin.y = picture.y - lineHeight - 2;
        if (origin.y < view.y)
            continue;
        // Whole pixels, still inside the view.
        origin.x = std::clamp(std::round(origin.x), std::ceil(view.x), std::floor(view.Right() - width));
        auto covered = [&](Vec2 at) {
            Rect box { at.x, at.y, width, lineHeight };
            return std::any_of(labels.avoid.begin(), labels.avoid.end(), [&](const Rect& overlay) { return overlay.Overlaps(box); });
        };
        // A label that would fall on one of the map's own overlays goes above its
        // picture instead, or is left out when that is covered too.
        if (covered(origin)) {
            // A label already moved above its picture gets the same place again here, is found
            // covered and is left out.
            origin.y = picture.y - lineHeight - 2;
            if (origin.y < view.y || covered(origin))
                continue;
        }
        run.text = marker->label;
        run.origin = { origin.x, std::round(origin.y) };
        // The fades multiply: a view at 0.5 and a marker at 0.5 leave a quarter of the label's
        // alpha. The run is shared by all labels, so both colours are set anew for each.
        float faded = std::clamp(marker->opacity, 0.0f, 1.0f);
        run.color = labels.color.WithAlpha(labels.color.a * opacity * faded);
        run.outlineColor = labels.outlineColor.WithAlpha(labels.outlineColor.a * opacity * faded);
        painter.DrawText(run);
    }
}

}
