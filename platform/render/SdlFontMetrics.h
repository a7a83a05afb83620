#pragma once
// Text measures from the fonts the renderer draws with, at logical sizes. The
// painter installs them as the current metrics while it lives.
#include "platform/render/FontLibrary.h"
#include "platform/ui/FontMetrics.h"

#include <string>

namespace Platform {

class SdlFontMetrics final : public FontMetrics {
public:
    explicit SdlFontMetrics(FontLibrary& fonts)
        : _fonts(fonts) { }

    float Measure(std::string_view utf8, float fontSize, FontStyle style = FontStyle::Regular) const override;
    float LineHeight(float fontSize, FontStyle style = FontStyle::Regular) const override;

    // False when no font could be opened; the metrics then fall back to a fixed advance.
    bool HasFont() const;

    static FontFace FaceOf(FontStyle style) { return style == FontStyle::Bold ? FontFace::Bold : FontFace::Regular; }

private:
    FontLibrary& _fonts;
    // SDL_ttf wants terminated text; the buffer is reused so measuring does not allocate.
    mutable std::string _buffer;
};

}
