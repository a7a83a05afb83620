/*
 * Checks the easing curves as plain functions, then tweens running in a scene. Starting a tween
 * only registers it, and the frames that follow move the value, set the exact end value and then
 * call the completion once. Frames last a sixtieth of a second, so a duration of 0.5 takes 30 of
 * them, and the tests count on that. Callbacks capture locals by reference, and several tests
 * stop, destroy, chain or throw in the middle of a run to see that other tweens are not disturbed.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/core/Log.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenRunner.h"
#include "platform/ui/Image.h"

#include <stdexcept>

namespace Platform::Testing {
namespace {

TEST(Easing, EveryCurveRunsFromZeroToOne)
{
    // Relies on the enumerators being consecutive from 0 with InOutBack last. A curve added after
    // it would not be tested until this bound is moved.
    for (int index = 0; index <= static_cast<int>(Ease::InOutBack); ++index) {
        auto ease = static_cast<Ease>(index);
        std::string name(Easing::Name(ease));
        // Exact comparison on purpose: a curve ending at almost 1 would leave its target slightly
        // off.
        EXPECT_EQ(Easing::Evaluate(ease, 0), 0) << name;
        EXPECT_EQ(Easing::Evaluate(ease, 1), 1) << name;
        EXPECT_EQ(Easing::Evaluate(ease, -2), 0) << name << " clamps its time";
        EXPECT_EQ(Easing::Evaluate(ease, 5), 1) << name << " clamps its time";
        Ease parsed = Ease::Linear;
        EXPECT_TRUE(Easing::Parse(name, parsed));
        EXPECT_EQ(parsed, ease);
    }
    Ease unknown = Ease::OutCubic;
    EXPECT_FALSE(Easing::Parse("Bounce", unknown));
    // A failed Parse leaves the caller's value alone, so a default set beforehand survives an
    // unknown name.
    EXPECT_EQ(unknown, Ease::OutCubic);
}

TEST(Easing, CurvesHaveTheirShape)
{
    struct Case {
        Ease ease;
        float at;
        float expected;
    };
    // Points worked out by hand: OutQuad at 0.5 is 1 - 0.5^2 = 0.75, InOutQuad at 0.25 is 2 *
    // 0.25^2 = 0.125, OutSine at 0.5 is the sine of 45 degrees, and OutExpo at 0.5 is 1 - 2^-5 =
    // 0.96875. The in-out curves pass through 0.5 halfway.
    const Case cases[] = {
        { Ease::Linear, 0.3f, 0.3f },
        { Ease::InQuad, 0.5f, 0.25f },
        { Ease::OutQuad, 0.5f, 0.75f },
        { Ease::InOutQuad, 0.25f, 0.125f },
        { Ease::InOutQuad, 0.5f, 0.5f },
        { Ease::InCubic, 0.5f, 0.125f },
        { Ease::OutCubic, 0.5f, 0.875f },
        { Ease::InOutCubic, 0.5f, 0.5f },
        { Ease::OutSine, 0.5f, 0.70710678f },
        { Ease::InOutSine, 0.5f, 0.5f },
        { Ease::OutExpo, 0.5f, 0.96875f },
        { Ease::InOutExpo, 0.5f, 0.5f },
        { Ease::InOutBack, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Easing::Evaluate(c.ease, c.at), c.expected, 1e-5) << Easing::Name(c.ease) << " at " << c.at;
    // Only the direction of the overshoot is checked, so its amount can be tuned without touching
    // this test.
    EXPECT_LT(Easing::Evaluate(Ease::InBack, 0.2f), 0) << "back curves overshoot";
    EXPECT_GT(Easing::Evaluate(Ease::OutBack, 0.8f), 1);
}

using TweenTest = UiTest;

TEST_F(TweenTest, AnchoredXReachesItsTargetAtTheDurationAndCompletesOnce)
{
    ViewObject* sidebar = At("Sidebar", { -300, 0, 300, 300 });
    int completions = 0;
    Tween tween = Tween::AnchoredX(*sidebar, 0, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    EXPECT_TRUE(tween.IsRunning());
    EXPECT_TRUE(Tween::IsTweening(*sidebar));
    EXPECT_EQ(sidebar->Rect().anchoredPosition.x, -300) << "nothing moves inside the call";

    // 15 of 30 frames at a linear pace cover half of the 300 units. With 14 more it is frame 29,
    // one short of the end, and the single Frame after that completes the tween.
    Frames(15);
    EXPECT_NEAR(sidebar->Rect().anchoredPosition.x, -150, 1e-3);
    Frames(14);
    EXPECT_EQ(completions, 0);
    Frame();
    EXPECT_EQ(sidebar->Rect().anchoredPosition.x, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tween.IsRunning());
    Frames(10);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(sidebar->Rect().anchoredPosition.y, 0) << "only X moves";
}

TEST_F(TweenTest, StopLeavesTheValueAndSkipsTheCallback)
{
    ViewObject* content = At("Content", { 0, 0, 100, 100 });
    ViewObject* other = At("Other", { 0, 0, 100, 100 });
    int completions = 0;
    // Linear over 60 frames, so frame 30 stands at 100. The second tween is the control: it must
    // go on when only the first target is stopped.
    Tween::AnchoredX(*content, 200, 1).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    Tween::AnchoredX(*other, 200, 1).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    Frames(30);
    float halfway = content->Rect().anchoredPosition.x;
    EXPECT_NEAR(halfway, 100, 1e-3);

    // Stop takes the target and returns how many tweens it ended, hence 0 when it is called again
    // below.
    EXPECT_EQ(Tween::Stop(*content), 1);
    EXPECT_FALSE(Tween::IsTweening(*content));
    Frames(60);
    EXPECT_EQ(content->Rect().anchoredPosition.x, halfway);
    EXPECT_EQ(other->Rect().anchoredPosition.x, 200);
    EXPECT_EQ(completions, 1) << "only the tween that was not stopped completed";
    EXPECT_EQ(Tween::Stop(*content), 0);
}

TEST_F(TweenTest, ToggleDuringASlideStartsTheOppositeFromWhereItStands)
{
    ViewObject* sidebar = At("Sidebar", { -300, 0, 300, 300 });
    Tween::AnchoredX(*sidebar, 0, 0.5f).SetEase(Ease::Linear);
    Frames(15); // halfway
    // Without this the first slide would go on writing the same position as the new one.
    Tween::Stop(*sidebar);
    float from = sidebar->Rect().anchoredPosition.x;
    Tween::AnchoredX(*sidebar, -300, 0.5f).SetEase(Ease::Linear);
    Frames(15);
    // The new tween starts at about -150, so half of the way to -300 is about -225. Starting from
    // the old end value 0 would give -150 and a visible jump.
    EXPECT_NEAR(sidebar->Rect().anchoredPosition.x, from + (-300 - from) * 0.5f, 1e-3);
}

TEST_F(TweenTest, OpacityAndValueTweens)
{
    auto* blocker = At("Blocker", { 0, 0, 400, 300 })->AddComponent<Image>();
    blocker->color.a = 0;
    Tween::Opacity(*blocker, 0.5f, 0.25f);
    // 0.25 seconds is 15 frames, with one to spare.
    Frames(16);
    EXPECT_FLOAT_EQ(blocker->color.a, 0.5f);

    ViewObject* marker = At("Marker", { 0, 0, 10, 10 });
    Vec2 position { 8, 50 };
    Vec2 seenEnd {};
    // The marker is only what the tween is tied to. The value itself is read and written through
    // the two lambdas, so position must outlive the tween.
    Tween::Value(
        *marker, [&] { return position; }, [&](Vec2 value) { position = value; }, { 9, 52 }, 0.5f)
        .SetEase(Ease::InOutSine)
        .OnComplete([&] { seenEnd = position; });
    Frames(31);
    EXPECT_EQ(position, (Vec2 { 9, 52 }));
    EXPECT_EQ(seenEnd, (Vec2 { 9, 52 })) << "the final value is set before the callback";
}

TEST_F(TweenTest, ZeroDurationCompletesInTheNextUpdate)
{
    ViewObject* object = At("Object", { 0, 0, 10, 10 });
    int completions = 0;
    Tween::AnchoredX(*object, 40, 0).OnComplete([&] { ++completions; });
    EXPECT_EQ(completions, 0);
    // Two frames, as one would not show that the completion does not repeat.
    Frame();
    Frame();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(object->Rect().anchoredPosition.x, 40);
}

TEST_F(TweenTest, DestroyedTargetEndsQuietly)
{
    ViewObject* object = At("Object", { 0, 0, 10, 10 });
    int completions = 0;
    Tween tween = Tween::AnchoredX(*object, 40, 0.5f).OnComplete([&] { ++completions; });
    Frames(5);
    ViewObject::Destroy(object);
    // Long enough for the 30-frame tween to have completed had it lived on. The handle can still
    // be asked afterwards and reports that it is not running.
    Frames(60);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(tween.IsRunning());
}

TEST_F(TweenTest, CompletionMayStartTheNextTweenAndFailuresAreLogged)
{
    ViewObject* object = At("Object", { 0, 0, 10, 10 });
    int legs = 0;
    Tween::AnchoredX(*object, 100, 0.1f).OnComplete([&] {
        ++legs;
        // Starts a tween on the same target from inside the runner's update, so the runner's list
        // may grow while it is being walked. Each leg takes 6 frames, which leaves room for both
        // in the 20 run below.
        Tween::AnchoredX(*object, 0, 0.1f).OnComplete([&] {
            ++legs;
            throw std::runtime_error("second leg failed");
        });
    });
    LogCapture capture;
    EXPECT_NO_THROW(Frames(20));
    EXPECT_EQ(legs, 2);
    EXPECT_EQ(object->Rect().anchoredPosition.x, 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Exception, "second leg failed"));
    auto* runner = scene.FindObject("TweenRunner");
    ASSERT_NE(runner, nullptr) << "the runner lives at the scene's root";
    // The tween whose completion threw has been removed as well, otherwise its callback would run
    // again in later frames.
    EXPECT_EQ(runner->GetComponent<TweenRunner>()->RunningCount(), 0u);
}

TEST_F(TweenTest, ACompletionThatThrowsSomethingElseStaysInItsFrame)
{
    int otherCompletions = 0;
    // An int is not a std::exception, so only a catch-all handler stops it. This tween is started
    // first and ends in the same frame as the second, which puts the throw ahead of the other
    // completion.
    Tween::AnchoredX(*At("First", { 0, 0, 10, 10 }), 100, 0.1f).OnComplete([] { throw 42; });
    Tween::AnchoredX(*At("Second", { 0, 0, 10, 10 }), 50, 0.1f).OnComplete([&] { ++otherCompletions; });
    LogCapture capture;
    EXPECT_NO_THROW(Frames(20));
    EXPECT_EQ(otherCompletions, 1) << "the tweens after it still complete";
    EXPECT_TRUE(capture.Contains(LogLevel::Exception, "A tween's completion threw something that is not an exception."));
}

}
}
