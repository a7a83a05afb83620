#pragma once
// Small value types of the scene: 2-component vectors, rectangles and colours.
// Screen space is in logical pixels, x to the right and y downwards.
#include <cstdint>

namespace Platform {

struct Vec2 {
    float x { 0 };
    float y { 0 };

    friend Vec2 operator+(Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
    friend Vec2 operator*(Vec2 a, float s) { return { a.x * s, a.y * s }; }
    friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Rect {
    float x { 0 };
    float y { 0 };
    float width { 0 };
    float height { 0 };

    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    Vec2 Center() const { return { x + width * 0.5f, y + height * 0.5f }; }
    bool Contains(Vec2 point) const { return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height; }
    bool Overlaps(const Rect& other) const
    {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
    Rect Intersect(const Rect& other) const;
    friend bool operator==(const Rect& a, const Rect& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// Components 0–1.
struct Color {
    float r { 1 };
    float g { 1 };
    float b { 1 };
    float a { 1 };

    static Color FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
    // "#RRGGBB" or "#RRGGBBAA"; false when the text is not one of those.
    static bool Parse(const char* text, Color& color);
    std::uint8_t R8() const;
    std::uint8_t G8() const;
    std::uint8_t B8() const;
    std::uint8_t A8() const;
    Color WithAlpha(float alpha) const { return { r, g, b, alpha }; }
    friend bool operator==(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
};

}
