#pragma once
// Easing curves: each maps elapsed time 0–1 to progress, 0 at 0 and 1 at 1 (the
// "back" curves overshoot on the way). Shared by tweens and animation clips.
#include <string_view>

namespace Platform {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
};

class Easing {
public:
    // `t` is clamped to 0–1.
    static float Evaluate(Ease ease, float t);
    // Names as in layouts: "Linear", "OutQuad", "InOutBack", …
    static std::string_view Name(Ease ease);
    static bool Parse(std::string_view name, Ease& ease);
};

}
