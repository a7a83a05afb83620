/*
 * Finds a float's shortest round-trip text and reads that text back as the double a JSON value
 * stores.
 */
#include "platform/json/FloatText.h"

#include <charconv>
#include <cmath>

namespace Platform {

std::string FloatText::Shortest(float value)
{
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

double FloatText::ToJsonNumber(float value)
{
    // Infinity and NaN skip the trip through text; JsonWriter later writes them as null.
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

}
