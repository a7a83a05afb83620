// Every shipped layout at the six screen shapes the console is used in: text large
// enough to read on the device, controls large enough to touch, nothing clipped and
// nothing outside the screen, and no text or control over another. The canvas's shorter side is 800 logical pixels, so
// 18 logical pixels are at least 16 on a 720-pixel-wide phone, and 54 at least 48.
#include "app/AppComponents.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/Animator.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "shell/NavbarController.h"
#include "shell/ScreenFill.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Platform;

namespace {

constexpr float smallestText = 18;
constexpr float smallestTarget = 54;

const Vec2 shapes[] = { { 1280, 800 }, { 800, 1280 }, { 720, 1280 }, { 1920, 1080 }, { 1000, 1000 }, { 1024, 768 } };

std::string PathOf(const ViewObject& object)
{
    std::string path = object.Name();
    for (const ViewObject* parent = object.Parent(); parent; parent = parent->Parent())
        path = parent->Name() + "/" + path;
    return path;
}

std::string Describe(const Rect& rect)
{
    std::ostringstream text;
    text << "(" << rect.x << ", " << rect.y << ", " << rect.width << " × " << rect.height << ")";
    return text.str();
}

class LayoutChecker {
public:
    explicit LayoutChecker(Rect canvas)
        : _canvas(canvas) { }

    // Walks the tree; `outside` once an ancestor was already reported outside;
    // `clip` is the view of the scroll lists around the object, which hide what lies
    // beyond them.
    void Check(const ViewObject& object, float opacity, bool scrolled, bool outside = false, std::optional<Rect> clip = std::nullopt)
    {
        if (!object.ActiveSelf())
            return;
        if (auto* group = object.GetComponent<OpacityGroup>())
            opacity *= group->alpha;
        if (opacity <= 0.01f)
            return;
        Rect rect = object.WorldRect();
        bool covers = object.GetComponent<ZELK::ScreenFill>() != nullptr;
        for (const auto& component : object.Components()) {
            if (!component->Enabled())
                continue;
            if (auto* text = dynamic_cast<const Text*>(component.get()))
                CheckText(object, *text, rect, clip);
            if (dynamic_cast<const Selectable*>(component.get())) {
                if (std::min(rect.width, rect.height) < smallestTarget)
                    Problem(object, "a control of " + Describe(rect) + ", smaller than " + std::to_string(int(smallestTarget)) + " to touch");
                // A control over the whole screen only catches touches (the side menu's
                // blocker); it takes no place.
                if (!Covers(rect))
                    Occupy(object, rect, clip);
            }
            if (auto* graphic = dynamic_cast<const Graphic*>(component.get()); graphic && !scrolled && !covers && !outside && graphic->color.a > 0)
                if (!Inside(rect)) {
                    Problem(object, "drawn at " + Describe(rect) + ", outside the screen " + Describe(_canvas));
                    outside = true;
                }
        }
        bool scrolls = object.GetComponent<ScrollList>() != nullptr;
        if (scrolls)
            clip = clip ? clip->Intersect(rect) : rect;
        for (const auto& child : object.Children())
            Check(*child, opacity, scrolled || scrolls, outside, clip);
    }

    const std::vector<std::string>& Problems() const { return _problems; }
    // Texts and controls looked at: a layout hidden as a whole would pass unseen.
    std::size_t Seen() const { return _occupied.size(); }

private:
    void CheckText(const ViewObject& object, const Text& text, const Rect& rect, const std::optional<Rect>& clip)
    {
        if (text.GetText().empty() || text.color.a <= 0)
            return;
        const auto& layout = text.CurrentLayout();
        if (layout.fontSize < smallestText)
            Problem(object, "text \"" + text.GetText() + "\" at " + std::to_string(layout.fontSize) + " px");
        if (layout.width > rect.width + 1 || layout.height > rect.height + 1)
            Problem(object, "text \"" + text.GetText() + "\" needs " + std::to_string(int(layout.width)) + " × " + std::to_string(int(layout.height)) + " in " + Describe(rect));
        Occupy(object, InkOf(text, rect), clip);
    }

    // Where the laid-out lines are, by the text's alignment.
    static Rect InkOf(const Text& text, const Rect& rect)
    {
        const auto& layout = text.CurrentLayout();
        float x = rect.x;
        if (text.horizontalAlignment == HorizontalAlignment::Center)
            x = rect.x + (rect.width - layout.width) / 2;
        else if (text.horizontalAlignment == HorizontalAlignment::Right)
            x = rect.Right() - layout.width;
        float y = rect.y;
        if (text.verticalAlignment == VerticalAlignment::Middle)
            y = rect.y + (rect.height - layout.height) / 2;
        else if (text.verticalAlignment == VerticalAlignment::Bottom)
            y = rect.Bottom() - layout.height;
        return { x, y, layout.width, layout.height };
    }

    // A text or a control takes its place; another one there that is neither its
    // ancestor nor its descendant lies over it.
    void Occupy(const ViewObject& object, Rect rect, const std::optional<Rect>& clip)
    {
        // What a scroll list hides cannot lie over anything.
        if (clip) {
            rect = rect.Intersect(*clip);
            if (rect.width <= 1 || rect.height <= 1)
                return;
        }
        for (const auto& [other, otherRect] : _occupied) {
            if (Related(*other, object))
                continue;
            float width = std::min(rect.Right(), otherRect.Right()) - std::max(rect.x, otherRect.x);
            float height = std::min(rect.Bottom(), otherRect.Bottom()) - std::max(rect.y, otherRect.y);
            if (width > 1 && height > 1)
                Problem(object, "lies over " + PathOf(*other) + " at " + Describe(rect));
        }
        _occupied.emplace_back(&object, rect);
    }

    static bool Related(const ViewObject& a, const ViewObject& b)
    {
        for (const ViewObject* up = &a; up; up = up->Parent())
            if (up == &b)
                return true;
        for (const ViewObject* up = &b; up; up = up->Parent())
            if (up == &a)
                return true;
        return false;
    }

    bool Covers(const Rect& rect) const
    {
        return rect.x <= _canvas.x + 1 && rect.y <= _canvas.y + 1 && rect.Right() >= _canvas.Right() - 1 && rect.Bottom() >= _canvas.Bottom() - 1;
    }

    bool Inside(const Rect& rect) const
    {
        return rect.x >= _canvas.x - 1 && rect.y >= _canvas.y - 1 && rect.Right() <= _canvas.Right() + 1 && rect.Bottom() <= _canvas.Bottom() + 1;
    }

    void Problem(const ViewObject& object, const std::string& what) { _problems.push_back(PathOf(object) + ": " + what); }

    Rect _canvas;
    std::vector<std::pair<const ViewObject*, Rect>> _occupied;
    std::vector<std::string> _problems;
};

// Texts that screens fill at run time (names, states) get a sample as long as a
// usual one; a text field's own text stays empty under its placeholder.
void FillEmptyTexts(ViewObject& object)
{
    bool typedText = object.Parent() && object.Parent()->GetComponent<TextField>();
    if (auto* text = object.GetComponent<Text>(); text && text->GetText().empty() && !typedText)
        text->SetText("Field Admin");
    for (const auto& child : object.Children())
        FillEmptyTexts(*child);
}

// The rows a list shows at run time, two of them, where the layout has a list.
void AddSampleRows(ViewObject& layer)
{
    const ViewObject* row = TemplateCache::Global().Load("Layers/Rows/MatchInfo");
    auto* content = layer.Find("scrollRect/Content");
    if (!row || !content || layer.Name() != "MatchesPanel")
        return;
    for (int i = 0; i < 2; ++i)
        layer.GetScene()->Instantiate(*row, content)->SetActive(true);
    if (auto* empty = layer.Find("Empty"))
        empty->SetActive(false);
}

// The navigation bar, as a screen that shows it sees it (its controller shows it
// only over such screens), and with its side menu open.
void ShowBar(ViewObject& navbar)
{
    navbar.GetComponent<ZELK::NavbarController>()->SetEnabled(false);
    navbar.GetComponent<OpacityGroup>()->alpha = 1;
    // Closed, the side menu waits beyond the screen's left edge.
    navbar.Find("sidebarTransform")->SetActive(false);
}

void OpenSideMenu(ViewObject& navbar)
{
    ShowBar(navbar);
    navbar.Find("sidebarTransform")->SetActive(true);
    navbar.Find("sidebarTransform")->Rect().anchoredPosition.x = 0;
}

// An overlay as it stands once it has opened (its controller opens it when pushed).
void OpenOverlay(ViewObject& overlay)
{
    overlay.GetComponent<Animator>()->SetBool("Show", true);
}

// The control centre shows one of its panels at a time (none at first); the new
// waypoint panel shows either its create or its edit buttons, its error only after
// a failed check, and its icon picker over itself.
void Show(ViewObject& layer, std::initializer_list<const char*> shown)
{
    for (const char* panel : { "zoneInfoPanel", "newWaypointPanel", "waypointIconPanel", "waypointPanel", "createWaypointGroup",
             "editWaypointGroup", "waypointErrorGroup" })
        if (auto* object = layer.Find(panel) ? layer.Find(panel) : layer.Find(std::string("newWaypointPanel/") + panel))
            object->SetActive(std::find(shown.begin(), shown.end(), std::string_view(panel)) != shown.end());
}

struct Layout {
    const char* name;
    const char* path;
    void (*prepare)(ViewObject& layer) = nullptr;
};

class LayoutFitTest : public ::testing::TestWithParam<Layout> { };

TEST_P(LayoutFitTest, ReadableTouchableAndOnTheScreenInEveryShape)
{
    for (Vec2 shape : shapes) {
        Testing::HeadlessApp app(shape);
        ZELK::AppComponents::RegisterAll(ComponentRegistry::Global());
        const ViewObject* prototype = TemplateCache::Global().Load(GetParam().path);
        ASSERT_NE(prototype, nullptr) << GetParam().path;
        ViewObject* layer = app.scene.Instantiate(*prototype);
        layer->SetActive(true);
        AddSampleRows(*layer);
        FillEmptyTexts(*layer);
        app.driver.RunFrames(1);
        if (GetParam().prepare)
            GetParam().prepare(*layer);
        // Opening animations end and layouts settle.
        app.driver.RunFrames(90);
        LayoutChecker checker(app.scene.ScreenRect());
        checker.Check(*layer, 1, false);
        EXPECT_GT(checker.Seen(), 0u) << GetParam().name << " at " << shape.x << "×" << shape.y << " showed nothing";
        for (const auto& problem : checker.Problems())
            ADD_FAILURE() << GetParam().name << " at " << shape.x << "×" << shape.y << ": " << problem;
        ViewObject::Destroy(layer);
        app.driver.RunFrames(1);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedLayouts, LayoutFitTest,
    ::testing::Values(Layout { "Splash", "Layers/SplashPanel" }, Layout { "SignIn", "Layers/LoginPanel" },
        Layout { "SignUp", "Layers/SignupPanel" }, Layout { "Home", "Layers/HomePanel" }, Layout { "Profile", "Layers/ProfilePanel" },
        Layout { "Map", "Layers/MapPanel" }, Layout { "MapDemo", "Layers/MapDemoPanel" }, Layout { "MatchList", "Layers/MatchesPanel" },
        Layout { "Popup", "Layers/PopupOverlay", OpenOverlay }, Layout { "Chat", "Layers/ChatOverlay", OpenOverlay },
        Layout { "ControlCentreZone", "Layers/ControlCenterPanel", [](ViewObject& layer) { Show(layer, { "zoneInfoPanel" }); } },
        Layout { "ControlCentreWaypoint", "Layers/ControlCenterPanel", [](ViewObject& layer) { Show(layer, { "waypointPanel" }); } },
        Layout { "ControlCentreNewWaypoint", "Layers/ControlCenterPanel",
            [](ViewObject& layer) { Show(layer, { "newWaypointPanel", "createWaypointGroup", "waypointErrorGroup" }); } },
        Layout { "ControlCentreWaypointIcons", "Layers/ControlCenterPanel",
            [](ViewObject& layer) { Show(layer, { "newWaypointPanel", "createWaypointGroup", "waypointIconPanel" }); } },
        Layout { "ControlCentreEditWaypoint", "Layers/ControlCenterPanel",
            [](ViewObject& layer) { Show(layer, { "newWaypointPanel", "editWaypointGroup" }); } },
        Layout { "Lobby", "Layers/MatchDetailPanel" }, Layout { "AssignRole", "Layers/AssignRoleOverlay", OpenOverlay },
        Layout { "JoinCode", "Layers/QRCodeOverlay", OpenOverlay }, Layout { "ControlCentre", "Layers/ControlCenterPanel", [](ViewObject& layer) { Show(layer, {}); } },
        Layout { "Statistics", "Layers/StatsPanel" }, Layout { "Notification", "Layers/SendNotificationOverlay", OpenOverlay }, Layout { "NavigationBar", "Layers/Navbar", ShowBar },
        Layout { "SideMenu", "Layers/Navbar", OpenSideMenu }, Layout { "MatchSettings", "Layers/MatchSettingsPanel" },
        Layout { "Zones", "Layers/ZonesPanel" }, Layout { "ZoneEditor", "Layers/ZoneDetailPanel" }),
    [](const ::testing::TestParamInfo<Layout>& layout) { return std::string(layout.param.name); });
}
