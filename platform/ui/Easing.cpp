/*
 * Turns a time fraction into eased progress and translates between curves and their layout names.
 * Name and Parse both search one table, so a curve listed there works in both directions, while
 * Evaluate needs its own case for it.
 */
#include "platform/ui/Easing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Platform {

namespace {

constexpr float pi = 3.14159265358979f;
// Sets how far the back curves overshoot: OutBack peaks at about 1.1 near t = 0.58.
constexpr float back = 1.70158f;
// Each half of the in-out curve is scaled down by two, so a larger factor keeps its overshoot near
// 0.1 too.
constexpr float backInOut = back * 1.525f;

constexpr std::array<std::pair<std::string_view, Ease>, 16> names { {
    { "Linear", Ease::Linear },
    { "InQuad", Ease::InQuad },
    { "OutQuad", Ease::OutQuad },
    { "InOutQuad", Ease::InOutQuad },
    { "InCubic", Ease::InCubic },
    { "OutCubic", Ease::OutCubic },
    { "InOutCubic", Ease::InOutCubic },
    { "InSine", Ease::InSine },
    { "OutSine", Ease::OutSine },
    { "InOutSine", Ease::InOutSine },
    { "InExpo", Ease::InExpo },
    { "OutExpo", Ease::OutExpo },
    { "InOutExpo", Ease::InOutExpo },
    { "InBack", Ease::InBack },
    { "OutBack", Ease::OutBack },
    { "InOutBack", Ease::InOutBack },
} };

}

float Easing::Evaluate(Ease ease, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // The exponential curves never reach their ends by formula; the ends are exact.
    if (t == 0 || t == 1)
        return t;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return 1 - (1 - t) * (1 - t);
    // The in-out curves join two halves that meet at 0.5. Here 0.25 gives 0.125 and 0.75 gives 1 -
    // 0.25 / 2 = 0.875.
    case Ease::InOutQuad:
        return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic:
        return t * t * t;
    case Ease::OutCubic:
        return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic:
        return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InSine:
        return 1 - std::cos(t * pi / 2);
    case Ease::OutSine:
        return std::sin(t * pi / 2);
    case Ease::InOutSine:
        return -(std::cos(pi * t) - 1) / 2;
    case Ease::InExpo:
        return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo:
        return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
        return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InBack:
        return (back + 1) * t * t * t - back * t * t;
    case Ease::OutBack:
        return 1 + (back + 1) * std::pow(t - 1, 3.0f) + back * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
        return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((backInOut + 1) * 2 * t - backInOut)) / 2
                        : (std::pow(2 * t - 2, 2.0f) * ((backInOut + 1) * (t * 2 - 2) + backInOut) + 2) / 2;
    }
    return t;
}

// A value that is not in the table is named "Linear".
std::string_view Easing::Name(Ease ease)
{
    for (auto& [name, value] : names)
        if (value == ease)
            return name;
    return "Linear";
}

// The match is exact, including case. On failure `ease` is left untouched, so the caller's default
// survives.
bool Easing::Parse(std::string_view name, Ease& ease)
{
    for (auto& [text, value] : names)
        if (text == name) {
            ease = value;
            return true;
        }
    return false;
}

}
