#pragma once
// A short animation of simple properties of an object and its descendants over a
// length of time: each track moves one property from a value to another with an
// easing curve. Used by the animator's states and by the animation player.
//
// In a layout a clip is JSON:
//   { "length": 0.25, "loop": false, "tracks": [
//       { "target": "Panel", "property": "anchoredY", "from": 40, "to": 0, "ease": "OutCubic" },
//       { "property": "alpha", "to": 1 } ] }
// "target" is a path below the animated object ("" or absent: the object itself).
// A track without "from" starts from the value the property has when the clip
// starts. One-number properties take numbers, the others [x, y].
#include "platform/json/Json.h"
#include "platform/scene/Geometry.h"
#include "platform/ui/Easing.h"

#include <string>
#include <vector>

namespace Platform {

class ViewObject;

enum class AnimatedProperty {
    Alpha, // the target's opacity group (added when missing)
    GraphicAlpha, // the alpha of the target's first graphic
    Scale,
    AnchoredPosition,
    AnchoredX,
    AnchoredY,
    SizeDelta,
    Rotation, // the target's image, degrees
    FillAmount, // the target's image
};

class AnimationClip {
public:
    struct Track {
        std::string target;
        AnimatedProperty property { AnimatedProperty::Alpha };
        bool hasFrom { false };
        Vec2 from {};
        Vec2 to {};
        Ease ease { Ease::Linear };
    };

    float length { 0 };
    bool loop { false };
    std::vector<Track> tracks;

    // The start values of the tracks, read from `root`'s tree; call when the clip
    // starts. Reuses `starts`' storage.
    void Begin(ViewObject& root, std::vector<Vec2>& starts) const;
    // Applies the clip at `time` seconds (clamped to the length; wrapped when
    // looping).
    void Sample(ViewObject& root, float time, const std::vector<Vec2>& starts) const;

    static bool Parse(const Json& json, AnimationClip& clip, std::string& error);
    static Vec2 Read(ViewObject& target, AnimatedProperty property);
    static void Write(ViewObject& target, AnimatedProperty property, Vec2 value);
};

}
