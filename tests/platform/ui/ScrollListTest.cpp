/*
 * Checks a scrolling list together with the vertical layout that sizes its content. The layout
 * sets the content's height from its active rows, the list derives its scroll range from content
 * height less viewport height, and input or setters move the offset inside that range. The offset
 * counts pixels from the top, while the normalized position runs the other way, from 1 at the top
 * to 0 at the end. The content must therefore be laid out, by a frame or by a direct rebuild,
 * before scroll values mean anything.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollList.h"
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
    for (int i = 0; i < 6; ++i)
        AddRow(); // 300 high in a 200 high viewport
    Frame();
    EXPECT_EQ(list->MaxOffset(), (Vec2 { 0, 100 }));
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 1) << "starts at the top";

    // The range is 100, so 40 pixels down gives 1 - 40 / 100 = 0.6.
    Drag({ 50, 150 }, { 50, 110 }); // finger up 40: content moves up
    EXPECT_FLOAT_EQ(list->Offset().y, 40);
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 0.6f);

    Drag({ 50, 150 }, { 50, 0 }); // far beyond the end
    EXPECT_FLOAT_EQ(list->Offset().y, 100);
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 0);

    events.Wheel({ 50, 50 }, { 0, 1 }); // one step towards the top
    Frame();
    EXPECT_FLOAT_EQ(list->Offset().y, 100 - list->scrollSensitivity);
    // Ten steps overshoot the top, and the offset stops at 0.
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
    for (int i = 0; i < 6; ++i)
        AddRow();
    int clicks = 0;
    content->Child(1)->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Frame();
    // Row 1 covers 50..100 at the press and 10..60 after scrolling 40. The finger is thus still
    // over it at the release, so it is the drag that stops the click, not leaving the row.
    Drag({ 50, 80 }, { 50, 40 });
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(list->Offset().y, 40);
    EXPECT_FALSE(content->Child(1)->GetComponent<Button>()->IsPressed());
    Tap({ 50, 40 }); // row 1 now lies at 10..60
    EXPECT_EQ(clicks, 1);
}

}
}
