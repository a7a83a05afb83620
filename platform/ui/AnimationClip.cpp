/*
 * Parses animation clips from JSON and plays them on a tree of view objects. Begin collects one
 * start value per track; Sample turns a time into a progress shared by the tracks, eases it for
 * each one and stores the blend through Write. The start values live with the caller and match the
 * tracks by index, so the clip itself stays unchanged during playback and can drive several
 * objects, each with its own starts. Targets are looked up by path on each call instead of being
 * cached.
 */
#include "platform/ui/AnimationClip.h"

#include "platform/scene/ViewObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <utility>

namespace Platform {

namespace {

// The spellings accepted in JSON. A new property needs an entry here and a case in both Read and
// Write, and also a place in IsPair when it has two numbers.
constexpr std::array<std::pair<std::string_view, AnimatedProperty>, 9> propertyNames { {
    { "alpha", AnimatedProperty::Alpha },
    { "graphicAlpha", AnimatedProperty::GraphicAlpha },
    { "scale", AnimatedProperty::Scale },
    { "anchoredPosition", AnimatedProperty::AnchoredPosition },
    { "anchoredX", AnimatedProperty::AnchoredX },
    { "anchoredY", AnimatedProperty::AnchoredY },
    { "sizeDelta", AnimatedProperty::SizeDelta },
    { "rotation", AnimatedProperty::Rotation },
    { "fillAmount", AnimatedProperty::FillAmount },
} };

bool IsPair(AnimatedProperty property)
{
    return property == AnimatedProperty::Scale || property == AnimatedProperty::AnchoredPosition || property == AnimatedProperty::SizeDelta;
}

// The JSON shape must match the property: 40 becomes (40, 0) for a single number, while a pair
// needs exactly two numbers in an array. On a mismatch the value is left untouched.
bool ReadValue(const Json& json, bool pair, Vec2& value)
{
    if (!pair && json.is_number()) {
        value = { json.get<float>(), 0 };
        return true;
    }
    if (pair && json.is_array() && json.size() == 2 && json[0].is_number() && json[1].is_number()) {
        value = { json[0].get<float>(), json[1].get<float>() };
        return true;
    }
    return false;
}

ViewObject* Resolve(ViewObject& root, const std::string& path) { return path.empty() ? &root : root.Find(path); }

}

// Without the needed component this returns a fallback and adds nothing: 1 for alpha and fill, 0
// for rotation. A fade to 0 on an object with no opacity group therefore starts from 1.
Vec2 AnimationClip::Read(ViewObject& target, AnimatedProperty property)
{
    auto& rect = target.Rect();
    switch (property) {
    case AnimatedProperty::Alpha: {
        auto* group = target.GetComponent<OpacityGroup>();
        return { group ? group->alpha : 1.0f, 0 };
    }
    case AnimatedProperty::GraphicAlpha: {
        auto* graphic = target.GetComponent<Graphic>();
        return { graphic ? graphic->color.a : 1.0f, 0 };
    }
    case AnimatedProperty::Scale:
        return rect.scale;
    case AnimatedProperty::AnchoredPosition:
        return rect.anchoredPosition;
    case AnimatedProperty::AnchoredX:
        return { rect.anchoredPosition.x, 0 };
    case AnimatedProperty::AnchoredY:
        return { rect.anchoredPosition.y, 0 };
    case AnimatedProperty::SizeDelta:
        return rect.sizeDelta;
    case AnimatedProperty::Rotation: {
        auto* image = target.GetComponent<Image>();
        return { image ? image->rotation : 0.0f, 0 };
    }
    case AnimatedProperty::FillAmount: {
        auto* image = target.GetComponent<Image>();
        return { image ? image->fillAmount : 1.0f, 0 };
    }
    }
    return {};
}

void AnimationClip::Write(ViewObject& target, AnimatedProperty property, Vec2 value)
{
    auto& rect = target.Rect();
    switch (property) {
    case AnimatedProperty::Alpha: {
        auto* group = target.GetComponent<OpacityGroup>();
        // Alpha is the one property that creates its component; the other component properties are
        // skipped when theirs is absent.
        if (!group)
            group = target.AddComponent<OpacityGroup>();
        group->SetAlpha(value.x);
        break;
    }
    case AnimatedProperty::GraphicAlpha:
        if (auto* graphic = target.GetComponent<Graphic>())
            graphic->color.a = value.x;
        break;
    case AnimatedProperty::Scale:
        rect.scale = value;
        break;
    case AnimatedProperty::AnchoredPosition:
        rect.anchoredPosition = value;
        break;
    case AnimatedProperty::AnchoredX:
        rect.anchoredPosition.x = value.x;
        break;
    case AnimatedProperty::AnchoredY:
        // Single numbers travel in x, even for the vertical position.
        rect.anchoredPosition.y = value.x;
        break;
    case AnimatedProperty::SizeDelta:
        rect.sizeDelta = value;
        break;
    case AnimatedProperty::Rotation:
        if (auto* image = target.GetComponent<Image>())
            image->rotation = value.x;
        break;
    case AnimatedProperty::FillAmount:
        if (auto* image = target.GetComponent<Image>())
            image->SetFillAmount(value.x);
        break;
    }
}

void AnimationClip::Begin(ViewObject& root, std::vector<Vec2>& starts) const
{
    // Slot i must belong to track i, because Sample pairs them by index.
    starts.resize(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto& track = tracks[i];
        ViewObject* target = Resolve(root, track.target);
        // A track with its own start, or whose target is not found, stores the track's "from", so
        // the slot is filled either way.
        starts[i] = track.hasFrom || !target ? track.from : Read(*target, track.property);
    }
}

void AnimationClip::Sample(ViewObject& root, float time, const std::vector<Vec2>& starts) const
{
    // A clip of length 0 keeps progress 1 and puts its end values in place at once, whatever the
    // time.
    float progress = 1;
    if (length > 0) {
        if (loop)
            time = std::fmod(std::max(0.0f, time), length);
        progress = std::clamp(time / length, 0.0f, 1.0f);
    }
    // Tracks are applied in order, so when two move the same property of one object, the later one
    // wins.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto& track = tracks[i];
        ViewObject* target = Resolve(root, track.target);
        if (!target)
            continue;
        // If Begin was not run or the list is too short, the track's own "from" stands in, which
        // avoids reading past the end.
        Vec2 from = track.hasFrom || i >= starts.size() ? track.from : starts[i];
        float eased = Easing::Evaluate(track.ease, progress);
        // From 40 to 0 with linear easing at progress 0.4 this writes 40 + (0 - 40) * 0.4 = 24.
        Write(*target, track.property, from + (track.to - from) * eased);
    }
}

bool AnimationClip::Parse(const Json& json, AnimationClip& clip, std::string& error)
{
    if (!json.is_object()) {
        error = "an animation clip must be an object with \"length\" and \"tracks\"";
        return false;
    }
    // Everything is parsed into a local clip and moved out only at the end, so a failure leaves
    // the caller's clip as it was. Absent keys keep their defaults: length 0, no loop, no tracks.
    AnimationClip parsed;
    if (auto length = json.find("length"); length != json.end()) {
        if (!length->is_number() || length->get<float>() < 0) {
            error = "\"length\" must be a number of seconds, 0 or more";
            return false;
        }
        parsed.length = length->get<float>();
    }
    if (auto loop = json.find("loop"); loop != json.end()) {
        if (!loop->is_boolean()) {
            error = "\"loop\" must be true or false";
            return false;
        }
        parsed.loop = loop->get<bool>();
    }
    if (auto tracks = json.find("tracks"); tracks != json.end()) {
        if (!tracks->is_array()) {
            error = "\"tracks\" must be an array";
            return false;
        }
        for (auto& entry : *tracks) {
            Track track;
            // The checks run in this order because a const JSON object must not be indexed with a
            // key it lacks.
            if (!entry.is_object() || !entry.contains("property") || !entry["property"].is_string()) {
                error = "each track needs a \"property\" name";
                return false;
            }
            auto name = entry["property"].get<std::string>();
            bool known = false;
            for (auto& [text, property] : propertyNames)
                if (text == name) {
                    track.property = property;
                    known = true;
                }
            if (!known) {
                error = "unknown animated property \"" + name + "\"";
                return false;
            }
            // This depends on the property found above, since it decides which shape "from" and
            // "to" must have.
            bool pair = IsPair(track.property);
            if (auto target = entry.find("target"); target != entry.end()) {
                if (!target->is_string()) {
                    error = "a track's \"target\" must be a path";
                    return false;
                }
                track.target = target->get<std::string>();
            }
            if (auto from = entry.find("from"); from != entry.end()) {
                if (!ReadValue(*from, pair, track.from)) {
                    error = "the \"from\" of \"" + name + "\" must be " + (pair ? "[x, y]" : "a number");
                    return false;
                }
                // Marks the start as fixed, so that Begin and Sample use it instead of the
                // property's current value.
                track.hasFrom = true;
            }
            // Unlike "from", the end value is required, as there is nothing to fall back on.
            if (!entry.contains("to") || !ReadValue(entry["to"], pair, track.to)) {
                error = "the \"to\" of \"" + name + "\" must be " + (pair ? "[x, y]" : "a number");
                return false;
            }
            if (auto ease = entry.find("ease"); ease != entry.end()) {
                // The type is tested first, as get<std::string> throws on other types. Without
                // "ease" the track stays linear.
                if (!ease->is_string() || !Easing::Parse(ease->get<std::string>(), track.ease)) {
                    error = "unknown easing in the track of \"" + name + "\"";
                    return false;
                }
            }
            parsed.tracks.push_back(std::move(track));
        }
    }
    clip = std::move(parsed);
    return true;
}

}
