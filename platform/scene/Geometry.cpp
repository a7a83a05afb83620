/*
 * Rectangle intersection and the conversion of colours between bytes, hex text and floats from 0
 * to 1.
 */
#include "platform/scene/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Platform {
namespace {
// Clamping first keeps the result within a byte. Rounding to nearest makes 0.5 (127.5) come out as
// 128, and brings bytes turned into floats by FromBytes back unchanged.
std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

Rect Rect::Intersect(const Rect& other) const
{
    float left = std::max(x, other.x);
    float top = std::max(y, other.y);
    float right = std::min(Right(), other.Right());
    float bottom = std::min(Bottom(), other.Bottom());
    // Rectangles that do not meet give size zero, not a negative one: spans 0 to 10 and 20 to 25
    // give left 20, right 10 and width 0.
    return { left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top) };
}

Color Color::FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return { r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f };
}

bool Color::Parse(const char* text, Color& color)
{
    if (!text || text[0] != '#')
        return false;
    std::size_t length = std::strlen(text + 1);
    if (length != 6 && length != 8)
        return false;
    // Alpha starts opaque and is overwritten only by the eight-digit form.
    std::uint8_t bytes[4] = { 0, 0, 0, 255 };
    for (std::size_t i = 0; i < length / 2; ++i) {
        // For "#FF8000", i = 1 reads the characters 8 and 0, which give 8 * 16 + 0 = 128.
        int high = HexDigit(text[1 + i * 2]);
        int low = HexDigit(text[2 + i * 2]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // Written only once all digits are valid, so a failed parse leaves the caller's colour alone.
    color = FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

std::uint8_t Color::R8() const { return ToByte(r); }
std::uint8_t Color::G8() const { return ToByte(g); }
std::uint8_t Color::B8() const { return ToByte(b); }
std::uint8_t Color::A8() const { return ToByte(a); }

}
