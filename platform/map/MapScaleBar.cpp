/*
 * Picks a round ground distance that fits the bar's largest width, then draws a bar of that length
 * with its label above. Plan stores the distance, the length in pixels and the label; Bounds and
 * Draw call it when the zoom or the centre's y differs from the stored plan. Both then place
 * things from the same corner, so a change to the offsets in one must be made in the other.
 */
#include "platform/map/MapScaleBar.h"

#include "platform/map/WebMercator.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Platform {

double MapScaleBar::RoundDistance(double maximumMetres)
{
    // Written as a negation so that NaN gives 0 as well as zero and negative input.
    if (!(maximumMetres > 0))
        return 0;
    // For 347 the power is 100; 500 is too long and 200 fits, so the result is 200. The small
    // tolerance lets 499.9999999999 still count as 500.
    double power = std::pow(10.0, std::floor(std::log10(maximumMetres)));
    for (double factor : { 5.0, 2.0, 1.0 })
        if (factor * power <= maximumMetres * (1 + 1e-9))
            return factor * power;
    return power;
}

void MapScaleBar::Plan(const MapViewport& viewport)
{
    // Moving the map sideways leaves both values alone, because the scale depends on latitude and
    // zoom but not on longitude.
    _plannedZoom = viewport.zoom;
    _plannedCentreY = viewport.centre.y;
    double latitude = MapViewport::ToPosition(viewport.centre).y;
    double metresPerPixel = WebMercator::MetresPerPixel(latitude, viewport.zoom);
    _metres = RoundDistance(metresPerPixel * maximumWidth);
    // At 2.5 metres per pixel and a maximum of 120 pixels, 300 metres fit, the round distance is
    // 200 and the bar is 80 pixels long.
    _width = metresPerPixel > 0 ? static_cast<float>(_metres / metresPerPixel) : 0;
    if (_metres >= 1000)
        _length = std::snprintf(_text.data(), _text.size(), "%g km", _metres / 1000);
    else
        _length = std::snprintf(_text.data(), _text.size(), "%g m", _metres);
    // snprintf returns the length it wanted to write, or a negative number on failure; Text()
    // needs a length that stays inside the buffer.
    _length = std::clamp(_length, 0, static_cast<int>(_text.size()) - 1);
}

Rect MapScaleBar::Bounds(const Painter& painter, const MapViewport& viewport)
{
    if (viewport.zoom != _plannedZoom || viewport.centre.y != _plannedCentreY)
        Plan(viewport);
    if (_width < 1)
        return {};
    const Rect& rect = viewport.rect;
    float left = std::round(rect.x + margin);
    float bottom = std::round(rect.Bottom() - margin);
    float lineHeight = painter.Metrics().LineHeight(fontSize, FontStyle::Bold);
    float textWidth = painter.Metrics().Measure(Text(), fontSize, FontStyle::Bold);
    float top = std::round(bottom - 12 - lineHeight);
    // Leaves room for the outlines: the text starts 6 right of the corner and its outline reaches
    // 2 further, and the end ticks stick out past the bar.
    return { left - 3, top - 2, std::max(std::round(_width), textWidth + 6) + 6, bottom - top + 3 };
}

void MapScaleBar::Draw(Painter& painter, const MapViewport& viewport, float opacity)
{
    if (viewport.zoom != _plannedZoom || viewport.centre.y != _plannedCentreY)
        Plan(viewport);
    if (_width < 1)
        return;
    const Rect& rect = viewport.rect;
    float left = std::round(rect.x + margin);
    float bottom = std::round(rect.Bottom() - margin);
    float width = std::round(_width);
    Color outline = outlineColor.WithAlpha(outlineColor.a * opacity);
    Color ink = color.WithAlpha(color.a * opacity);
    // The bar with end ticks, on a light border one pixel wider all round.
    painter.FillRect({ left - 1, bottom - 5, width + 2, 5 }, outline);
    painter.FillRect({ left - 1, bottom - 12, 4, 8 }, outline);
    painter.FillRect({ left + width - 2, bottom - 12, 4, 8 }, outline);
    painter.FillRect({ left, bottom - 4, width, 3 }, ink);
    painter.FillRect({ left, bottom - 11, 2, 8 }, ink);
    painter.FillRect({ left + width - 1, bottom - 11, 2, 8 }, ink);

    TextRun run;
    run.text = Text();
    run.fontSize = fontSize;
    run.style = FontStyle::Bold;
    run.color = ink;
    run.outlineColor = outline;
    run.outlineWidth = 2;
    float lineHeight = painter.Metrics().LineHeight(fontSize, FontStyle::Bold);
    run.origin = { left + 6, std::round(bottom - 12 - lineHeight) };
    painter.DrawText(run);
}

}
