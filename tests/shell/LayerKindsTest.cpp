// The three controller kinds: fading screens and their native boxes, navigation-bar
// screens under the side menu, and overlays closing through their animation.
#include "ShellTestSupport.h"

#include "platform/ui/NativeTextEntry.h"
#include "shell/NavbarController.h"

using namespace ShellTesting;
using ZELK::LayerController;

namespace {

const char* kindSets = R"([ { "name": "Test", "layers": [
    { "name": "Layers/Form" }, { "name": "Layers/NavForm" }, { "name": "Layers/O1" }, { "name": "Layers/O2" } ] } ])";

// A screen with a text field that carries a native box (hidden ones count too).
std::string FormLayout(const std::string& name, const std::string& type)
{
    // Two text fields, the second inside an inactive object, so BoxesOn returns two values for
    // such a screen.
    return LayerLayout(name, type, "",
        R"({ "name": "nameField", "template": "Widgets/TextField" },
           { "name": "Hidden", "active": false, "children": [ { "name": "codeField", "template": "Widgets/TextField" } ] })");
}

class LayerKindsTest : public ShellTest {
protected:
    LayerKindsTest()
    {
        Write("Layers/Form", FormLayout("Form", "TestScreen"));
        Write("Layers/NavForm", FormLayout("NavForm", "TestNavbarScreen"));
        // The last argument is the length of the closing state, 0.3 s, against which the waits in
        // the overlay tests are measured.
        Write("Layers/O1", OverlayLayout("O1", 0.2f, 0.3f));
        Write("Layers/O2", OverlayLayout("O2", 0.2f, 0.3f));
        MakeStack(kindSets, { "Test" }, true);
        navbar = stack->Navigator();
        Journal().clear();
    }

    // Waits until fades and the overlay's opening are over, so a test begins with settled layers.
    LayerController* Push(const std::string& path, const ZELK::LayerArguments& args = {})
    {
        stack->PushLayer(path, args);
        Seconds(0.6);
        return stack->GetCurrentLayer();
    }
    static std::vector<bool> BoxesOn(LayerController* layer)
    {
        std::vector<Platform::NativeTextEntry*> boxes;
        // Passing true includes inactive objects. Without it the field under "Hidden" would be
        // missed and the lists would have one entry.
        layer->Owner().GetComponentsInChildren(boxes, true);
        std::vector<bool> on;
        for (auto* box : boxes)
            on.push_back(box->IsOn());
        return on;
    }

    ZELK::NavbarController* navbar { nullptr };
};

TEST_F(LayerKindsTest, AFadingScreensBoxesAreOffWhileAnOverlayCoversIt)
{
    auto* form = Push("Layers/Form");
    EXPECT_EQ(BoxesOn(form), (std::vector<bool> { true, true }));
    auto* overlay = As<TestOverlay>(Push("Layers/O1"));
    EXPECT_EQ(BoxesOn(form), (std::vector<bool> { false, false })) << "hidden boxes are switched too";
    overlay->Close();
    // Longer than the closing state, after which the overlay pops itself and the form's boxes
    // return.
    Seconds(0.5);
    EXPECT_EQ(stack->GetCurrentLayer(), form);
    EXPECT_EQ(BoxesOn(form), (std::vector<bool> { true, true }));
}

TEST_F(LayerKindsTest, ANavigationBarScreensBoxesAreOffWhileTheSideMenuIsOpen)
{
    ASSERT_NE(navbar, nullptr);
    auto* form = Push("Layers/NavForm");
    navbar->ToggleSidebar();
    // Read without letting time pass, so the boxes must switch when the menu starts to move and
    // not when it has finished.
    EXPECT_EQ(BoxesOn(form), (std::vector<bool> { false, false }));
    Seconds(0.5);
    navbar->ToggleSidebar();
    EXPECT_EQ(BoxesOn(form), (std::vector<bool> { true, true }));

    Push("Layers/O1");
    // Opens and closes the menu again. A form that still followed it would switch its boxes back
    // on at the second toggle, although the overlay covers them.
    navbar->ToggleSidebar();
    navbar->ToggleSidebar();
    EXPECT_EQ(BoxesOn(form), (std::vector<bool> { false, false })) << "a covered screen does not follow the menu";
}

TEST_F(LayerKindsTest, AFadingLayerGetsAnOpacityGroupWhenFirstFaded)
{
    auto* prototype = cache->Load("Layers/Form");
    ASSERT_NE(prototype, nullptr);
    // The template has no opacity group, so the one found on the pushed instance was added at run
    // time and layouts need not declare it.
    EXPECT_EQ(prototype->GetComponent<Platform::OpacityGroup>(), nullptr);
    auto* form = Push("Layers/Form");
    EXPECT_NE(form->Owner().GetComponent<Platform::OpacityGroup>(), nullptr);
}

TEST_F(LayerKindsTest, AnOverlayClosesAfterItsClosingStateAndHandsTheBagBelow)
{
    auto* form = As<TestScreen>(Push("Layers/Form"));
    auto* overlay = As<TestOverlay>(Push("Layers/O1"));
    auto* animator = overlay->Owner().GetComponent<Platform::Animator>();
    EXPECT_EQ(animator->CurrentStateName(), "Open");
    overlay->Close({ "Update", true });
    EXPECT_EQ(animator->CurrentStateName(), "Closed") << "the closing starts in the same frame";
    EXPECT_TRUE(overlay->IsClosing());
    // A second Close while the first is running is ignored together with its bag, so the form
    // receives "Update" and not "Close".
    overlay->Close({ "Close", true });
    // 0.25 s is still inside the closing state; the next 0.1 s makes 0.35 s and passes its end.
    Seconds(0.25);
    EXPECT_EQ(stack->GetCurrentLayer(), overlay) << "the closing state lasts 0.3 s";
    Seconds(0.1);
    EXPECT_EQ(stack->GetCurrentLayer(), form);
    EXPECT_FALSE(Shown(overlay));
    EXPECT_TRUE(form->recording.lastResume->Contains("Update"));
    EXPECT_FALSE(form->recording.lastResume->Contains("Close")) << "the second Close did nothing";
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "O1.end"), 1);
}

TEST_F(LayerKindsTest, ACloseNeverPopsALayerPushedAboveTheOverlay)
{
    Push("Layers/Form");
    auto* lower = As<TestOverlay>(Push("Layers/O1"));
    // The lower overlay's closing state ends while O2 lies above it. It has to wait there, because
    // popping at that moment would remove O2 instead.
    lower->Close();
    auto* upper = As<TestOverlay>(Push("Layers/O2"));
    Seconds(1);
    EXPECT_EQ(stack->GetCurrentLayer(), upper);
    EXPECT_EQ(stack->LayerCount(), 3u);
    upper->Close();
    // One Close on the upper overlay empties both: once O1 is on top again its earlier request
    // goes through without a new call.
    ASSERT_TRUE(RunUntil([&] { return stack->LayerCount() == 1; }, "both overlays leave, the upper first"));
    auto o1End = std::find(Journal().begin(), Journal().end(), "O1.end");
    auto o2End = std::find(Journal().begin(), Journal().end(), "O2.end");
    EXPECT_LT(o2End, o1End);
}

TEST_F(LayerKindsTest, APoolInstanceOpensAfreshAfterABackKeyPopDuringItsClose)
{
    Push("Layers/Form");
    auto* overlay = As<TestOverlay>(Push("Layers/O1"));
    overlay->Close();
    // Pops the overlay in the middle of its closing, so the closing state does not reach its
    // normal end.
    app.driver.PressBack();
    EXPECT_EQ(stack->LayerCount(), 1u);
    auto* again = As<TestOverlay>(Push("Layers/O1"));
    ASSERT_EQ(again, overlay) << "the same pooled instance";
    EXPECT_FALSE(again->IsClosing());
    // If the flag from the interrupted close had survived in the pooled instance, this call would
    // be ignored and the stack would stay at two layers. 0.4 s covers the closing state of 0.3 s.
    again->Close();
    Seconds(0.4);
    EXPECT_EQ(stack->LayerCount(), 1u);
}

}
