/*
 * Sizes text by arithmetic alone, ignoring the style: at the default advance of 0.5, four code
 * points at size 20 measure 40.
 */
#include "platform/ui/FixedFontMetrics.h"

#include "platform/core/Utf8.h"

namespace Platform {

float FixedFontMetrics::Measure(std::string_view utf8, float fontSize, FontStyle) const
{
    return static_cast<float>(Utf8::CountCodePoints(utf8)) * _advancePerEm * fontSize;
}

float FixedFontMetrics::LineHeight(float fontSize, FontStyle) const { return _lineHeightPerEm * fontSize; }

}
