/*
 * Turns floats and doubles into the shortest decimal text that std::to_chars gives, and finds the
 * double that represents a float in JSON by writing the float that way and reading the text back.
 */
#include "platform/json/FloatText.h"

#include <charconv>
#include <cmath>

namespace Platform {

namespace {
template <class Number>
void AppendShortest(std::string& output, Number value)
{
    if (!std::isfinite(value)) {
        output += "null";
        return;
    }
    // Room for the longest shortest form of a double, 24 characters as in
    // -2.2250738585072014e-308.
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    output.append(buffer, end);
}
}

std::string FloatText::Shortest(float value)
{
    std::string text;
    AppendShortest(text, value);
    return text;
}

std::string FloatText::Shortest(double value)
{
    std::string text;
    AppendShortest(text, value);
    return text;
}

void FloatText::Append(std::string& output, double value) { AppendShortest(output, value); }

double FloatText::ToJsonNumber(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value);
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double shortest = 0;
    std::from_chars(buffer, end, shortest);
    // For 14.55f the text "14.55" reads as the double 14.55, which narrows to the same float and
    // is returned.
    if (static_cast<float>(shortest) != value)
        return static_cast<double>(value);
    return shortest;
}

}
