/*
 * Paints a background and a grid of labelled meridians and parallels into the viewport's
 * rectangle. Draw compares the viewport with the one the stored lines were planned for and calls
 * Plan only when they differ or the plan was invalidated. Plan turns the view's edges into
 * degrees, walks them in round steps and stores a screen position and a label text for each line.
 * Label widths need the painter's metrics, so Draw measures them later and keeps them with the
 * line until the next Plan.
 */
#include "platform/map/MapGrid.h"

#include "platform/map/WebMercator.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Platform {
namespace {
// One limit shared by both directions, with meridians planned first. The constructor reserves this
// many, so planning never has to grow the vector.
constexpr std::size_t maxLines = 64;

// "14.55°N": as many decimals as the step needs, the hemisphere instead of a sign.
int FormatDegrees(std::array<char, 24>& text, double degrees, double step, bool longitude)
{
    // A step of 0.05 gives 1.3, rounded up to 2 decimals; a step of 20 gives a negative number,
    // raised to 0. The small subtraction keeps a rounding error on an exact power, such as
    // 2.0000000001 for 0.01, from adding a decimal.
    int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char hemisphere = longitude ? (degrees < 0 ? 'W' : 'E') : (degrees < 0 ? 'S' : 'N');
    double magnitude = std::abs(degrees);
    // Repeated adding can leave a tiny remainder instead of 0. Such a line counts as the equator
    // or prime meridian and gets no hemisphere letter; the blank is cut off below.
    if (magnitude < step * 1e-6)
        hemisphere = ' ';
    int length = std::snprintf(text.data(), text.size(), "%.*f\xC2\xB0%c", decimals, magnitude, hemisphere);
    // snprintf returns the length it wanted to write, or a negative value on failure, so the
    // result is held within the 23 characters the buffer can carry.
    length = std::clamp(length, 0, static_cast<int>(text.size()) - 1);
    if (length > 0 && text[static_cast<std::size_t>(length) - 1] == ' ')
        --length;
    return length;
}
}

MapGrid::MapGrid() { _lines.reserve(maxLines); }

double MapGrid::StepFor(int zoom, float minimumSpacing)
{
    static constexpr double steps[] = { 0.00001, 0.00002, 0.00005, 0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
        0.2, 0.5, 1, 2, 5, 10, 20, 30, 45, 90 };
    // With a world 36000 pixels wide a degree takes 100 pixels; for a spacing of 140, step 1 is
    // too narrow and step 2, at 200 pixels, is chosen.
    double pixelsPerDegree = WebMercator::WorldSize(zoom) / 360.0;
    for (double step : steps)
        if (step * pixelsPerDegree >= minimumSpacing)
            return step;
    return 90;
}

void MapGrid::Plan(const MapViewport& viewport)
{
    _plannedFor = viewport;
    _planValid = true;
    _lines.clear();
    _step = StepFor(viewport.zoom, minimumSpacing);
    const Rect& rect = viewport.rect;
    if (rect.width <= 0 || rect.height <= 0)
        return;

    // Meridians: longitudes here are not wrapped, so the grid runs on across the
    // antimeridian; only the labels are brought back into -180–180.
    WorldPoint left = viewport.ToNormalized({ rect.x, rect.y });
    WorldPoint right = viewport.ToNormalized({ rect.Right(), rect.Bottom() });
    double westmost = left.x * 360.0 - 180.0;
    double eastmost = right.x * 360.0 - 180.0;
    // Starts at the first multiple of the step inside the view: from 13.37 with a step of 0.5 that
    // is 13.5.
    for (double longitude = std::ceil(westmost / _step) * _step; longitude <= eastmost && _lines.size() < maxLines; longitude += _step) {
        Line line;
        line.meridian = true;
        line.at = viewport.ToScreen({ (longitude + 180.0) / 360.0, 0 }).x;
        // Brings the longitude back for the label only: 190 becomes -170 and reads as 170 west,
        // while the line stays where 190 falls.
        double shown = std::remainder(longitude, 360.0);
        line.length = FormatDegrees(line.text, shown, _step, true);
        _lines.push_back(line);
    }

    // The view can reach past the top or bottom of the world, so its edges are clamped before they
    // are turned into latitudes. Normalized y grows southwards, which makes the upper edge the
    // northern one.
    double northmost = MapViewport::ToPosition({ 0, std::clamp(left.y, 0.0, 1.0) }).y;
    double southmost = MapViewport::ToPosition({ 0, std::clamp(right.y, 0.0, 1.0) }).y;
    for (double latitude = std::ceil(southmost / _step) * _step; latitude <= northmost && _lines.size() < maxLines; latitude += _step) {
        if (std::abs(latitude) > WebMercator::maxLatitude)
            continue;
        Line line;
        line.meridian = false;
        line.at = viewport.ToScreen(MapViewport::Normalize({ 0, static_cast<float>(latitude) })).y;
        line.length = FormatDegrees(line.text, latitude, _step, false);
        _lines.push_back(line);
    }
}

void MapGrid::Draw(Painter& painter, const MapViewport& viewport, float opacity, std::span<const Rect> avoid)
{
    const Rect& rect = viewport.rect;
    painter.FillRect(rect, backgroundColor.WithAlpha(backgroundColor.a * opacity));
    if (!_planValid || !(viewport == _plannedFor))
        Plan(viewport);
    Color lines = lineColor.WithAlpha(lineColor.a * opacity);
    for (const auto& line : _lines) {
        float at = std::round(line.at);
        if (line.meridian)
            painter.FillRect({ at, rect.y, 1, rect.height }, lines);
        else
            painter.FillRect({ rect.x, at, rect.width, 1 }, lines);
    }
    TextRun run;
    run.fontSize = labelFontSize;
    run.color = labelColor.WithAlpha(labelColor.a * opacity);
    run.style = FontStyle::Bold;
    run.outlineColor = labelHaloColor.WithAlpha(labelHaloColor.a * opacity);
    run.outlineWidth = 2;
    const FontMetrics& metrics = painter.Metrics();
    float lineHeight = metrics.LineHeight(labelFontSize, FontStyle::Bold);
    for (auto& line : _lines) {
        run.text = std::string_view(line.text.data(), static_cast<std::size_t>(line.length));
        // Negative means not measured since the last Plan.
        if (line.width < 0)
            line.width = metrics.Measure(run.text, labelFontSize, FontStyle::Bold);
        run.origin = line.meridian ? Vec2 { std::round(line.at) + 4, rect.y + 4 } : Vec2 { rect.x + 4, std::round(line.at) - lineHeight - 1 };
        // A label the edge would cut is left out: a part of a number reads as another.
        if (run.origin.x < rect.x || run.origin.x + line.width > rect.Right() || run.origin.y < rect.y || run.origin.y + lineHeight > rect.Bottom())
            continue;
        Rect box { run.origin.x, run.origin.y, line.width, lineHeight };
        if (std::any_of(avoid.begin(), avoid.end(), [&](const Rect& overlay) { return overlay.Overlaps(box); }))
            continue;
        painter.DrawText(run);
    }
}

}
