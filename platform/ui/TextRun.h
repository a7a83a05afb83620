#pragma once
// One laid-out line of text, ready to draw: the widget has already chosen the font
// size, broken the lines and placed each one.
#include "platform/scene/Geometry.h"

#include <string_view>

namespace Platform {

enum class FontStyle { Regular,
    Bold };

struct TextRun {
    // UTF-8, one line (no line breaks); it points into the widget's own text and is
    // valid only during the draw call.
    std::string_view text;
    // The top left corner of the line box; the box is FontMetrics::LineHeight high.
    Vec2 origin {};
    // A whole number of logical pixels, so that a renderer caches few font sizes.
    float fontSize { 14 };
    FontStyle style { FontStyle::Regular };
    // Already multiplied by the opacity of the groups above the widget.
    Color color {};
    // An outline of this width (logical pixels) around each glyph; 0 draws none.
    float outlineWidth { 0 };
    Color outlineColor { 0, 0, 0, 1 };
};

}
