/*
 * Measures text with SDL_ttf at a rounded font size and estimates when the font or the measuring
 * fails. Empty text is 0 wide without a font lookup.
 */
#include "platform/render/SdlFontMetrics.h"

#include <SDL_ttf.h>

#include <cmath>

namespace Platform {
namespace {
int PixelSize(float fontSize) { return static_cast<int>(std::lround(fontSize)); }
}

bool SdlFontMetrics::HasFont() const { return _fonts.Get(FontFace::Regular, 14) != nullptr; }

float SdlFontMetrics::Measure(std::string_view utf8, float fontSize, FontStyle style) const
{
    if (utf8.empty())
        return 0;
    TTF_Font* font = _fonts.Get(FaceOf(style), PixelSize(fontSize));
    // The estimate counts bytes, not characters: 10 bytes at size 14 give 10 * 14 * 0.5 = 70.
    if (!font)
        return static_cast<float>(utf8.size()) * fontSize * 0.5f;
    _buffer.assign(utf8);
    int width = 0;
    int height = 0;
    if (TTF_SizeUTF8(font, _buffer.c_str(), &width, &height) != 0)
        return static_cast<float>(utf8.size()) * fontSize * 0.5f;
    return static_cast<float>(width);
}

float SdlFontMetrics::LineHeight(float fontSize, FontStyle style) const
{
    TTF_Font* font = _fonts.Get(FaceOf(style), PixelSize(fontSize));
    return font ? static_cast<float>(TTF_FontLineSkip(font)) : fontSize * 1.25f;
}

}
