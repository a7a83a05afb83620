/*
 * Holds the geometry of a single marker and the values it caches for drawing. A geographic
 * position becomes a normalized world point; once the caller has turned that into a screen point,
 * the picture's rectangle follows from it, and the badge's from the picture's. The world point and
 * label width are recomputed when their inputs differ from those remembered, so public fields can
 * be changed without telling the marker.
 */
#include "platform/map/MapMarker.h"

#include "platform/map/WebMercator.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Texture.h"

#include <cmath>

namespace Platform {

MapMarker::MapMarker(Vec2 position, std::shared_ptr<Texture> texture, MarkerAnchor anchor, int drawOrder)
    : position(position)
    , texture(std::move(texture))
    , anchor(anchor)
    , drawOrder(drawOrder)
{
}

WorldPoint MapMarker::Normalized() const
{
    if (!_normalizedValid || !(position == _normalizedFor)) {
        WorldPoint world = WebMercator::ToWorld(position, 0);
        // At zoom 0 the world is a single tile, so dividing by the tile size gives 0 to 1.
        _normalized = { world.x / WebMercator::tileSize, world.y / WebMercator::tileSize };
        _normalizedFor = position;
        _normalizedValid = true;
    }
    return _normalized;
}

Vec2 MapMarker::DrawnSize() const
{
    if (!texture)
        return {};
    return { static_cast<float>(texture->Width()) * scale, static_cast<float>(texture->Height()) * scale };
}

Rect MapMarker::DrawnRect(Vec2 point) const
{
    // A 40 by 60 picture at (100, 200) starts at x 80, and at y 140 when anchored at the bottom or
    // 170 when centred.
    Vec2 size = DrawnSize();
    float top = anchor == MarkerAnchor::Bottom ? point.y - size.y : point.y - size.y * 0.5f;
    return { point.x - size.x * 0.5f, top, size.x, size.y };
}

Rect MapMarker::BadgeRect(const Rect& picture) const
{
    if (!badge)
        return {};
    float width = static_cast<float>(badge->Width()) * scale;
    float height = static_cast<float>(badge->Height()) * scale;
    // Its centre a little inside the picture's corner, so that it reads as the marker's.
    return { std::round(picture.Right() - width * 0.7f), std::round(picture.y - height * 0.3f), width, height };
}

float MapMarker::LabelWidth(const FontMetrics& metrics, float fontSize) const
{
    if (label.empty())
        return 0;
    // The width depends on all four of these, so a change in any one forces a new measurement.
    if (_measuredMetrics != &metrics || _measuredGeneration != FontMetrics::Generation() || _measuredFontSize != fontSize
        || _measuredLabel != label) {
        _labelWidth = metrics.Measure(label, fontSize, FontStyle::Bold);
        _measuredLabel = label;
        _measuredMetrics = &metrics;
        _measuredGeneration = FontMetrics::Generation();
        _measuredFontSize = fontSize;
    }
    return _labelWidth;
}

void MapMarker::Dispose()
{
    _disposed = true;
    onClick = nullptr;
    onLongPress = nullptr;
    onRelease = nullptr;
    texture.reset();
}

}
