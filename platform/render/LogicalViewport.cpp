#include "platform/render/LogicalViewport.h"

#include <algorithm>

namespace Platform {

LogicalViewport::LogicalViewport(Vec2 outputSize)
    : _output(outputSize)
{
    if (_output.x <= 0 || _output.y <= 0) {
        // A minimised window reports no size; keep the last usual canvas and a
        // usable identity mapping.
        _scale = 1;
        _logical = { 1280, 800 };
        return;
    }
    _scale = std::min(_output.x, _output.y) / referenceShortSide;
    _logical = { _output.x / _scale, _output.y / _scale };
}

Rect LogicalViewport::ToOutput(const Rect& logical) const
{
    return { logical.x * _scale, logical.y * _scale, logical.width * _scale, logical.height * _scale };
}

}
