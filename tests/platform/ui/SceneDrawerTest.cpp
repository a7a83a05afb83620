/*
 * Checks what SceneDrawer sends to a painter for a whole scene: order, screen rectangles, opacity,
 * clipping and culling. Most tests build objects with Box or At, call Draw on the scene and read
 * the calls that RecordingPainter kept. The idle test swaps in NullPainter and relies on the
 * replaced global operator new, which counts heap allocations across the program.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/SceneDrawer.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

// Counts heap allocations in this test program, to show that drawing an unchanged
// scene allocates nothing.
namespace {
// Atomic because operator new may be called from several threads at once.
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    ++allocations;
    // malloc may return null for a size of 0, but operator new must return a usable pointer, so at
    // least one byte is requested. On failure it has to throw, not return null.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
// The memory came from malloc, so both delete forms must hand it back to free. The sized form is
// replaced as well because the compiler may pick either.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace Platform::Testing {
namespace {

// Draws nothing and allocates nothing, so only the drawer's own work is counted.
class NullPainter : public Painter {
public:
    // Lets a test show that a pass really reached the painter.
    int calls { 0 };
    void FillRect(const Rect&, Color) override { ++calls; }
    void DrawTexture(const Texture&, const Rect&, const Rect&, Color, float) override { ++calls; }
    void DrawText(const TextRun&) override { ++calls; }
    void PushClip(const Rect&) override { ++calls; }
    void PopClip() override { ++calls; }
};

class SceneDrawerTest : public UiTest {
protected:
    Image* Box(const std::string& name, Rect rect, Color color, ViewObject* parent = nullptr)
    {
        auto* image = At(name, rect, parent)->AddComponent<Image>();
        image->color = color;
        return image;
    }
    RecordingPainter painter;
    // Declared after painter because members are initialised in declaration order and the drawer
    // is built from it.
    SceneDrawer drawer { painter };
};

TEST_F(SceneDrawerTest, DrawsParentsBeforeChildrenInSiblingOrderAtScreenRects)
{
    Image* back = Box("Back", { 10, 10, 100, 100 }, { 1, 0, 0, 1 });
    Box("Child", { 5, 5, 20, 20 }, { 0, 1, 0, 1 }, &back->Owner());
    Box("Front", { 50, 50, 10, 10 }, { 0, 0, 1, 1 });
    ViewObject* hidden = At("Hidden", { 0, 0, 10, 10 });
    hidden->AddComponent<Image>();
    hidden->SetActive(false);
    Box("Disabled", { 0, 0, 10, 10 }, {})->SetEnabled(false);

    // The child's place is relative to its parent, 10 + 5 = 15, and it comes before Front because
    // a subtree is finished before the next sibling. The inactive object and the disabled image
    // add no call.
    drawer.Draw(scene);

    auto fills = painter.Of("fill");
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].rect, (Rect { 10, 10, 100, 100 }));
    EXPECT_EQ(fills[1].rect, (Rect { 15, 15, 20, 20 }));
    EXPECT_EQ(fills[2].rect, (Rect { 50, 50, 10, 10 }));
    EXPECT_EQ(drawer.DrawnGraphics(), 3);
}

TEST_F(SceneDrawerTest, OpacityGroupsMultiplyDownTheTree)
{
    ViewObject* outer = At("Outer", { 0, 0, 400, 300 });
    outer->AddComponent<OpacityGroup>()->alpha = 0.5f;
    ViewObject* inner = At("Inner", { 0, 0, 400, 300 }, outer);
    inner->AddComponent<OpacityGroup>()->alpha = 0.5f;
    Box("Leaf", { 0, 0, 10, 10 }, { 1, 1, 1, 0.8f }, inner);
    ViewObject* fresh = At("Fresh", { 0, 0, 400, 300 }, inner);
    auto* ignoring = fresh->AddComponent<OpacityGroup>();
    ignoring->alpha = 0.9f;
    ignoring->ignoreParentGroups = true;
    Box("Free", { 0, 0, 10, 10 }, { 1, 1, 1, 1 }, fresh);

    drawer.Draw(scene);
    auto fills = painter.Of("fill");
    ASSERT_EQ(fills.size(), 2u);
    // Both groups and the image multiply: 0.5 * 0.5 * 0.8 = 0.2. Free sits beneath the same
    // groups, but its own group ignores them and leaves 0.9.
    EXPECT_FLOAT_EQ(fills[0].color.a, 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(fills[1].color.a, 0.9f);

    EXPECT_FLOAT_EQ(OpacityGroup::EffectOn(*inner).alpha, 0.25f);
    EXPECT_FLOAT_EQ(OpacityGroup::EffectOn(*fresh).alpha, 0.9f);

    // A group at zero hides its whole subtree, the ignoring group too.
    outer->GetComponent<OpacityGroup>()->alpha = 0;
    // The recorder keeps adding to its list, so the first pass has to be cleared out before
    // checking for an empty one.
    painter.calls.clear();
    drawer.Draw(scene);
    EXPECT_TRUE(painter.calls.empty());
}

TEST_F(SceneDrawerTest, ScrollListClipsAndCullsItsContent)
{
    ViewObject* viewport = At("Viewport", { 0, 0, 100, 100 });
    viewport->AddComponent<ScrollList>();
    Box("Visible", { 0, 90, 100, 40 }, {}, viewport);
    Box("Below", { 0, 150, 100, 40 }, {}, viewport);
    Box("After", { 200, 200, 10, 10 }, {});

    drawer.Draw(scene);

    // Visible spans y 90 to 130 and crosses the viewport's edge at 100, so it is sent at its own
    // place and the clip cuts it. Below starts at 150, entirely outside, and gets no call. That
    // leaves push, fill, pop and the fill for After.
    ASSERT_EQ(painter.calls.size(), 4u);
    EXPECT_EQ(painter.calls[0].kind, "push");
    EXPECT_EQ(painter.calls[0].rect, (Rect { 0, 0, 100, 100 }));
    EXPECT_EQ(painter.calls[1].kind, "fill");
    EXPECT_EQ(painter.calls[1].rect.y, 90);
    EXPECT_EQ(painter.calls[2].kind, "pop");
    EXPECT_EQ(painter.calls[3].rect.x, 200) << "the clip ends with the list";
}

TEST_F(SceneDrawerTest, IdlePassAllocatesNothing)
{
    ViewObject* panel = At("Panel", { 0, 0, 400, 300 });
    panel->AddComponent<OpacityGroup>()->alpha = 0.7f;
    ViewObject* list = At("List", { 0, 0, 400, 200 }, panel);
    list->AddComponent<ScrollList>();
    for (int i = 0; i < 20; ++i) {
        ViewObject* row = At("Row " + std::to_string(i), { 0, static_cast<float>(i) * 30, 400, 30 }, list);
        row->AddComponent<Image>();
        auto* label = At("Label", { 0, 0, 400, 30 }, row)->AddComponent<Text>();
        label->SetText("Player number " + std::to_string(i) + " with a long name that wraps");
        label->wrap = true;
        // Alternates between rows so that texts with and without size fitting are both measured.
        label->bestFit = i % 2 == 0;
        label->outline = true;
    }
    // RecordingPainter stores its calls in a vector, whose growth would be counted as allocations
    // of the drawer.
    NullPainter quiet;
    SceneDrawer idle(quiet);
    idle.Draw(scene); // lays the texts out once

    long before = allocations.load();
    // Proves that the counter works, since a broken one would also report 0 for the passes below.
    // The baseline is then taken again to leave this allocation out.
    auto probe = std::make_unique<int>(1);
    ASSERT_EQ(allocations.load() - before, 1) << "the allocation counter must see allocations";
    before = allocations.load();
    for (int pass = 0; pass < 10; ++pass)
        idle.Draw(scene);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(quiet.calls, 0);

    // Changing one label lays out only that one again; the next pass is idle again.
    list->Child(3)->Child(0)->GetComponent<Text>()->SetText("Renamed");
    idle.Draw(scene);
    before = allocations.load();
    idle.Draw(scene);
    EXPECT_EQ(allocations.load() - before, 0);
}

}
}
