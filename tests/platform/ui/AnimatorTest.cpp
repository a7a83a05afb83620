/*
 * Steps an Animator and an AnimationPlayer through time and checks which state is entered, what
 * the animated properties read and when end calls run. The fixture builds a root with a child
 * named Box, feeds JSON states to the Animator through a setting visitor and hooks a counting
 * method to the end of the second state. Most tests then flip the Show parameter with SetBool and
 * advance with Frames, at sixty frames to the second. The player tests set a clip directly
 * instead, with no JSON and no states.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/core/Log.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"

#include <nlohmann/json.hpp>

namespace Platform::Testing {
namespace {

// An overlay-like component with the method its opening animation calls.
class Overlay : public Component {
    PLATFORM_COMPONENT(Overlay)

public:
    int enterEnds { 0 };
    bool InvokeMethod(std::string_view method) override
    {
        // Other names return false and leave the counter alone, so enterEnds counts just the calls
        // bound under this name.
        if (method != "OnEnterEnd")
            return false;
        ++enterEnds;
        return true;
    }
};

// A component whose every method throws something that is not an exception.
class Thrower : public Component {
    PLATFORM_COMPONENT(Thrower)

public:
    // An int does not derive from std::exception, so a handler for std::exception would let it
    // pass; only a catch-all stops it.
    bool InvokeMethod(std::string_view) override { throw 42; }
};

// Reads one Custom setting from JSON, as a layout loader would.
class JsonSettings : public IgnoringSettingVisitor {
public:
    explicit JsonSettings(Json json)
        : _json(std::move(json)) { }
    std::string error;
    // Notes the name alone and leaves the calls vector as it was, so end calls have to be added by
    // hand after Describe.
    void Calls(std::string_view name, std::vector<PersistentCall>& calls) override { callNames.emplace_back(name); }
    bool failed { false };
    std::vector<std::string> callNames;

protected:
    void CustomSetting(std::string_view name, void*, SettingCopy, const std::function<bool(const Json&, std::string&)>& read) override
    {
        // A key that the JSON lacks is skipped without calling read, so a missing setting does not
        // count as failed.
        if (auto found = _json.find(std::string(name)); found != _json.end())
            if (!read(*found, error))
                failed = true;
    }

private:
    Json _json;
};

// Hidden gives alpha no "from", so it fades from the present value, while Open fixes both ends.
// The scale track names Box as its target; the alpha tracks name none and act on the animator's
// own object.
const char* overlayStates = R"({ "states": [
    { "name": "Hidden", "when": { "Show": false }, "clip": { "length": 0.25, "tracks": [ { "property": "alpha", "to": 0 } ] } },
    { "name": "Open", "when": { "Show": true }, "clip": { "length": 0.5, "tracks": [
        { "property": "alpha", "from": 0, "to": 1 },
        { "target": "Box", "property": "scale", "from": [0.5, 0.5], "to": [1, 1], "ease": "OutBack" } ] } }
] })";

class AnimatorTest : public UiTest {
protected:
    AnimatorTest()
    {
        root = At("Overlay", { 0, 0, 400, 300 });
        overlay = root->AddComponent<Overlay>();
        // Must be a child of root under this very name, because the scale track finds its target
        // by it.
        box = At("Box", { 100, 100, 50, 50 }, root);
        animator = root->AddComponent<Animator>();
        JsonSettings settings(Json::parse(overlayStates));
        animator->Describe(settings);
        EXPECT_FALSE(settings.failed) << settings.error;
        // The names contain the state names from the JSON, so the states have to be read before
        // their end calls are visited.
        EXPECT_EQ(settings.callNames, (std::vector<std::string> { "Hidden.onEnd", "Open.onEnd" }));
        // Index 1 is Open, following the order of the JSON array. This has to come after Describe,
        // which fills the states.
        animator->states[1].onEnd.push_back({ overlay, "OnEnterEnd" });
        // Enabled again with its states, as a freshly shown overlay would be.
        animator->SetEnabled(false);
        animator->SetEnabled(true);
    }
    // Dereferences the group unchecked, so root must already hold an OpacityGroup; the constructor
    // above does not add one itself.
    float Alpha() const { return root->GetComponent<OpacityGroup>()->alpha; }

    ViewObject* root;
    ViewObject* box;
    Overlay* overlay;
    Animator* animator;
};

TEST_F(AnimatorTest, ParameterEntersItsStateAtOnceWithItsLength)
{
    // Show was never set here and counts as false, which is what Hidden asks for.
    EXPECT_EQ(animator->CurrentStateName(), "Hidden");
    animator->SetBool("Show", true);
    EXPECT_EQ(animator->CurrentStateName(), "Open");
    EXPECT_FLOAT_EQ(animator->CurrentStateLength(), 0.5f);
    // No frame has run since SetBool, so the "from" values must be applied on entering the state,
    // not on the next update.
    EXPECT_FLOAT_EQ(Alpha(), 0);
    EXPECT_EQ(box->Rect().scale, (Vec2 { 0.5f, 0.5f }));

    Frames(15); // a quarter second
    EXPECT_NEAR(Alpha(), 0.5f, 1e-4);
    EXPECT_EQ(overlay->enterEnds, 0);
    // Now 30 frames, or 0.5 s, have passed: exactly the length of Open.
    Frames(15);
    EXPECT_FLOAT_EQ(Alpha(), 1);
    EXPECT_EQ(box->Rect().scale, (Vec2 { 1, 1 }));
    EXPECT_EQ(overlay->enterEnds, 1) << "the end call runs when the state has run its length";
    Frames(30);
    EXPECT_EQ(overlay->enterEnds, 1) << "and only once";

    animator->SetBool("Show", false);
    EXPECT_EQ(animator->CurrentStateName(), "Hidden");
    EXPECT_FLOAT_EQ(animator->CurrentStateLength(), 0.25f);
    // 8 frames are 0.133 s, or 0.533 of the 0.25 s clip, so alpha has fallen from 1 to about
    // 0.467.
    Frames(8);
    EXPECT_NEAR(Alpha(), 1 - 8.0f / 60 / 0.25f, 1e-4) << "without a from value it starts where the property stands";
}

TEST_F(AnimatorTest, SettingTheSameValueDoesNotRestartTheState)
{
    animator->SetBool("Show", true);
    Frames(10);
    // A restart would put the state time back to 0 instead of leaving it at 10/60 s.
    animator->SetBool("Show", true);
    EXPECT_NEAR(animator->CurrentStateTime(), 10.0f / 60, 1e-4);
}

TEST_F(AnimatorTest, DisablingResetsSoThatShowingAgainReplaysTheOpening)
{
    animator->SetBool("Show", true);
    // 40 frames are about 0.67 s, past the 0.5 s of Open, so its end call has run.
    Frames(40);
    ASSERT_EQ(overlay->enterEnds, 1);
    // Deactivating the object also clears the animator's parameters, so Show has to be set again
    // after reactivation to open the overlay.
    root->SetActive(false);
    EXPECT_FALSE(animator->GetBool("Show"));
    root->SetActive(true);
    EXPECT_EQ(animator->CurrentStateName(), "Hidden");
    animator->SetBool("Show", true);
    Frames(40);
    EXPECT_EQ(overlay->enterEnds, 2);
}

TEST_F(AnimatorTest, BadStatesAreReportedNotThrown)
{
    // Every text is well-formed JSON, so parsing succeeds and it is Describe that must refuse the
    // content: states that are no array, a missing name, a condition that is no bool, an unknown
    // property, one number where scale takes a pair, and a negative length.
    const char* bad[] = {
        R"({ "states": {} })",
        R"({ "states": [ { "clip": {} } ] })",
        R"({ "states": [ { "name": "A", "when": { "Show": 1 } } ] })",
        R"({ "states": [ { "name": "A", "clip": { "tracks": [ { "property": "colour", "to": 1 } ] } } ] })",
        R"({ "states": [ { "name": "A", "clip": { "tracks": [ { "property": "scale", "to": 1 } ] } } ] })",
        R"({ "states": [ { "name": "A", "clip": { "length": -1 } } ] })",
    };
    for (const char* text : bad) {
        // Describe has to work on an animator that was never added to an object.
        Animator fresh;
        JsonSettings settings(Json::parse(text));
        EXPECT_NO_THROW(fresh.Describe(settings));
        EXPECT_TRUE(settings.failed) << text;
        EXPECT_FALSE(settings.error.empty()) << text;
    }
}

TEST_F(AnimatorTest, PlayerPlaysFromTheStartStopsAndLoops)
{
    ViewObject* spinner = At("Spinner", { 0, 0, 20, 20 });
    auto* image = spinner->AddComponent<Image>();
    auto* player = spinner->AddComponent<AnimationPlayer>();
    player->clip.length = 1;
    // A full turn in one second at even speed, so each frame adds 6 degrees. Rotation is a single
    // number and uses the first of each pair.
    player->clip.tracks.push_back({ "", AnimatedProperty::Rotation, true, { 0, 0 }, { 360, 0 }, Ease::Linear });
    int ends = 0;
    player->onEnd.AddListener([&] { ++ends; });

    player->Play();
    Frames(30);
    EXPECT_NEAR(image->rotation, 180, 0.01);
    player->Stop();
    Frames(30);
    EXPECT_NEAR(image->rotation, 180, 0.01) << "stopped where it was";
    EXPECT_FALSE(player->IsPlaying());

    player->Play();
    // Checked before any frame runs: Play itself writes the start value.
    EXPECT_EQ(image->rotation, 0) << "playing rewinds";
    // One frame more than the clip's 60, so rounding in the summed time cannot hold the end back.
    // A count of 1 also shows that the earlier Stop did not raise onEnd.
    Frames(61);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->IsPlaying());

    player->clip.loop = true;
    player->Play();
    // One and a half rounds, which lands on 180 again. The end count stays at 1 because a looping
    // clip does not raise onEnd when it wraps.
    Frames(90);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_NEAR(image->rotation, 180, 0.01);
    EXPECT_EQ(ends, 1);
}

TEST_F(AnimatorTest, EndCallsAndListenersThatThrowAnythingStayInTheFrame)
{
    // Placed ahead of the Overlay call from the fixture, so that there is a later call which the
    // throw could have cut off.
    animator->states[1].onEnd.insert(animator->states[1].onEnd.begin(), { root->AddComponent<Thrower>(), "OnEnterEnd" });
    LogCapture capture;
    animator->SetBool("Show", true);
    EXPECT_NO_THROW(Frames(31));
    EXPECT_EQ(overlay->enterEnds, 1) << "the calls after the one that threw still run";
    EXPECT_TRUE(capture.Contains(LogLevel::Exception, "An animator's end call threw something that is not an exception."));

    auto* player = At("Spinner", { 0, 0, 20, 20 })->AddComponent<AnimationPlayer>();
    // Six frames long; the ten frames below run well past the end.
    player->clip.length = 0.1f;
    player->onEnd.AddListener([] { throw 42; });
    player->Play();
    EXPECT_NO_THROW(Frames(10));
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(capture.Contains(LogLevel::Exception, "An animation player's end listener threw something that is not an exception."));
}

}
}
