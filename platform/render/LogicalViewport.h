#pragma once
// Fits the console's one logical resolution into a window of any size: the whole
// logical screen scaled by one factor, centred, with bars on the two sides that are
// left over (letterboxing). Drawing maps logical pixels to window pixels with it, and
// input maps window points back to logical pixels.
#include "platform/scene/Geometry.h"

namespace Platform {

class LogicalViewport {
public:
    LogicalViewport() = default;
    LogicalViewport(Vec2 logicalSize, Vec2 outputSize);

    Vec2 LogicalSize() const { return _logical; }
    Vec2 OutputSize() const { return _output; }
    // Output pixels per logical pixel.
    float Scale() const { return _scale; }
    // Where the logical screen lies in the output, in output pixels.
    Rect Area() const { return { _offset.x, _offset.y, _logical.x * _scale, _logical.y * _scale }; }

    Vec2 ToOutput(Vec2 logical) const { return { _offset.x + logical.x * _scale, _offset.y + logical.y * _scale }; }
    Rect ToOutput(const Rect& logical) const;
    Vec2 ToLogical(Vec2 output) const;

private:
    Vec2 _logical { 1280, 800 };
    Vec2 _output { 1280, 800 };
    Vec2 _offset {};
    float _scale { 1 };
};

}
