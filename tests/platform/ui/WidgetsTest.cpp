/*
 * Drives the UI widgets through the shared UiTest fixture and reads back what a user would notice:
 * state, tint, text and place. Each test puts objects at fixed rectangles, so a tap's coordinates
 * decide which widget it reaches. Input arrives as taps, as raw pointer events or as direct calls
 * on the widget, and results are collected by listeners that write into locals of the test body.
 * Where a listener is meant to see only later changes, the initial value is set before the
 * listener is added or without notifying. The last two tests leave input aside and check creating
 * widgets by type name and copying them.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/RegisterUiComponents.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"

namespace Platform::Testing {
namespace {

using WidgetsTest = UiTest;

TEST_F(WidgetsTest, ButtonClicksOnlyWhileInteractableAndTintsByState)
{
    ViewObject* object = At("Button", { 0, 0, 100, 50 });
    auto* image = object->AddComponent<Image>();
    auto* button = object->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    // The counter follows every route to a click: this call makes it 1, the refused call and the
    // tap on the disabled button leave it there, the press and release make it 2, and the call by
    // name makes it 3.
    EXPECT_TRUE(button->Click());
    button->interactable = false;
    EXPECT_FALSE(button->Click());
    Tap({ 10, 10 });
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->StateTint(), button->disabledColor);

    button->interactable = true;
    // Press and release are sent separately, because the pressed state and its tint exist only
    // between them.
    events.PointerDown(0, { 10, 10 });
    Frame();
    EXPECT_EQ(button->CurrentState(), SelectionState::Pressed);
    EXPECT_EQ(image->StateTint(), button->pressedColor);
    events.PointerUp(0, { 10, 10 });
    Frame();
    EXPECT_EQ(clicks, 2);
    EXPECT_NE(image->StateTint(), button->pressedColor);

    EXPECT_TRUE(button->InvokeMethod("Click"));
    EXPECT_FALSE(button->InvokeMethod("Nothing"));
    EXPECT_EQ(clicks, 3);
}

TEST_F(WidgetsTest, TogglesOfAGroupKeepOneOn)
{
    auto* group = At("Group", { 0, 0, 400, 50 })->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        ViewObject* object = At("Toggle " + std::to_string(i), { static_cast<float>(i) * 100, 0, 100, 50 }, &group->Owner());
        object->AddComponent<Image>();
        auto* toggle = object->AddComponent<Toggle>();
        // Only toggle 0 starts on. Setting it silently and before the listener is added keeps the
        // change list empty until the first tap.
        toggle->SetIsOnWithoutNotify(i == 0);
        toggle->graphic = At("Check", { 0, 0, 10, 10 }, object)->AddComponent<Image>();
        toggle->group = group;
        toggle->SetEnabled(false); // joins the group when enabled
        toggle->SetEnabled(true);
        // The index is captured by value because the loop variable ends with each pass; the change
        // list is captured by reference so that all three listeners append to one sequence.
        toggle->onValueChanged.AddListener([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? " on" : " off")); });
        toggles.push_back(toggle);
    }

    // Toggle 1 covers x from 100 to 200, so x 150 lands in its middle.
    Tap({ 150, 25 });
    EXPECT_FALSE(toggles[0]->IsOn());
    EXPECT_TRUE(toggles[1]->IsOn());
    EXPECT_TRUE(toggles[1]->graphic->Enabled());
    EXPECT_FALSE(toggles[0]->graphic->Enabled());
    EXPECT_EQ(changes, (std::vector<std::string> { "0 off", "1 on" })) << "the others go off first";

    Tap({ 150, 25 }); // the one that is on stays on
    EXPECT_TRUE(toggles[1]->IsOn());
    // The same tap that was ignored a moment ago now switches the last toggle off, because the
    // group permits having none on.
    group->allowSwitchOff = true;
    Tap({ 150, 25 });
    EXPECT_FALSE(group->AnyTogglesOn());

    // Without a group a toggle just flips.
    toggles[2]->group = nullptr;
    toggles[2]->SetIsOn(true);
    toggles[2]->SetIsOn(false);
    EXPECT_EQ(changes.back(), "2 off");
}

TEST_F(WidgetsTest, DropdownOpensAListAndPicksTheTappedOption)
{
    ViewObject* object = At("Roles", { 10, 10, 120, 30 });
    object->AddComponent<Image>();
    auto* dropdown = object->AddComponent<Dropdown>();
    dropdown->captionText = At("Caption", { 0, 0, 120, 30 }, object)->AddComponent<Text>();
    dropdown->options = { "Private", "Medic", "Squad Leader", "Commander" };
    dropdown->SetValueWithoutNotify(0);
    EXPECT_EQ(dropdown->captionText->GetText(), "Private");
    std::vector<int> picked;
    dropdown->onValueChanged.AddListener([&](int index) { picked.push_back(index); });

    Tap({ 20, 20 });
    ASSERT_TRUE(dropdown->IsExpanded());
    // Items are numbered from 0 like the options, so "Item 2" is the third one, "Squad Leader".
    ViewObject* item = scene.FindObject("Dropdown List/Panel/Content/Item 2");
    ASSERT_NE(item, nullptr);
    Rect where = item->WorldRect();
    // The field starts at y 10 and is 30 high, so the list begins at 40 and two items lie above
    // this one.
    EXPECT_FLOAT_EQ(where.y, 40 + 2 * dropdown->itemHeight) << "the list opens under the field";
    Tap(where.Center());
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(dropdown->captionText->GetText(), "Squad Leader");
    EXPECT_EQ(picked, (std::vector<int> { 2 }));

    // A tap beside the list closes it and keeps the value.
    Tap({ 20, 20 });
    ASSERT_TRUE(dropdown->IsExpanded());
    Tap({ 390, 290 });
    EXPECT_FALSE(dropdown->IsExpanded());
    // The dropdown reports itself closed at once; the list object is looked up only after another
    // frame.
    Frame();
    EXPECT_EQ(scene.FindObject("Dropdown List"), nullptr);
    EXPECT_EQ(picked.size(), 1u);

    // Four options make 3 the highest index, so 99 becomes 3 and is reported once. Setting 3 again
    // changes nothing, which is why only one 3 follows the 2 in the picked list.
    dropdown->SetValue(99);
    EXPECT_EQ(dropdown->Value(), 3) << "clamped to the options";
    dropdown->SetValue(3);
    EXPECT_EQ(picked, (std::vector<int> { 2, 3 }));
}

TEST_F(WidgetsTest, ADropdownListStaysWithinItsBounds)
{
    // A card from y 50 to 250 with the field near its bottom: ten options do not fit
    // below, so the list opens upwards and ends at the card's top edge.
    ViewObject* card = At("Card", { 0, 50, 300, 200 });
    // The position is relative to the card, so the field covers world y 200 to 230. That leaves 20
    // below it inside the card and 150 above it, from 50 to 200, which is the span the panel
    // takes.
    ViewObject* object = At("Field", { 10, 150, 120, 30 }, card);
    auto* dropdown = object->AddComponent<Dropdown>();
    dropdown->options.assign(10, "Option");
    dropdown->listBounds = card;
    dropdown->Show();
    ASSERT_TRUE(dropdown->IsExpanded());
    Rect panel = scene.FindObject("Dropdown List/Panel")->WorldRect();
    EXPECT_FLOAT_EQ(panel.y, 50) << "never above the card";
    EXPECT_FLOAT_EQ(panel.Bottom(), 200) << "it ends at the field";
    dropdown->Hide();

    dropdown->listBounds = nullptr;
    dropdown->Show();
    panel = scene.FindObject("Dropdown List/Panel")->WorldRect();
    EXPECT_FLOAT_EQ(panel.y, 0) << "without bounds, up to the screen's edge";
}

TEST_F(WidgetsTest, EveryWidgetIsRegisteredForLayouts)
{
    ComponentRegistry registry;
    RegisterUiComponents(registry);
    // The list is kept by hand: a widget added to the registration is checked only once its name
    // is added here too.
    for (const char* type : { "Text", "Image", "RawImage", "Button", "TextField", "Toggle", "ToggleGroup", "Dropdown", "ScrollList",
             "VerticalLayout", "SplitLayout", "OpacityGroup", "Animator", "AnimationPlayer", "NativeTextEntry" }) {
        auto component = registry.Create(type);
        ASSERT_NE(component, nullptr) << type;
        EXPECT_EQ(component->TypeName(), type);
    }
}

TEST_F(WidgetsTest, InstantiatedWidgetsKeepSettingsButNotListeners)
{
    ViewObject* prototype = At("Prototype", { 0, 0, 100, 40 });
    auto* button = prototype->AddComponent<Button>();
    prototype->AddComponent<Image>();
    int originalClicks = 0;
    button->onClick.AddListener([&] { ++originalClicks; });
    button->interactable = false;

    ViewObject* copy = scene.Instantiate(*prototype);
    auto* copied = copy->GetComponent<Button>();
    EXPECT_FALSE(copied->interactable);
    // The copy must be made interactable first. Otherwise the click would be refused and a count
    // of 0 would say nothing about the listeners.
    copied->interactable = true;
    copied->Click();
    EXPECT_EQ(originalClicks, 0);
    EXPECT_EQ(copied->onClick.ListenerCount(), 0u);
}

}
}
