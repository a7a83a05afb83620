/*
 * Draws one line of bold text on a backing box, centred across the map near its top. Draw begins
 * with Layout, which leaves the text width and the box in the object for the drawing to read.
 * Layout alone is enough for a caller that just needs the box.
 */
#include "platform/map/MapOfflineNotice.h"

#include "platform/ui/FontMetrics.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace Platform {

void MapOfflineNotice::Layout(const Painter& painter, const MapViewport& viewport, std::string_view shown)
{
    const FontMetrics& metrics = painter.Metrics();
    // Measured once per font and text, so a map left offline draws without allocating.
    if (_measuredWith != &metrics || _measuredGeneration != FontMetrics::Generation() || _measuredText.data() != shown.data()) {
        _width = metrics.Measure(shown, fontSize, FontStyle::Bold);
        _measuredText = shown;
        _measuredWith = &metrics;
        _measuredGeneration = FontMetrics::Generation();
    }
    const Rect& rect = viewport.rect;
    // At the default size 20 this is 12: 6 above and below the line, 12 at each side. Draw works
    // out the same value again, so both must change together.
    float padding = std::round(fontSize * 0.6f);
    float height = metrics.LineHeight(fontSize, FontStyle::Bold) + padding;
    float width = std::min(_width + 2 * padding, rect.width);
    _box = { std::round(rect.x + (rect.width - width) * 0.5f), std::round(rect.y + margin), std::round(width), std::round(height) };
}

void MapOfflineNotice::Draw(Painter& painter, const MapViewport& viewport, float opacity, std::string_view shown)
{
    Layout(painter, viewport, shown);
    float padding = std::round(fontSize * 0.6f);
    painter.FillRect(_box, backingColor.WithAlpha(backingColor.a * opacity));
    TextRun run;
    run.text = shown;
    run.fontSize = fontSize;
    run.style = FontStyle::Bold;
    run.color = color.WithAlpha(color.a * opacity);
    // When the map is narrower than the text this starts left of the box, and the clip trims both
    // ends alike: text 300 wide in a box of 280 starts 10 to the left.
    run.origin = { std::round(_box.x + (_box.width - _width) * 0.5f), std::round(_box.y + padding * 0.5f) };
    painter.PushClip(_box);
    painter.DrawText(run);
    painter.PopClip();
}

}
