#pragma once
// A bar in the map's bottom-left corner as long as a round ground distance
// ("200 m", "5 km") at the centre's latitude, drawn dark on a light outline so it
// reads over any tile and in sunlight.
#include "platform/map/MapViewport.h"
#include "platform/scene/Geometry.h"

#include <array>
#include <string_view>

namespace Platform {

class Painter;

class MapScaleBar {
public:
    float maximumWidth { 120 };
    float margin { 12 };
    float fontSize { 18 };
    Color color { 0.08f, 0.09f, 0.10f, 1 };
    Color outlineColor { 1, 1, 1, 0.9f };

    void Draw(Painter& painter, const MapViewport& viewport, float opacity);
    // Where the bar and its text will be drawn in this view (empty when no bar).
    Rect Bounds(const Painter& painter, const MapViewport& viewport);

    // For the last view drawn: the distance the bar stands for, its length on the
    // screen, and its text.
    double Metres() const { return _metres; }
    float Width() const { return _width; }
    std::string_view Text() const { return { _text.data(), static_cast<std::size_t>(_length) }; }

    // The longest round distance (1, 2 or 5 times a power of ten, in metres) that
    // fits `maximumMetres`.
    static double RoundDistance(double maximumMetres);

private:
    void Plan(const MapViewport& viewport);

    int _plannedZoom { -1 };
    double _plannedCentreY { -1 };
    double _metres { 0 };
    float _width { 0 };
    std::array<char, 16> _text {};
    int _length { 0 };
};

}
