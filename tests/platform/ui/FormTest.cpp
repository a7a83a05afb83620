// The keyboard over a screen and a popup: Tab through the fields a tap could
// reach, Enter to the focused field's form or the form in front, and the focus a
// form gives its first field when it is shown.
#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Form.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

namespace Platform::Testing {
namespace {

class FormTest : public UiTest {
protected:
    // A sign-in card: two fields, a hidden one between them, and its button.
    FormTest()
    {
        ViewObject* card = At("Card", { 0, 0, 400, 300 });
        card->AddComponent<Image>();
        email = AddField("email", { 10, 10, 380, 40 }, card);
        hidden = AddField("code", { 10, 60, 380, 40 }, card);
        hidden->Owner().SetActive(false);
        password = AddField("password", { 10, 110, 380, 40 }, card);
        signIn = AddButton("signIn", { 10, 200, 380, 60 }, card, signIns);
        form = card->AddComponent<Form>();
        form->primaryButton = signIn;
    }

    TextField* AddField(const std::string& name, Rect rect, ViewObject* parent)
    {
        ViewObject* object = At(name, rect, parent);
        object->AddComponent<Image>();
        auto* field = object->AddComponent<TextField>();
        field->textComponent = At("Text", { 0, 0, rect.width, rect.height }, object)->AddComponent<Text>();
        field->textComponent->raycastTarget = false;
        return field;
    }

    Button* AddButton(const std::string& name, Rect rect, ViewObject* parent, int& clicks)
    {
        ViewObject* object = At(name, rect, parent);
        object->AddComponent<Image>();
        auto* button = object->AddComponent<Button>();
        button->onClick.AddListener([&clicks] { ++clicks; });
        return button;
    }

    // A popup over the whole screen with its own field and button.
    Form* AddPopup()
    {
        ViewObject* popup = At("Popup", { 0, 0, 400, 300 });
        popup->AddComponent<Image>();
        popupField = AddField("inputField", { 10, 10, 380, 40 }, popup);
        auto* popupForm = popup->AddComponent<Form>();
        popupForm->primaryButton = AddButton("primaryButton", { 10, 200, 380, 60 }, popup, popupClicks);
        popupForm->initialFocus = popupField;
        return popupForm;
    }

    void Press(Key key, KeyModifier modifier = KeyModifier::None)
    {
        events.KeyDown(key, modifier);
        Frame();
    }

    TextField* email { nullptr };
    TextField* hidden { nullptr };
    TextField* password { nullptr };
    TextField* popupField { nullptr };
    Button* signIn { nullptr };
    Form* form { nullptr };
    int signIns { 0 };
    int popupClicks { 0 };
};

TEST_F(FormTest, TabMovesThroughTheReachableFieldsInLayoutOrder)
{
    password->SetText("secret");
    Frame();
    struct Step {
        KeyModifier modifier;
        TextField* focused;
    };
    const Step steps[] = {
        { .modifier = KeyModifier::None, .focused = email }, // nothing focused: the first
        { .modifier = KeyModifier::None, .focused = password }, // the hidden field is passed over
        { .modifier = KeyModifier::None, .focused = email }, // round again
        { .modifier = KeyModifier::Shift, .focused = password }, // and back
    };
    for (const auto& step : steps) {
        Press(Key::Tab, step.modifier);
        EXPECT_EQ(events.FocusedTextField(), step.focused) << step.focused->Owner().Name();
    }
    EXPECT_EQ(password->SelectedText(), "secret") << "the field reached by Tab has its text selected";

    AddPopup();
    Frame();
    Press(Key::Tab);
    EXPECT_EQ(events.FocusedTextField(), popupField) << "fields under the popup are out of reach";
    Press(Key::Tab);
    EXPECT_EQ(events.FocusedTextField(), popupField);
}

TEST_F(FormTest, EnterClicksThePrimaryButtonOfTheFocusedFieldsFormOnce)
{
    int changes = 0;
    password->onValueChanged.AddListener([&changes](const std::string&) { ++changes; });
    password->Focus();
    Press(Key::Enter);
    EXPECT_EQ(signIns, 1);
    EXPECT_FALSE(password->IsFocused());

    signIn->interactable = false;
    password->Focus();
    Press(Key::Enter);
    EXPECT_EQ(signIns, 1) << "a button that is not interactable is not clicked";

    signIn->interactable = true;
    Press(Key::Enter); // nothing focused now: the form in front
    EXPECT_EQ(signIns, 2);
    events.SetSelected(signIn);
    Press(Key::Enter); // a focused button is clicked itself
    EXPECT_EQ(signIns, 3);
    EXPECT_EQ(changes, 0);
}

TEST_F(FormTest, ACoveredFieldTakesNeitherTypingNorEnter)
{
    email->Focus();
    AddPopup()->initialFocus = nullptr;
    Frame();
    EXPECT_FALSE(events.TextInputActive());
    events.TextInput("typed");
    Press(Key::Enter);
    EXPECT_EQ(email->GetText(), "") << "the popup covers the field";
    EXPECT_EQ(signIns, 0) << "the screen beneath is not submitted";
    EXPECT_EQ(popupClicks, 1) << "the popup in front is";
}

TEST_F(FormTest, TheInitialFocusWaitsUntilATapCouldReachIt)
{
    // The layer pool prepares layers in a container that takes no touches.
    ViewObject* pool = At("~LayerPoolManager", { 0, 0, 400, 300 });
    auto* group = pool->AddComponent<OpacityGroup>();
    group->alpha = 0;
    group->blocksRaycasts = false;
    Form* popupForm = AddPopup();
    popupField->SetText("Hill 3");
    popupForm->Owner().SetParent(pool);
    Frames(2);
    EXPECT_EQ(events.FocusedTextField(), nullptr);

    popupForm->Owner().SetParent(nullptr);
    Frame();
    EXPECT_EQ(events.FocusedTextField(), popupField);
    EXPECT_EQ(popupField->SelectedText(), "Hill 3") << "typing replaces the text it opened with";
    events.TextInput("Ridge");
    Press(Key::Enter);
    EXPECT_EQ(popupField->GetText(), "Ridge");
    EXPECT_EQ(popupClicks, 1);
}

}
}
