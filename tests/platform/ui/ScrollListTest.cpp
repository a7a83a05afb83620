#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VerticalLayout.h"

namespace Platform::Testing {
namespace {

// A list like the screens build: a viewport of 100 by 200, a content stacked by a
// vertical layout that fits its height, rows 50 high.
class ScrollListTest : public UiTest {
protected:
    ScrollListTest()
    {
        ViewObject* viewport = At("List", { 0, 0, 100, 200 });
        viewport->AddComponent<Image>();
        list = viewport->AddComponent<ScrollList>();
        content = scene.CreateObject("Content", viewport);
        // The content spans the viewport's width and hangs from its top edge. Its height starts at
        // 0 and comes from the layout.
        content->Rect().anchorMin = { 0, 0 };
        content->Rect().anchorMax = { 1, 0 };
        content->Rect().pivot = { 0.5f, 0 };
        content->Rect().sizeDelta = { 0, 0 };
        layout = content->AddComponent<VerticalLayout>();
        layout->fitHeightToContent = true;
        list->content = content;
        list->onValueChanged.AddListener([this](Vec2 position) { positions.push_back(position); });
    }
    ViewObject* AddRow(float height = 50)
    {
        // The row's width is left at 0 because the layout sets it, as the first test shows.
        ViewObject* row = scene.CreateObject("Row", content);
        row->Rect().sizeDelta = { 0, height };
        row->AddComponent<Image>();
        return row;
    }

    ScrollList* list;
    ViewObject* content;
    VerticalLayout* layout;
    // Positions reported by the list, in order; they are normalized, not pixel offsets.
    std::vector<Vec2> positions;
};

// The width is 100 - 4 - 6 = 90. The second row starts at 5 + 20 + 3 = 28, so the hidden row adds
// neither its 99 nor a second spacing.
TEST_F(ScrollListTest, LayoutStacksActiveRowsWithPaddingAndSpacing)
{
    layout->paddingTop = 5;
    layout->paddingBottom = 7;
    layout->paddingLeft = 4;
    layout->paddingRight = 6;
    layout->spacing = 3;
    ViewObject* first = AddRow(20);
    ViewObject* hidden = AddRow(99);
    hidden->SetActive(false);
    ViewObject* second = AddRow(30);
    layout->Rebuild();

    EXPECT_EQ(first->WorldRect(), (Rect { 4, 5, 90, 20 }));
    EXPECT_EQ(second->WorldRect(), (Rect { 4, 28, 90, 30 }));
    EXPECT_EQ(content->Rect().sizeDelta.y, 5 + 20 + 3 + 30 + 7);
    EXPECT_EQ(layout->ContentHeight(), content->Rect().sizeDelta.y);
}

TEST_F(ScrollListTest, DragAndWheelScrollWithinTheContent)
{
    list->inertia = false; // the finger's own travel; the glide has its test
    for (int i = 0; i < 6; ++i)
        AddRow(); // 300 high in a 200 high viewport
    Frame();
    EXPECT_EQ(list->MaxOffset(), (Vec2 { 0, 100 }));
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 1) << "starts at the top";

    Drag({ 50, 150 }, { 50, 110 }); // finger up 40: content moves up
    EXPECT_FLOAT_EQ(list->Offset().y, 40);
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 0.6f);

    Drag({ 50, 150 }, { 50, 0 }); // far beyond the end
    EXPECT_FLOAT_EQ(list->Offset().y, 100);
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 0);

    events.Wheel({ 50, 50 }, { 0, 1 }); // one step towards the top
    Frame();
    EXPECT_FLOAT_EQ(list->Offset().y, 100 - list->scrollSensitivity);
    events.Wheel({ 50, 50 }, { 0, 10 });
    Frame();
    EXPECT_FLOAT_EQ(list->Offset().y, 0);
    EXPECT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), (Vec2 { 0, 1 }));
}

TEST_F(ScrollListTest, NormalizedPositionIsSettableAndReclampedWhenRowsGo)
{
    std::vector<ViewObject*> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back(AddRow()); // 400 high: 200 to scroll
    // Gives the content its height without running a frame, so the setter below has a range to
    // work on.
    layout->Rebuild();
    // A quarter up from the end is (1 - 0.25) * 200 = 150 pixels from the top.
    list->SetVerticalNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(list->Offset().y, 150);
    // -3 is clamped to 0, which is the end of the list.
    list->SetNormalizedPosition({ 0, -3 });
    EXPECT_FLOAT_EQ(list->Offset().y, 200);

    for (int i = 0; i < 5; ++i)
        rows[static_cast<std::size_t>(i)]->SetActive(false); // 150 high: nothing to scroll
    // The offset was 200 and must come back within the shorter content. With no range left, the
    // normalized position reads 1.
    Frame();
    EXPECT_FLOAT_EQ(list->Offset().y, 0);
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollListTest, DraggingARowScrollsInsteadOfClicking)
{
    list->inertia = false;
    for (int i = 0; i < 6; ++i)
        AddRow();
    int clicks = 0;
    content->Child(1)->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Frame();
    Drag({ 50, 80 }, { 50, 40 });
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(list->Offset().y, 40);
    EXPECT_FALSE(content->Child(1)->GetComponent<Button>()->IsPressed());
    Tap({ 50, 40 }); // row 1 now lies at 10..60
    EXPECT_EQ(clicks, 1);
}

// Rows of labels that take no touches, 10 apart, with room below the last: a
// finger or the wheel anywhere on the list scrolls it, however far it has gone
// (a wheel used to stop as soon as a gap came under the pointer).
TEST_F(ScrollListTest, TheWholeViewportTakesDragsAndTheWheel)
{
    list->inertia = false;
    layout->spacing = 10;
    for (int i = 0; i < 6; ++i)
        AddRow()->GetComponent<Image>()->raycastTarget = false;
    Frame();
    ASSERT_FLOAT_EQ(list->MaxOffset().y, 150);
    Drag({ 50, 55 }, { 50, 25 }); // starts in the gap between rows 0 and 1
    EXPECT_FLOAT_EQ(list->Offset().y, 30);
    for (int i = 0; i < 4; ++i) {
        events.Wheel({ 50, 100 }, { 0, -1 });
        Frame();
    }
    EXPECT_FLOAT_EQ(list->Offset().y, 150) << "each step scrolls, over rows and gaps alike";
    list->SetOffset({ 0, 0 });
    for (int i = 0; i < 2; ++i)
        AddRow()->SetActive(false);
    Frame();
    Drag({ 50, 195 }, { 50, 150 }); // below the content's end, inside the viewport
    EXPECT_FLOAT_EQ(list->Offset().y, 45);
}

TEST_F(ScrollListTest, AFastDragGlidesOnUntilAFingerCatchesIt)
{
    for (int i = 0; i < 40; ++i)
        AddRow(); // 2,000 high
    Frame();
    Drag({ 50, 150 }, { 50, 110 }); // 40 px in four frames: 600 px a second
    float released = list->Offset().y;
    EXPECT_GT(list->Velocity().y, 200);
    Frames(10);
    float gliding = list->Offset().y;
    EXPECT_GT(gliding, released + 40) << "it glides on after the finger lifts";
    Frames(300);
    EXPECT_EQ(list->Velocity().y, 0) << "and slows down to a stop";
    EXPECT_LT(list->Offset().y, 400);

    Drag({ 50, 150 }, { 50, 110 });
    events.PointerDown(0, { 50, 100 });
    Frame();
    float caught = list->Offset().y;
    Frames(10);
    EXPECT_EQ(list->Offset().y, caught) << "a finger down stops it";
    events.PointerUp(0, { 50, 100 });
    Frame();

    // A finger held still before it lifts throws nothing.
    events.PointerDown(0, { 50, 150 });
    Frame();
    events.PointerMove(0, { 50, 100 });
    Frame();
    Frames(12);
    events.PointerUp(0, { 50, 100 });
    Frame();
    float held = list->Offset().y;
    Frames(10);
    EXPECT_EQ(list->Offset().y, held);

    list->SetOffset({ 0, 1790 });
    Drag({ 50, 150 }, { 50, 110 });
    Frames(60);
    EXPECT_FLOAT_EQ(list->Offset().y, 1800) << "the end stops the glide";
    EXPECT_EQ(list->Velocity().y, 0);
}

// A form in a list: Tab reaches a field scrolled out of view and brings it in,
// and a field tapped at the list's edge comes wholly into view after the tap.
TEST_F(ScrollListTest, TheFocusedFieldIsScrolledIntoView)
{
    std::vector<TextField*> fields;
    for (int i = 0; i < 6; ++i) {
        ViewObject* row = AddRow();
        auto* field = row->AddComponent<TextField>();
        field->textComponent = row->AddComponent<Text>();
        fields.push_back(field);
    }
    Frame();
    events.SetSelected(fields[3]);
    events.KeyDown(Key::Tab);
    Frame();
    EXPECT_EQ(events.FocusedTextField(), fields[4]) << "row 4 lies at 200..250, below the 200 high viewport";
    EXPECT_FLOAT_EQ(list->Offset().y, 50);
    events.KeyDown(Key::Tab, KeyModifier::Shift);
    events.KeyDown(Key::Tab, KeyModifier::Shift);
    events.KeyDown(Key::Tab, KeyModifier::Shift);
    events.KeyDown(Key::Tab, KeyModifier::Shift);
    Frame();
    EXPECT_EQ(events.FocusedTextField(), fields[0]);
    EXPECT_FLOAT_EQ(list->Offset().y, 0);

    Tap({ 50, 190 }); // row 3, at 150..200, shown whole: nothing moves
    EXPECT_EQ(events.FocusedTextField(), fields[3]);
    EXPECT_FLOAT_EQ(list->Offset().y, 0);
    list->SetOffset({ 0, 20 }); // row 4 at 180..230, its upper part shown
    Tap({ 50, 190 });
    EXPECT_EQ(events.FocusedTextField(), fields[4]);
    EXPECT_FLOAT_EQ(list->Offset().y, 50);
}

}
}
