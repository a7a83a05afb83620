// The keys SDL reports, as the window passes them on: editing keys with Shift,
// the clipboard shortcuts, Tab and a held Enter.
#include "platform/render/SdlInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "support/HeadlessApp.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace Platform;
using Platform::Testing::HeadlessApp;

namespace {

// Two text fields, one above the other, and a button that counts its clicks. The tests build SDL
// key events themselves and give them to SdlInput, then look at focus, text and clipboard.
class SdlInputTest : public ::testing::Test {
protected:
    SdlInputTest()
    {
        for (const char* name : { "first", "second" }) {
            // The number of fields made so far serves as the row: the first lands at y 100, the
            // second at 200.
            auto* object = app.CreateAt(name, { 100, 100 + 100.0f * static_cast<float>(fields.size()), 400, 60 });
            object->AddComponent<Image>();
            auto* field = object->AddComponent<TextField>();
            field->textComponent = app.CreateAt("Text", { 0, 0, 400, 60 }, object)->AddComponent<Text>();
            field->textComponent->raycastTarget = false;
            fields.push_back(field);
        }
        auto* button = app.CreateAt("okButton", { 100, 400, 200, 60 });
        button->AddComponent<Image>();
        button->AddComponent<Button>()->onClick.AddListener([this] { ++submits; });
        // The Form sits on the first field's own object, so Enter typed in that field leads to the
        // button.
        fields[0]->Owner().AddComponent<Form>()->primaryButton = button->GetComponent<Button>();
    }

    // Sends a key press without a release and runs one frame, so its effect can be checked on
    // return. `repeat` sets the mark SDL puts on the presses of a key held down.
    void Key(SDL_Keycode code, Uint16 modifiers = KMOD_NONE, bool repeat = false)
    {
        SDL_Event event {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = code;
        event.key.keysym.mod = modifiers;
        event.key.repeat = repeat ? 1 : 0;
        input.Handle(event, app.host.Events(), app.host.Viewport());
        app.driver.RunFrames(1);
    }

    HeadlessApp app;
    SdlInput input { nullptr };
    std::vector<TextField*> fields;
    int submits { 0 };
};

TEST_F(SdlInputTest, ShortcutsAndTabReachTheFields)
{
    fields[0]->SetText("Alpha Bravo");
    fields[0]->Focus();
    // Focus leaves the caret at the end of the text, so two steps left with Shift select "vo".
    Key(SDLK_LEFT, KMOD_LSHIFT);
    Key(SDLK_LEFT, KMOD_LSHIFT);
    EXPECT_EQ(fields[0]->SelectedText(), "vo");
    Key(SDLK_a, KMOD_LCTRL);
    Key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(Clipboard::Current().GetText(), "Alpha Bravo");
    // The right Ctrl key has a modifier bit of its own and must work like the left one.
    Key(SDLK_x, KMOD_RCTRL);
    EXPECT_EQ(fields[0]->GetText(), "");

    Key(SDLK_TAB);
    EXPECT_TRUE(fields[1]->IsFocused());
    // The text cut from the first field arrives here through the shared clipboard.
    Key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(fields[1]->GetText(), "Alpha Bravo");
    Key(SDLK_TAB, KMOD_LSHIFT);
    EXPECT_TRUE(fields[0]->IsFocused());

    // Focus has to be back in the first field, whose object carries the Form.
    Key(SDLK_RETURN);
    Key(SDLK_RETURN, KMOD_NONE, true);
    EXPECT_EQ(submits, 1) << "a held Enter submits once; the repeats do not";
}

}
