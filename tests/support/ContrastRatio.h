#pragma once
// The contrast ratio of two colours as the accessibility guidelines define it
// (relative luminance of the sRGB channels), from 1 to 21.
#include "platform/scene/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Testing {

inline double Channel(std::uint8_t value)
{
    double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double Luminance(const Platform::Color& color)
{
    return 0.2126 * Channel(color.R8()) + 0.7152 * Channel(color.G8()) + 0.0722 * Channel(color.B8());
}

inline double ContrastRatio(const Platform::Color& a, const Platform::Color& b)
{
    double first = Luminance(a), second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}
