#include "platform/map/MapOfflineNotice.h"

#include "platform/ui/FontMetrics.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace Platform {

void MapOfflineNotice::Layout(const Painter& painter, const MapViewport& viewport)
{
    const FontMetrics& metrics = painter.Metrics();
    // Measured once per font, so a map left offline draws without allocating.
    if (_measuredWith != &metrics || _measuredGeneration != FontMetrics::Generation()) {
        _width = metrics.Measure(text, fontSize, FontStyle::Bold);
        _measuredWith = &metrics;
        _measuredGeneration = FontMetrics::Generation();
    }
    const Rect& rect = viewport.rect;
    float padding = std::round(fontSize * 0.6f);
    float height = metrics.LineHeight(fontSize, FontStyle::Bold) + padding;
    float width = std::min(_width + 2 * padding, rect.width);
    _box = { std::round(rect.x + (rect.width - width) * 0.5f), std::round(rect.y + margin), std::round(width), std::round(height) };
}

void MapOfflineNotice::Draw(Painter& painter, const MapViewport& viewport, float opacity)
{
    Layout(painter, viewport);
    float padding = std::round(fontSize * 0.6f);
    painter.FillRect(_box, backingColor.WithAlpha(backingColor.a * opacity));
    TextRun run;
    run.text = text;
    run.fontSize = fontSize;
    run.style = FontStyle::Bold;
    run.color = color.WithAlpha(color.a * opacity);
    run.origin = { std::round(_box.x + (_box.width - _width) * 0.5f), std::round(_box.y + padding * 0.5f) };
    painter.PushClip(_box);
    painter.DrawText(run);
    painter.PopClip();
}

}
