#pragma once
// Single-precision numbers in JSON.
//
// A JSON value holds numbers as doubles, and the double nearest to a float is its
// full binary expansion (14.55f is 14.550000190734863). The tree expects the
// shortest decimal text that reads back as the same float instead, so a float is
// stored in a JSON value as the double nearest to that shortest text, and the
// writer (JsonWriter) prints doubles in their shortest form.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace Platform {

class FloatText {
public:
    // The shortest decimal text that reads back as the same number ("14.55",
    // "1e-45"); "null" for an infinity or NaN, which JSON cannot hold. Every number
    // the system writes as text goes through these.
    static std::string Shortest(float value);
    static std::string Shortest(double value);
    static void Append(std::string& output, double value);

    // The double to put in a JSON value for a float: the one that the float's shortest
    // text reads as, so that printing the double in its shortest form gives that
    // text. For the rare float whose shortest text, read as a double and then rounded
    // to a float, lands on the neighbouring float, it is the float's exact value.
    static double ToJsonNumber(float value);

    // The float a JSON number stands for; empty when the number lies beyond the
    // float range (or is not finite).
    static std::optional<float> FromJsonNumber(double value)
    {
        // Doubles just past the largest float still round to it; beyond half an ulp
        // the conversion would give infinity.
        constexpr double largest = std::numeric_limits<float>::max();
        constexpr double limit = largest + largest * std::numeric_limits<float>::epsilon() / 4;
        if (!(std::fabs(value) <= limit))
            return std::nullopt;
        return static_cast<float>(value);
    }
};

}
