#pragma once
// Maps the console's logical canvas onto a window of any size and shape. The canvas
// keeps its physical size: the window's shorter side is always `referenceShortSide`
// logical pixels, and the longer side gets as many as the window's shape gives it,
// so a layout reflows through its anchors instead of being letterboxed
// (1280×800 → 1280×800, 800×1280 → 800×1280, 720×1280 → 800×1422, 1920×1080 → 1422×800).
// Drawing maps logical pixels to output pixels with it, and input maps window points
// back to logical pixels.
#include "platform/scene/Geometry.h"

namespace Platform {

class LogicalViewport {
public:
    static constexpr float referenceShortSide = 800;

    LogicalViewport() = default;
    explicit LogicalViewport(Vec2 outputSize);

    Vec2 LogicalSize() const { return _logical; }
    Vec2 OutputSize() const { return _output; }
    // Output pixels per logical pixel.
    float Scale() const { return _scale; }
    // Where the logical screen lies in the output, in output pixels: all of it.
    Rect Area() const { return { 0, 0, _logical.x * _scale, _logical.y * _scale }; }

    Vec2 ToOutput(Vec2 logical) const { return { logical.x * _scale, logical.y * _scale }; }
    Rect ToOutput(const Rect& logical) const;
    Vec2 ToLogical(Vec2 output) const { return { output.x / _scale, output.y / _scale }; }

private:
    Vec2 _logical { 1280, 800 };
    Vec2 _output { 1280, 800 };
    float _scale { 1 };
};

}
