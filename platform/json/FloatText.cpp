#include "platform/json/FloatText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Platform {

std::string FloatText::Shortest(float value)
{
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

double FloatText::ToJsonNumber(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value);
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double shortest = 0;
    std::from_chars(buffer, end, shortest);
    if (static_cast<float>(shortest) != value)
        return static_cast<double>(value);
    return shortest;
}

std::optional<float> FloatText::FromJsonNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Doubles just past the largest float still round to it; beyond half an ulp the
    // conversion would give infinity.
    constexpr double limit = static_cast<double>(std::numeric_limits<float>::max())
        + static_cast<double>(std::numeric_limits<float>::max()) * std::numeric_limits<float>::epsilon() / 4;
    if (std::fabs(value) > limit)
        return std::nullopt;
    return static_cast<float>(value);
}

}
