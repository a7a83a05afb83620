#include "platform/ui/PortraitLayout.h"

#include "UiTestFixture.h"

using namespace Platform;

namespace {

class PortraitLayoutTest : public Testing::UiTest {
protected:
    PortraitLayoutTest()
    {
        scene.SetScreenSize({ 1280, 800 });
        panel = scene.CreateObject("Panel");
        panel->Rect().anchorMin = { 0, 0 };
        panel->Rect().anchorMax = { 0.4f, 1 };
        panel->Rect().sizeDelta = { 0, 0 };
        label = scene.CreateObject("Label", panel);
        layout = panel->AddComponent<PortraitLayout>();
        // Only the far corner changes: the panel becomes a band across the top.
        layout->portraitAnchorMax = { 1, 0.3f };
        layout->portraitHidden.items.emplace_back(label);
    }

    ViewObject* panel { nullptr };
    ViewObject* label { nullptr };
    PortraitLayout* layout { nullptr };
};

TEST_F(PortraitLayoutTest, TurningTheCanvasSwapsTheRectangleAndBack)
{
    Frame();
    EXPECT_EQ(panel->WorldRect(), (Rect { 0, 0, 512, 800 })) << "landscape: its own rectangle";
    EXPECT_TRUE(label->ActiveSelf());

    scene.SetScreenSize({ 800, 1280 });
    Frame();
    EXPECT_EQ(panel->WorldRect(), (Rect { 0, 0, 800, 384 })) << "portrait: the anchors set, the rest its own";
    EXPECT_FALSE(label->ActiveSelf());

    // Code may move the object meanwhile; landscape brings back what it had before.
    scene.SetScreenSize({ 1422, 800 });
    Frame();
    EXPECT_EQ(panel->Rect().anchorMax, (Vec2 { 0.4f, 1 }));
    EXPECT_EQ(panel->WorldRect(), (Rect { 0, 0, 568.8f, 800 }));
    EXPECT_TRUE(label->ActiveSelf());
}

TEST_F(PortraitLayoutTest, AnObjectMadeInPortraitStartsInItsPortraitShape)
{
    scene.SetScreenSize({ 800, 1280 });
    auto* copy = scene.Instantiate(*panel);
    // No frame yet: enabling applied it, so the first picture is already right.
    EXPECT_EQ(copy->WorldRect(), (Rect { 0, 0, 800, 384 }));
    EXPECT_FALSE(copy->Find("Label")->ActiveSelf());
    EXPECT_TRUE(label->ActiveSelf()) << "the copy hides its own label, not the original's";
}

}
