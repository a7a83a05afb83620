#include "platform/render/LogicalViewport.h"

#include <algorithm>

namespace Platform {

LogicalViewport::LogicalViewport(Vec2 logicalSize, Vec2 outputSize) : _logical(logicalSize), _output(outputSize)
{
    if (_logical.x <= 0 || _logical.y <= 0 || _output.x <= 0 || _output.y <= 0) {
        // A minimised window reports no size; keep a usable identity mapping.
        _scale = 1;
        _offset = {};
        return;
    }
    _scale = std::min(_output.x / _logical.x, _output.y / _logical.y);
    _offset = { (_output.x - _logical.x * _scale) * 0.5f, (_output.y - _logical.y * _scale) * 0.5f };
}

Rect LogicalViewport::ToOutput(const Rect& logical) const
{
    Vec2 origin = ToOutput(Vec2 { logical.x, logical.y });
    return { origin.x, origin.y, logical.width * _scale, logical.height * _scale };
}

Vec2 LogicalViewport::ToLogical(Vec2 output) const
{
    return { (output.x - _offset.x) / _scale, (output.y - _offset.y) / _scale };
}

}
