// Fades and delays on the TweenHelper object, and the small text-entry and screen
// utilities.
#include "ShellTestSupport.h"

#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/TextField.h"
#include "shell/InputFieldExtensions.h"
#include "shell/NativeTextEntryHandler.h"
#include "shell/ScreenFill.h"
#include "shell/TweenHelper.h"

using namespace ShellTesting;
using Fade = ZELK::TweenHelper::Fade;
using ZELK::TweenHelper;

namespace {

// Each test works on objects in the scene of its own fixture. The tests keep bare pointers to the
// components they add, so once an object is destroyed its pointer must not be read again.
class TweenHelperTest : public ShellTest {
protected:
    Platform::OpacityGroup* Group(float alpha)
    {
        auto* group = app.scene.CreateObject("Faded")->AddComponent<Platform::OpacityGroup>();
        group->alpha = alpha;
        return group;
    }
};

// With FromCurrent a fade takes only the share of its duration that matches the alpha still to
// cover, so the speed is the same from wherever it starts. With FromBeginning the present alpha is
// ignored and the full duration runs.
TEST_F(TweenHelperTest, FadesRunFromTheBeginningOrFromWhereTheGroupStands)
{
    struct Case {
        const char* what;
        float startAlpha;
        bool fadeIn;
        Fade start;
        // The alpha left to cover times the duration of 1 s: fading in from 0.5 leaves 0.5 s,
        // fading out from 0.75 leaves 0.75 s, and a fade from the beginning takes the whole
        // second.
        double secondsToEnd;
    };
    const Case cases[] = {
        { .what = "in from the beginning", .startAlpha = 0.7f, .fadeIn = true, .start = Fade::FromBeginning, .secondsToEnd = 1 },
        { .what = "in from the middle", .startAlpha = 0.5f, .fadeIn = true, .start = Fade::FromCurrent, .secondsToEnd = 0.5 },
        { .what = "out from three quarters", .startAlpha = 0.75f, .fadeIn = false, .start = Fade::FromCurrent, .secondsToEnd = 0.75 },
        { .what = "out from the beginning", .startAlpha = 0.2f, .fadeIn = false, .start = Fade::FromBeginning, .secondsToEnd = 1 },
    };
    for (const auto& fade : cases) {
        auto* group = Group(fade.startAlpha);
        int completed = 0;
        // The callback refers to a counter that lives for one pass of the loop, so each fade has
        // to finish before the pass ends.
        auto done = [&completed] { ++completed; };
        if (fade.fadeIn)
            TweenHelper::FadeInCanvasGroup(group, 1, done, fade.start);
        else
            TweenHelper::FadeOutCanvasGroup(group, 1, done, fade.start);
        // Read before any time passes: the jump to the starting alpha belongs to the call itself.
        // Fading in from the beginning takes a group at 0.7 to 0 at once.
        if (fade.start == Fade::FromBeginning)
            EXPECT_FLOAT_EQ(group->alpha, fade.fadeIn ? 0 : 1) << fade.what;
        else
            EXPECT_FLOAT_EQ(group->alpha, fade.startAlpha) << fade.what;
        // The end is bracketed by 0.05 s on each side. For a fade of 0.5 s the checks fall at 0.45
        // s, still under way, and at 0.55 s, completed exactly once.
        Seconds(fade.secondsToEnd - 0.05);
        EXPECT_EQ(completed, 0) << fade.what;
        EXPECT_NE(group->alpha, fade.fadeIn ? 1 : 0) << fade.what;
        Seconds(0.1);
        EXPECT_EQ(completed, 1) << fade.what;
        EXPECT_FLOAT_EQ(group->alpha, fade.fadeIn ? 1 : 0) << fade.what;
    }
}

// No time passes between the call and the checks, so both the final alpha and the callback must be
// done when the call returns.
TEST_F(TweenHelperTest, AFadeWithoutDurationEndsInsideTheCall)
{
    auto* group = Group(0.3f);
    int completed = 0;
    TweenHelper::FadeOutCanvasGroup(
        group, 0, [&] { ++completed; }, Fade::FromCurrent);
    EXPECT_EQ(completed, 1);
    EXPECT_FLOAT_EQ(group->alpha, 0);
}

// Callers may wait on the callback to go on, so it has to come even if there is nothing left to
// fade. Both parts share one counter, hence 2 at the end.
TEST_F(TweenHelperTest, AFadeOfAGroupThatIsGoneCompletesWithoutFailing)
{
    int completed = 0;
    TweenHelper::FadeInCanvasGroup(
        nullptr, 1, [&] { ++completed; }, Fade::FromBeginning);
    EXPECT_EQ(completed, 1) << "a group destroyed before the fade: at once";

    auto* group = Group(0);
    TweenHelper::FadeInCanvasGroup(
        group, 1, [&] { ++completed; }, Fade::FromBeginning);
    Seconds(0.3);
    // The fade still has 0.7 s to go here, so the second completion comes from the loss of the
    // group. Only the counter is read afterwards.
    Platform::ViewObject::Destroy(&group->Owner());
    Frames(2);
    EXPECT_EQ(completed, 2) << "a group destroyed during the fade ends it";
}

TEST_F(TweenHelperTest, FadesGoOnWhileTheFadedObjectIsHidden)
{
    auto* group = Group(0);
    // The empty callback shows that a caller need not ask for the completion.
    TweenHelper::FadeInCanvasGroup(group, 0.5f, {}, Fade::FromBeginning);
    group->Owner().SetActive(false);
    Seconds(0.6);
    EXPECT_FLOAT_EQ(group->alpha, 1);
}

// The call count is read 0.45 s, 0.55 s and 1.55 s after the request; the last reading shows that
// the delay does not repeat.
TEST_F(TweenHelperTest, DelayedInvokeCallsBackAfterTheDelay)
{
    int calls = 0;
    TweenHelper::DelayedInvoke([&] { ++calls; }, 0.5f);
    Seconds(0.45);
    EXPECT_EQ(calls, 0);
    Seconds(0.1);
    EXPECT_EQ(calls, 1);
    Seconds(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenHelperTest, SetNativeTextGoesThroughTheBoxWhenThereIsOne)
{
    for (bool withBox : { false, true }) {
        auto* object = app.scene.CreateObject(withBox ? "WithBox" : "Plain");
        auto* field = object->AddComponent<Platform::TextField>();
        Platform::NativeTextEntry* box = withBox ? object->AddComponent<Platform::NativeTextEntry>() : nullptr;
        // Exactly one change may be reported on either route: text that passes through the box
        // must not reach the listeners twice.
        std::vector<std::string> changes;
        field->onValueChanged.AddListener([&](const std::string& text) { changes.push_back(text); });
        ZELK::InputFieldExtensions::SetNativeText(*field, "Hill 3");
        EXPECT_EQ(field->GetText(), "Hill 3") << withBox;
        EXPECT_EQ(changes, (std::vector<std::string> { "Hill 3" })) << withBox;
        if (box) {
            EXPECT_EQ(box->GetText(), "Hill 3");
        }
    }
}

// The handler brings the box in line with the focus when a frame runs, so each change of focus is
// followed by one frame before the check.
TEST_F(TweenHelperTest, TheNativeBoxIsVisibleOnlyWhileItsFieldHasFocus)
{
    auto* object = app.CreateAt("Field", { 100, 100, 300, 60 });
    object->AddComponent<Platform::Image>();
    auto* field = object->AddComponent<Platform::TextField>();
    auto* box = object->AddComponent<Platform::NativeTextEntry>();
    object->AddComponent<ZELK::NativeTextEntryHandler>();
    Frames(1);
    EXPECT_FALSE(box->IsVisible()) << "the first frame applies the unfocused state";
    field->Focus();
    Frames(1);
    EXPECT_TRUE(box->IsVisible());
    field->Unfocus();
    Frames(1);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_TRUE(box->IsOn()) << "only visibility changes";
}

TEST_F(TweenHelperTest, ScreenFillCoversTheScreenFromAnyParent)
{
    auto* parent = app.CreateAt("Panel", { 200, 150, 300, 200 });
    auto* backdrop = app.scene.CreateObject("Backdrop", parent);
    auto* fill = backdrop->AddComponent<ZELK::ScreenFill>();
    // Set before the first frame, which applies it. On a 1280 by 800 screen 1.1 gives 1408 by 880,
    // still centred on 640, 400 although the parent is only 300 by 200 and off centre.
    fill->overscan = 1.1f;
    Frames(1);
    Platform::Rect rect = backdrop->WorldRect();
    EXPECT_NEAR(rect.width, 1280 * 1.1f, 0.5f);
    EXPECT_NEAR(rect.height, 800 * 1.1f, 0.5f);
    EXPECT_NEAR(rect.Center().x, 640, 0.5f);
    EXPECT_NEAR(rect.Center().y, 400, 0.5f);
}

}
