/*
 * Feeds fingers, typed text and time into the event system and checks which object receives what.
 * Tests lay out objects, queue input through events and then run a Frame, because input is
 * delivered at the start of a frame and not by the call that reports it. PointerRecorder turns
 * handler calls into words, so whole sequences can be compared, while buttons just count their
 * clicks. Objects added later lie in front of their earlier siblings, which decides who is hit
 * wherever rectangles overlap.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/ILongPressHandler.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/IPointerPressHandler.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/TextField.h"

#include <stdexcept>

namespace Platform::Testing {
namespace {

// Writes down every pointer event it gets, like a map or a marker would use them.
class PointerRecorder : public Component,
                        public IPointerPressHandler,
                        public IPointerClickHandler,
                        public ILongPressHandler,
                        public IDragHandler {
    PLATFORM_COMPONENT(PointerRecorder)

public:
    std::vector<std::string> events;
    Vec2 dragged {};
    int lastFingerCount { 0 };
    bool throwOnClick { false };

    void OnPointerDown(const PointerEvent& event) override
    {
        events.push_back("down");
        // Overwritten by each press, so after several fingers go down it holds the count that came
        // with the last one.
        lastFingerCount = event.activeFingerCount;
    }
    void OnPointerUp(const PointerEvent&) override { events.push_back("up"); }
    void OnPointerClick(const PointerEvent&) override
    {
        events.push_back("click");
        // Thrown after the click was written down, so the record is complete even when the handler
        // fails.
        if (throwOnClick)
            throw std::runtime_error("handler failed");
    }
    void OnLongPress(const PointerEvent&) override { events.push_back("long"); }
    void OnBeginDrag(const PointerEvent&) override { events.push_back("begin"); }
    void OnDrag(const PointerEvent& event) override
    {
        // Drag calls in a row become one word, so expected lists do not depend on how many moves
        // were delivered.
        if (events.empty() || events.back() != "drag")
            events.push_back("drag");
        // Summed on every call, including those that add no word, so it gives the whole distance
        // dragged.
        dragged = dragged + event.delta;
    }
    void OnEndDrag(const PointerEvent&) override { events.push_back("end"); }
};

class EventSystemTest : public UiTest {
protected:
    // The listener keeps a reference to clicks, so the counter must live as long as the button can
    // still be clicked.
    Button* MakeButton(const std::string& name, Rect rect, int& clicks, ViewObject* parent = nullptr)
    {
        ViewObject* object = At(name, rect, parent);
        // The Image is the surface that touches hit; with its raycastTarget off, a tap goes past
        // the button.
        object->AddComponent<Image>();
        auto* button = object->AddComponent<Button>();
        button->onClick.AddListener([&clicks] { ++clicks; });
        return button;
    }
};

TEST_F(EventSystemTest, TopmostGraphicWinsAndTouchesBubbleToHandlers)
{
    int below = 0;
    int above = 0;
    MakeButton("Below", { 0, 0, 200, 200 }, below);
    Button* top = MakeButton("Above", { 50, 50, 100, 100 }, above);
    // A label inside the top button has no handler: the tap reaches the button.
    ViewObject* label = At("Label", { 10, 10, 50, 20 }, &top->Owner());
    // Child positions are relative to the parent, so the label covers x 60 to 110 and y 60 to 80
    // on the screen. The tap at (70, 70) therefore lies on the label and on both buttons.
    label->AddComponent<Image>();

    Tap({ 70, 70 });
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
    // Raycast names the graphic in front, not the object whose handler ends up with the tap.
    EXPECT_EQ(events.Raycast({ 70, 70 }), label);

    // Above starts at (50, 50), so this point lies on Below alone.
    Tap({ 10, 10 });
    EXPECT_EQ(below, 1);

    top->Owner().SetActive(false);
    Tap({ 70, 70 });
    EXPECT_EQ(below, 2) << "an inactive object takes no touches";

    EXPECT_EQ(events.Raycast({ 300, 250 }), nullptr);
}

TEST_F(EventSystemTest, OpacityGroupsDecideWhatTouchesReach)
{
    int below = 0;
    int above = 0;
    MakeButton("Below", { 0, 0, 200, 200 }, below);
    // The panel has no graphic of its own, so whatever it catches is caught by the button inside
    // it.
    ViewObject* panel = At("Panel", { 0, 0, 200, 200 });
    auto* group = panel->AddComponent<OpacityGroup>();
    Button* inner = MakeButton("Inner", { 0, 0, 200, 200 }, above, panel);

    group->interactable = false;
    Tap({ 100, 100 });
    EXPECT_EQ(above, 0) << "a non-interactable group silences its buttons";
    EXPECT_EQ(below, 0) << "but still catches the touch";
    // Nothing was changed on the button itself; its answer takes the group above it into account.
    EXPECT_FALSE(inner->IsInteractable());

    group->interactable = true;
    group->blocksRaycasts = false;
    Tap({ 100, 100 });
    EXPECT_EQ(above, 0);
    EXPECT_EQ(below, 1) << "a group that does not block lets touches through";

    // A nested group that ignores its parents blocks again.
    auto* own = inner->Owner().AddComponent<OpacityGroup>();
    // The panel still lets touches through, but the inner object no longer follows it and its own
    // group decides.
    own->ignoreParentGroups = true;
    Tap({ 100, 100 });
    EXPECT_EQ(above, 1);

    // Zero alpha alone does not stop touches; raycastTarget does.
    own->alpha = 0;
    inner->Owner().GetComponent<Image>()->raycastTarget = false;
    Tap({ 100, 100 });
    EXPECT_EQ(below, 2);
}

TEST_F(EventSystemTest, ScrollListClipsHitsToItsViewport)
{
    ViewObject* viewport = At("Viewport", { 0, 0, 100, 100 });
    viewport->AddComponent<ScrollList>();
    int rowClicks = 0;
    int backClicks = 0;
    // Back is created after the viewport and would lie in front of it, so it is moved to the first
    // place among its siblings.
    MakeButton("Back", { 0, 0, 400, 300 }, backClicks)->Owner().SetSiblingIndex(0);
    // The row spans y 80 to 140 and the viewport ends at 100, so only its upper 20 units can be
    // touched.
    MakeButton("Row", { 0, 80, 100, 60 }, rowClicks, viewport);

    Tap({ 50, 90 });
    EXPECT_EQ(rowClicks, 1);
    // The row is clipped away here, and the tap goes on to the button behind.
    Tap({ 50, 120 }); // on the row, but outside the viewport
    EXPECT_EQ(rowClicks, 1);
    EXPECT_EQ(backClicks, 1);
}

TEST_F(EventSystemTest, TapLongPressAndDragAreTellApart)
{
    ViewObject* map = At("Map", { 0, 0, 400, 300 });
    map->AddComponent<Image>();
    auto* recorder = map->AddComponent<PointerRecorder>();

    struct Case {
        const char* name;
        double holdSeconds;
        Vec2 moveTo;
        std::vector<std::string> expected;
    };
    // A long press or a drag uses up the tap, so neither is followed by "click". The wobble moves
    // about 7.2 units and still counts as a tap; 60 units is a drag. When a drag is released, "up"
    // comes before "end".
    const Case cases[] = {
        { "quick tap", 0.1, { 100, 100 }, { "down", "up", "click" } },
        { "small wobble is still a tap", 0.1, { 106, 104 }, { "down", "up", "click" } },
        { "held long", 0.7, { 100, 100 }, { "down", "long", "up" } },
        { "moved far", 0.1, { 160, 100 }, { "down", "begin", "drag", "up", "end" } },
        { "held long, then dragged", 0.7, { 160, 100 }, { "down", "long", "begin", "drag", "up", "end" } },
    };
    for (const auto& c : cases) {
        recorder->events.clear();
        recorder->dragged = {};
        events.PointerDown(3, { 100, 100 });
        // Delivers the press first, so that the hold time in the next frame counts from a finger
        // already down.
        Frame();
        // The whole hold passes in a single frame while the finger has not moved, so a long press
        // is settled before any drag begins.
        Frame(c.holdSeconds);
        events.PointerMove(3, c.moveTo);
        Frame();
        events.PointerUp(3, c.moveTo);
        Frame();
        EXPECT_EQ(recorder->events, c.expected) << c.name;
    }
    // Holds the sum of the last case, from x 100 to 160. The part of the way needed to tell a drag
    // from a tap is not lost.
    EXPECT_EQ(recorder->dragged, (Vec2 { 60, 0 })) << "the drag covers the whole way from the press";
}

TEST_F(EventSystemTest, LongPressNeedsItsTimeAndTapNeedsTheSameObject)
{
    ViewObject* map = At("Map", { 0, 0, 200, 300 });
    map->AddComponent<Image>();
    auto* recorder = map->AddComponent<PointerRecorder>();
    ViewObject* other = At("Other", { 200, 0, 200, 300 });
    other->AddComponent<Image>();

    events.PointerDown(0, { 50, 50 });
    // The press is not yet long after 30 frames, 0.5 s, but is by 38 frames, about 0.63 s; the
    // required time lies between the two.
    Frames(30); // half a second
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "down" }));
    Frames(8);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "down", "long" }));
    Frames(60);
    EXPECT_EQ(recorder->events.size(), 2u) << "one long press per hold";
    // Released and delivered before the list is cleared below, so this "up" cannot slip into the
    // second half of the test.
    events.PointerUp(0, { 50, 50 });
    Frame();

    // Down on the map, up over another object (within the threshold but across
    // the boundary): no tap.
    recorder->events.clear();
    // The move from 195 to 203 is 8 units and crosses the edge between the objects at x 200. The
    // release still goes to the map, which took the press, but without a click.
    events.PointerDown(0, { 195, 50 });
    Frame();
    events.PointerUp(0, { 203, 50 });
    Frame();
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "down", "up" }));
}

TEST_F(EventSystemTest, FingersAreCountedAndTrackedSeparately)
{
    ViewObject* map = At("Map", { 0, 0, 400, 300 });
    map->AddComponent<Image>();
    auto* recorder = map->AddComponent<PointerRecorder>();

    events.PointerDown(1, { 100, 100 });
    events.PointerDown(2, { 200, 100 });
    Frame();
    EXPECT_EQ(events.ActiveFingerCount(), 2);
    // Both presses arrive in one frame, and the event of the second finger counts them both.
    EXPECT_EQ(recorder->lastFingerCount, 2);
    Vec2 position;
    // An assertion, because position holds nothing worth comparing if the finger is unknown.
    ASSERT_TRUE(events.FingerPosition(2, position));
    EXPECT_EQ(position, (Vec2 { 200, 100 }));

    // Sixty units is far enough to start a drag for finger 2, while finger 1 keeps its place and
    // can still tap.
    events.PointerMove(2, { 260, 100 });
    Frame();
    ASSERT_TRUE(events.FingerPosition(2, position));
    EXPECT_EQ(position, (Vec2 { 260, 100 }));
    ASSERT_TRUE(events.FingerPosition(1, position));
    EXPECT_EQ(position, (Vec2 { 100, 100 }));

    events.PointerUp(1, { 100, 100 });
    Frame();
    EXPECT_EQ(events.ActiveFingerCount(), 1);
    EXPECT_FALSE(events.FingerPosition(1, position));
    // Cancelling drops the finger like a release and closes its drag, but makes no click.
    events.PointerCancel(2);
    Frame();
    EXPECT_EQ(events.ActiveFingerCount(), 0);
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "click"), 1) << "only the still finger tapped";
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "end"), 1) << "a cancelled drag still ends";
}

TEST_F(EventSystemTest, InputWaitsForTheStartOfTheFrame)
{
    int clicks = 0;
    MakeButton("Button", { 0, 0, 100, 100 }, clicks);
    events.PointerDown(0, { 50, 50 });
    // Press and release wait in the queue together and are handled in order within one frame, so
    // even a tap shorter than a frame is not lost.
    events.PointerUp(0, { 50, 50 });
    EXPECT_EQ(clicks, 0);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, TapFocusesAFieldAndATapElsewhereUnfocusesIt)
{
    ViewObject* fieldObject = At("Field", { 0, 0, 200, 40 });
    fieldObject->AddComponent<Image>();
    auto* field = fieldObject->AddComponent<TextField>();
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](const std::string& text) { ended.push_back(text); });
    ViewObject* background = At("Background", { 0, 100, 400, 200 });
    // A graphic without any handler; tapping it is enough to take the focus away.
    background->AddComponent<Image>();

    Tap({ 50, 20 });
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(events.TextInputActive());
    EXPECT_EQ(events.TextInputRect(), (Rect { 0, 0, 200, 40 }));

    events.TextInput("hi");
    Frame();
    EXPECT_EQ(field->GetText(), "hi");

    // Losing the focus ends the edit, and onEndEdit passes on the text as it stands, just once.
    Tap({ 50, 200 });
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(events.TextInputActive());
    EXPECT_EQ(ended, (std::vector<std::string> { "hi" }));

    events.TextInput("lost");
    Frame();
    EXPECT_EQ(field->GetText(), "hi") << "typing without focus goes nowhere";
}

TEST_F(EventSystemTest, HandlerExceptionIsLoggedAndInputGoesOn)
{
    ViewObject* object = At("Thrower", { 0, 0, 100, 100 });
    object->AddComponent<Image>();
    auto* recorder = object->AddComponent<PointerRecorder>();
    recorder->throwOnClick = true;
    int clicks = 0;
    MakeButton("Next", { 200, 0, 100, 100 }, clicks);

    // Must exist before the frame runs, since the message is logged while the input is being
    // handled.
    LogCapture capture;
    events.PointerDown(0, { 50, 50 });
    events.PointerUp(0, { 50, 50 });
    // Queued in the same frame behind the click that throws, so it is handled only if the failure
    // does not cut off the rest of the queue.
    events.PointerDown(0, { 250, 50 });
    events.PointerUp(0, { 250, 50 });
    EXPECT_NO_THROW(Frame());
    EXPECT_TRUE(capture.Contains(LogLevel::Exception, "handler failed"));
    EXPECT_EQ(clicks, 1);
}

}
}
