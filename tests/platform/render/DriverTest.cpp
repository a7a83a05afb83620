/*
 * Drives a headless app by object name and checks what taps, drags, typing, waits and lookups do.
 * The fixture places images, buttons, fields and labels at known rectangles; a test then calls the
 * driver, which finds an object by name or path, sends it input and reports success or a message.
 * The tests compare the message, the changed component or the elapsed time. Creation order
 * matters: a later sibling lies above an earlier one and follows it in tree order, which decides
 * what covers a control and which of several equal names is found.
 */
#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/ILongPressHandler.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Platform;
using Platform::Testing::HeadlessApp;

namespace {

// Records the gestures that reach it.
class GestureRecorder final : public Component, public ILongPressHandler, public IDragHandler {
    PLATFORM_COMPONENT(GestureRecorder)

public:
    int longPresses { 0 };
    int drags { 0 };
    // Sums the deltas of all drags this recorder has seen and is not reset between them, so a test
    // with two drags must allow for the first one's share.
    Vec2 dragged {};

    // Both times belong to the latest drag, since a new one overwrites them. They come from the
    // app's Time, so their difference can be compared with the duration asked of the driver.
    double beganAt { 0 };
    double endedAt { 0 };

    void OnLongPress(const PointerEvent&) override { ++longPresses; }
    void OnBeginDrag(const PointerEvent&) override
    {
        ++drags;
        beganAt = Time::Now();
    }
    void OnDrag(const PointerEvent& event) override { dragged = dragged + event.delta; }
    void OnEndDrag(const PointerEvent&) override { endedAt = Time::Now(); }
};

// GoogleTest builds a new fixture for each test, so names such as "Map" can be used again without
// meeting the objects of an earlier test.
class DriverTest : public ::testing::Test {
protected:
    Image* AddImage(const char* name, Rect rect, ViewObject* parent = nullptr)
    {
        auto* image = app.CreateAt(name, rect, parent)->AddComponent<Image>();
        image->color = { 0.5f, 0.5f, 0.5f, 1 };
        return image;
    }

    // The button sits on the same object as its image, so one name leads to both the control and
    // the area that takes the touch.
    Button* AddButton(const char* name, Rect rect, ViewObject* parent = nullptr)
    {
        return AddImage(name, rect, parent)->Owner().AddComponent<Button>();
    }

    // Builds a field from an object with an image and a child named "Text" of the same size. The
    // label takes no touches, so a tap at the field's centre lands on the field's own object, and
    // the field needs the label assigned to show its text.
    TextField* AddField(const char* name, Rect rect)
    {
        auto* object = &AddImage(name, rect)->Owner();
        auto* label = app.CreateAt("Text", { 0, 0, rect.width, rect.height }, object)->AddComponent<Text>();
        label->raycastTarget = false;
        auto* field = object->AddComponent<TextField>();
        field->textComponent = label;
        return field;
    }

    // A container like the layer pool's or a fading layer: an opacity group.
    ViewObject* AddGroup(const char* name, float alpha, ViewObject* parent = nullptr)
    {
        // The group starts at the origin and spans the whole 1280 by 800 screen, so the rectangles
        // of its children read as screen coordinates.
        auto* object = app.CreateAt(name, { 0, 0, 1280, 800 }, parent);
        object->AddComponent<OpacityGroup>()->alpha = alpha;
        return object;
    }

    Text* AddLabel(const char* name, const char* text, Rect rect, ViewObject* parent)
    {
        auto* label = app.CreateAt(name, rect, parent)->AddComponent<Text>();
        label->SetText(text);
        // Without this the label, lying above its parent's image, would be what a touch at that
        // point hits.
        label->raycastTarget = false;
        return label;
    }

    HeadlessApp app;
};

TEST_F(DriverTest, TapClicksTheNamedButtonAndReadsItsLabel)
{
    auto* button = AddButton("okButton", { 100, 100, 200, 60 });
    auto* label = app.CreateAt("Label", { 0, 0, 200, 60 }, &button->Owner())->AddComponent<Text>();
    label->SetText("OK");
    label->raycastTarget = false;
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });

    EXPECT_TRUE(app.driver.Tap("okButton"));
    EXPECT_EQ(clicks, 1);
    // The label takes no touches itself; tapping it taps the button beneath.
    EXPECT_TRUE(app.driver.Tap("okButton/Label"));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(app.driver.ReadText("okButton"), "OK") << "a button reads as its label";
    EXPECT_TRUE(app.driver.ExpectText("okButton/Label", "OK")) << "paths work too";
}

TEST_F(DriverTest, TapFailuresSayWhatWasFound)
{
    // Hidden but still in the scene: the driver has to report it just as it reports a name that
    // does not exist.
    auto* hidden = AddButton("hiddenButton", { 100, 100, 100, 100 });
    hidden->Owner().SetActive(false);
    AddButton("coveredButton", { 300, 100, 100, 100 });
    // The button's centre is (350, 150). The curtain spans 250 to 450 across and 50 to 250 down,
    // so it holds that point, and being created later it lies on top.
    AddImage("Curtain", { 250, 50, 200, 200 });

    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        { .name = "missingButton", .message = "no visible object \"missingButton\"" },
        { .name = "hiddenButton", .message = "no visible object \"hiddenButton\"" },
        { .name = "coveredButton", .message = "\"coveredButton\" is covered at its centre by \"Curtain\"" },
    };
    for (const auto& c : cases) {
        auto result = app.driver.Tap(c.name);
        // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the streamed
        // name tells which one it was.
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
    }
}

TEST_F(DriverTest, LongPressAndDragReachTheirHandlers)
{
    auto* recorder = AddImage("Map", { 0, 0, 600, 600 })->Owner().AddComponent<GestureRecorder>();

    ASSERT_TRUE(app.driver.LongPress("Map"));
    EXPECT_EQ(recorder->longPresses, 1);
    EXPECT_EQ(recorder->drags, 0);

    ASSERT_TRUE(app.driver.Drag("Map", { 120, -40 }));
    EXPECT_EQ(recorder->drags, 1);
    EXPECT_EQ(recorder->longPresses, 1) << "a drag is no long press";
    // Both axes are added up: 120 - 40 = 80. The slack of 12 leaves room for movement spent before
    // the drag is recognised, which does not arrive as a delta.
    EXPECT_NEAR(recorder->dragged.x + recorder->dragged.y, 80, 12) << "most of the movement arrives as drag deltas";
}

TEST_F(DriverTest, ADragTakesItsTimeAndMayStartWithAHold)
{
    auto* recorder = AddImage("Map", { 0, 0, 600, 600 })->Owner().AddComponent<GestureRecorder>();
    ASSERT_TRUE(app.driver.Drag("Map", { 0, 300 }, 0.5));
    // The drag begins once the finger is past the threshold, a frame or two in.
    EXPECT_NEAR(recorder->endedAt - recorder->beganAt, 0.5, 0.05);
    EXPECT_EQ(recorder->longPresses, 0);

    ASSERT_TRUE(app.driver.Drag("Map", { 100, 0 }, 0.2, { .start = DragStart::AfterLongPress, .from = { -200, 0 } }));
    EXPECT_EQ(recorder->longPresses, 1) << "held before it moved";
    EXPECT_EQ(recorder->drags, 2);
    // The first drag went straight down and added nothing to x, so the 100 comes from the second
    // alone. The tolerance is 1 here, not 12, because after a hold practically the whole movement
    // arrives as deltas.
    EXPECT_NEAR(recorder->dragged.x, 100, 1);
}

TEST_F(DriverTest, TypeReplacesTheFieldsTextAndRaisesItsEvents)
{
    auto* field = AddField("nameField", { 100, 300, 400, 50 });
    // Sets the starting text silently, before the listener is attached, so whatever lands in
    // changes comes from the driver's typing.
    field->SetTextWithoutNotify("old");
    std::vector<std::string> changes;
    field->onValueChanged.AddListener([&changes](const std::string& text) { changes.push_back(text); });

    ASSERT_TRUE(app.driver.Type("nameField", "Ada"));
    EXPECT_EQ(field->GetText(), "Ada");
    // Must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "Ada");
    EXPECT_EQ(app.driver.ReadText("nameField"), "Ada");

    // The field filters typing as it would filter keys: a number field refuses a
    // text with letters in it as a whole.
    field->contentType = ContentType::IntegerNumber;
    auto refused = app.driver.Type("nameField", "12ab");
    EXPECT_FALSE(refused);
    // The field reads as empty rather than "Ada": the old text was cleared before the refused text
    // was tried, so a failed Type does not restore what was there.
    EXPECT_EQ(refused.message, "\"nameField\" took the typing as \"\", not \"12ab\"");
    ASSERT_TRUE(app.driver.Type("nameField", "12"));

    // "Text" is the label that AddField put inside the field. The name is found, but the object
    // carries no TextField, which gives a different message from a missing object.
    auto notField = app.driver.Type("Text", "x");
    EXPECT_EQ(notField.message, "\"Text\" has no text field");

    AddImage("Popup", { 0, 0, 1280, 800 });
    auto covered = app.driver.Type("nameField", "Bo");
    EXPECT_EQ(covered.message, "\"nameField\" is covered at its centre by \"Popup\"");
    // Still the text from the last accepted typing, so the cover is noticed before the field is
    // cleared.
    EXPECT_EQ(field->GetText(), "12");
}

TEST_F(DriverTest, PressBackIsSeenForOneFrame)
{
    app.driver.PressBack();
    // Read before the test runs a frame of its own; the next single frame is enough to clear the
    // key again.
    EXPECT_TRUE(Application::BackKeyDown());
    app.driver.RunFrames(1);
    EXPECT_FALSE(Application::BackKeyDown());
}

TEST_F(DriverTest, WaitTextFailsAfterItsWatchdogWithTheTextFound)
{
    auto* status = app.CreateAt("statusText", { 0, 0, 300, 40 })->AddComponent<Text>();
    status->SetText("Loading");

    // This wait runs in real time, so it is measured with the steady clock. Only a lower bound is
    // checked, since a busy machine may take longer than 0.3 s.
    auto started = std::chrono::steady_clock::now();
    auto result = app.driver.WaitText("statusText", "Ready", 0.3, Pace::RealTime);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(result);
    EXPECT_EQ(result.message, "\"statusText\" showing \"Ready\" did not happen within 0.3 s; found \"Loading\"");
    EXPECT_GE(waited, std::chrono::milliseconds(300));

    // A wait that runs out ends its message with the reason: the text it found when the object was
    // there, or the failed lookup when it was not.
    auto missing = app.driver.WaitText("nowhere", "Ready", 0.5, Pace::Simulated);
    EXPECT_EQ(missing.message, "\"nowhere\" showing \"Ready\" did not happen within 0.5 s; no visible object \"nowhere\"");
}

TEST_F(DriverTest, WaitEndsAsSoonAsTheConditionHolds)
{
    auto* status = app.CreateAt("statusText", { 0, 0, 300, 40 })->AddComponent<Text>();
    status->SetText("Loading");
    int frames = 0;
    auto result = app.driver.WaitUntil(
        [&] {
            // The condition itself changes the label on its fifth call, so the counter shows how
            // often it was asked. Calls one to four return false, the fifth returns true, and one
            // more call after that would leave frames at 6.
            if (++frames == 5)
                status->SetText("Ready");
            return status->GetText() == "Ready";
        },
        5, Pace::Simulated, "ready");
    EXPECT_TRUE(result) << result.message;
    EXPECT_EQ(frames, 5);

    // The object exists but is inactive, so waiting for it must run out rather than succeed on the
    // name alone.
    app.CreateAt("Later", { 0, 0, 10, 10 })->SetActive(false);
    EXPECT_FALSE(app.driver.WaitObject("Later", 0.2, Pace::Simulated));
}

// The waits end when a tap would work, so a script needs no sleep after them: not
// while another panel covers the control, nor while it slides in, nor while the
// text it waits for shows on a label still under a closing popup.
TEST_F(DriverTest, WaitsEndOnlyWhenATapWouldReachTheControl)
{
    int saves = 0;
    Button* save = AddButton("saveButton", { 100, 100, 200, 60 });
    save->onClick.AddListener([&] { ++saves; });
    AddLabel("Label", "SAVE", { 0, 0, 200, 60 }, &save->Owner());
    Image* cover = AddImage("cover", { 0, 0, 1280, 800 });

    auto covered = app.driver.WaitObject("saveButton", 0.2, Pace::Simulated);
    EXPECT_FALSE(covered);
    // Searches for the reason inside the message instead of comparing all of it, because the wait
    // puts its own words around the reason.
    EXPECT_NE(covered.message.find("\"saveButton\" is covered at its centre by \"cover\""), std::string::npos) << covered.message;
    auto coveredText = app.driver.WaitText("saveButton", "SAVE", 0.2, Pace::Simulated);
    EXPECT_FALSE(coveredText) << "the right text under a cover is not enough";

    cover->Owner().SetActive(false);
    // The button is 200 wide, so its centre enters the 1280 wide screen once x falls below 1180,
    // long before the tween reaches 100. A wait that only asked for a centre on the screen would
    // end early and fail the 0.5 s check below.
    save->Owner().Rect().anchoredPosition.x = 1400; // off the screen, sliding in
    Tween::AnchoredX(save->Owner(), 100, 0.5f);
    auto started = Time::Now();
    auto slid = app.driver.WaitText("saveButton", "SAVE", 5, Pace::Simulated);
    ASSERT_TRUE(slid) << slid.message;
    EXPECT_GE(Time::Now() - started, 0.5) << "the wait ends after the slide";
    EXPECT_EQ(save->Owner().WorldRect().x, 100);
    ASSERT_TRUE(app.driver.Tap("saveButton"));
    EXPECT_EQ(saves, 1);
}

TEST_F(DriverTest, NamesAreLookedForUnderTheSearchRootFirst)
{
    auto* below = app.CreateAt("Below", { 0, 0, 1280, 800 });
    // Created after "Below", so in tree order its title comes second. That makes the change of
    // result after setting the search root meaningful.
    auto* top = app.CreateAt("Top", { 0, 0, 1280, 800 });
    auto* belowTitle = app.CreateAt("title", { 0, 0, 100, 20 }, below)->AddComponent<Text>();
    auto* topTitle = app.CreateAt("title", { 0, 0, 100, 20 }, top)->AddComponent<Text>();
    belowTitle->SetText("below");
    topTitle->SetText("top");

    EXPECT_EQ(app.driver.ReadText("title"), "below") << "the whole scene in tree order";
    // The root is given as a function, which lets the driver ask for it again when the topmost
    // panel has changed.
    app.driver.SetSearchRootFirst([top] { return top; });
    EXPECT_EQ(app.driver.ReadText("title"), "top");
    // What the search root lacks is still found in the scene.
    EXPECT_EQ(app.driver.Find("Below"), below);
}

TEST_F(DriverTest, OnlyWhatAPersonSeesIsFound)
{
    // The same control under each kind of parent, in tree order; none is seen.
    struct Case {
        const char* parent;
        float alpha;
        bool active;
    };
    // Each row has one reason of its own to be unseen: full transparency, partial transparency, or
    // being inactive at full opacity. The 0.6 case shows that a half-visible layer does not count
    // as seen.
    const Case unseen[] = {
        { .parent = "~LayerPoolManager", .alpha = 0, .active = true }, // pre-loading in the pool
        { .parent = "FadingLayer", .alpha = 0.6f, .active = true }, // mid-fade
        { .parent = "HiddenLayer", .alpha = 1, .active = false },
    };
    // Keeps the buttons in the order of the cases, so hidden[1] below is the one in "FadingLayer".
    std::vector<Button*> hidden;
    for (const auto& c : unseen) {
        auto* parent = AddGroup(c.parent, c.alpha);
        parent->SetActive(c.active);
        hidden.push_back(AddButton("createRoom", { 100, 100, 200, 60 }, parent));
        AddLabel("caption", c.parent, { 100, 200, 200, 40 }, parent);
        EXPECT_FALSE(Driver::IsVisible(hidden.back()->Owner())) << c.parent;
    }
    EXPECT_EQ(app.driver.Find("createRoom"), nullptr);
    EXPECT_FALSE(app.driver.WaitObject("createRoom", 0.1, Pace::Simulated));
    EXPECT_EQ(app.driver.Tap("createRoom").message, "no visible object \"createRoom\"");
    EXPECT_FALSE(app.driver.ExpectText("caption", "~LayerPoolManager"));

    // This layer is the last in tree order. Finding its button shows that the three earlier ones
    // of the same name are passed over, not merely that the first match is taken.
    auto* shown = AddGroup("ShownLayer", 1);
    auto* button = AddButton("createRoom", { 100, 100, 200, 60 }, shown);
    AddLabel("caption", "shown", { 100, 200, 200, 40 }, shown);
    EXPECT_EQ(app.driver.Find("createRoom"), &button->Owner());
    EXPECT_TRUE(app.driver.ExpectText("caption", "shown"));

    // A fade that ends makes its layer seen.
    hidden[1]->Owner().Parent()->GetComponent<OpacityGroup>()->alpha = 1;
    // Two buttons named "createRoom" are visible by now, so the path says which one is meant.
    EXPECT_EQ(app.driver.Find("FadingLayer/createRoom"), &hidden[1]->Owner());
}

TEST_F(DriverTest, PathNamesMayStandAtAnyDepth)
{
    auto* screen = app.CreateAt("LobbyPanel", { 0, 0, 1280, 800 });
    auto* teamA = app.CreateAt("teamAList", { 0, 0, 600, 800 }, screen);
    auto* teamB = app.CreateAt("teamBList", { 640, 0, 600, 800 }, screen);
    auto* content = app.CreateAt("Content", { 0, 0, 600, 800 }, teamA);
    auto* firstRow = app.CreateAt("PlayerInfo", { 0, 0, 600, 60 }, content);
    // The row's "Content" parent is created in place, giving both teams the same inner structure.
    // Only the team's name in a path tells their rows apart.
    auto* bRow = app.CreateAt("PlayerInfo", { 0, 0, 600, 60 }, app.CreateAt("Content", { 0, 0, 600, 800 }, teamB));
    // With the first row inactive, the second is the first visible "PlayerInfo" under teamA, and
    // it is the expected result of the paths below.
    firstRow->SetActive(false);
    auto* secondRow = app.CreateAt("PlayerInfo", { 0, 60, 600, 60 }, content);
    // The label is the second row's only child, hence Child(0) in the table. Team B's row gets
    // none, so "teamBList/name" must not stray to the label in team A.
    AddLabel("name", "Ben", { 0, 0, 300, 60 }, secondRow);

    struct Case {
        const char* path;
        ViewObject* expected;
    };
    const Case cases[] = {
        { .path = "teamAList/PlayerInfo", .expected = secondRow }, // the hidden first row is passed over
        { .path = "teamBList/PlayerInfo", .expected = bRow },
        { .path = "LobbyPanel/teamAList/PlayerInfo/name", .expected = secondRow->Child(0) },
        { .path = "teamAList/Content/PlayerInfo", .expected = secondRow }, // every step may be named too
        { .path = "PlayerInfo/teamAList", .expected = nullptr }, // the order counts
        { .path = "teamBList/name", .expected = nullptr },
        { .path = "/", .expected = nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(app.driver.Find(c.path), c.expected) << c.path;
    // The row has no text of its own, so it reads as the label beneath it.
    EXPECT_EQ(app.driver.ReadText("teamAList/PlayerInfo"), "Ben");
}

TEST_F(DriverTest, RowsScrolledOutOfTheirListAreNotSeen)
{
    auto* viewport = app.CreateAt("playerList", { 0, 100, 400, 300 });
    auto* content = app.CreateAt("Content", { 0, 0, 400, 1000 }, viewport);
    viewport->AddComponent<ScrollList>()->content = content;
    auto* nearRow = app.CreateAt("Row1", { 0, 0, 400, 60 }, content);
    // The viewport covers y 100 to 400 on the screen. The first row lies at 100 to 160, while this
    // one starts at 100 + 900 = 1000, well past the lower edge.
    auto* farRow = app.CreateAt("Row9", { 0, 900, 400, 60 }, content);
    EXPECT_TRUE(Driver::IsVisible(*nearRow));
    EXPECT_FALSE(Driver::IsVisible(*farRow)) << "below the end of the list's viewport";
}

TEST_F(DriverTest, TapTextTapsTheControlShowingTheText)
{
    auto* list = app.CreateAt("teamAList", { 0, 0, 600, 400 });
    std::vector<std::string> tapped;
    float top = 0;
    for (const char* name : { "Ada", "Ben", "Cy" }) {
        // All three rows share one object name, so only the label's text tells them apart. They
        // start at y 0, 80 and 160, which leaves a gap of 10 between rows.
        auto* row = AddButton("PlayerInfo", { 0, top, 600, 70 }, list);
        top += 80;
        AddLabel("name", name, { 10, 0, 300, 70 }, &row->Owner());
        // The name is captured by value because the loop variable changes; the pointer stays valid
        // as it refers to a string literal.
        row->onClick.AddListener([&tapped, name] { tapped.emplace_back(name); });
    }
    auto* other = AddButton("benButton", { 700, 0, 200, 70 });
    AddLabel("Label", "Ben", { 0, 0, 200, 70 }, &other->Owner());
    other->onClick.AddListener([&tapped] { tapped.emplace_back("the other Ben"); });

    ASSERT_TRUE(app.driver.TapText("Ben"));
    // The first call takes the row, which comes earlier in tree order. The second argument limits
    // the search to what lies under "benButton" and so reaches the later label with the same text.
    ASSERT_TRUE(app.driver.TapText("Ben", "benButton"));
    EXPECT_EQ(tapped, (std::vector<std::string> { "Ben", "the other Ben" }));

    EXPECT_EQ(app.driver.TapText("Dee").message, "no visible label shows \"Dee\"");
    EXPECT_EQ(app.driver.TapText("Ada", "benButton").message, "no visible label shows \"Ada\" under \"benButton\"");
    // Covers the list but not "benButton", which starts at x 700. The "Cy" label begins at (10,
    // 160) and is 300 by 70, so its centre (160, 195) is under the curtain.
    AddImage("Curtain", { 0, 0, 600, 400 });
    EXPECT_EQ(app.driver.TapText("Cy").message, "\"Cy\" is covered at its centre by \"Curtain\"");
    // Still the two taps from above: none of the failed calls clicked anything.
    EXPECT_EQ(tapped.size(), 2u);
}

}
