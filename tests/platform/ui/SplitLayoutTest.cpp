// The split layout: equal parts side by side in a wide rectangle, stacked in a
// tall one, with the spacing between them and hidden children left out.
#include "UiTestFixture.h"

#include "platform/ui/SplitLayout.h"

namespace Platform::Testing {
namespace {

class SplitLayoutTest : public UiTest { };

TEST_F(SplitLayoutTest, PartsFollowTheShapeOfTheRectangle)
{
    struct Case {
        Rect area;
        bool sideBySide;
        std::vector<Rect> parts;
    } cases[] = {
        // A tablet in landscape: three columns, 20 apart.
        { { 0, 100, 1280, 700 }, true, { { 0, 100, 413.33333f, 700 }, { 433.33333f, 100, 413.33333f, 700 }, { 866.66667f, 100, 413.33333f, 700 } } },
        // A phone in portrait: three rows.
        { { 0, 100, 800, 1180 }, false, { { 0, 100, 800, 380 }, { 0, 500, 800, 380 }, { 0, 900, 800, 380 } } },
    };
    for (const auto& row : cases) {
        ViewObject* area = At("Area", row.area);
        auto* layout = area->AddComponent<SplitLayout>();
        layout->spacing = 20;
        std::vector<ViewObject*> parts;
        for (int i = 0; i < 3; ++i)
            parts.push_back(At("Part", { 5, 5, 10, 10 }, area));
        EXPECT_EQ(layout->Rebuild(), row.sideBySide);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            Rect placed = parts[i]->WorldRect();
            EXPECT_NEAR(placed.x, row.parts[i].x, 0.01f) << i;
            EXPECT_NEAR(placed.y, row.parts[i].y, 0.01f) << i;
            EXPECT_NEAR(placed.width, row.parts[i].width, 0.01f) << i;
            EXPECT_NEAR(placed.height, row.parts[i].height, 0.01f) << i;
        }
        ViewObject::Destroy(area);
        Frame();
    }
}

TEST_F(SplitLayoutTest, HiddenChildrenGiveTheirShareToTheOthers)
{
    ViewObject* area = At("Area", { 0, 0, 1000, 400 });
    area->AddComponent<SplitLayout>();
    ViewObject* first = At("First", {}, area);
    At("Hidden", {}, area)->SetActive(false);
    ViewObject* last = At("Last", {}, area);
    Frame();
    EXPECT_EQ(first->WorldRect(), (Rect { 0, 0, 500, 400 }));
    EXPECT_EQ(last->WorldRect(), (Rect { 500, 0, 500, 400 }));
}

}
}
