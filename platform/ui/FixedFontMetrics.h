#pragma once
// Metrics of an imaginary fixed-width font: every code point advances the same
// fraction of the font size. The stand-in when no renderer font is installed, and
// the font of headless tests, whose expected positions are then easy to compute.
#include "platform/ui/FontMetrics.h"

namespace Platform {

class FixedFontMetrics final : public FontMetrics {
public:
    explicit FixedFontMetrics(float advancePerEm = 0.5f, float lineHeightPerEm = 1.25f)
        : _advancePerEm(advancePerEm)
        , _lineHeightPerEm(lineHeightPerEm)
    {
    }

    float Measure(std::string_view utf8, float fontSize, FontStyle style = FontStyle::Regular) const override;
    float LineHeight(float fontSize, FontStyle style = FontStyle::Regular) const override;

private:
    float _advancePerEm;
    float _lineHeightPerEm;
};

}
