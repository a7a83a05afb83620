/*
 * Drives one text field through keys, typed text, taps and direct calls, and checks its text,
 * caret, selection, focus and the events it raises. The fixture builds the field with its image,
 * label and placeholder, and its helpers send one input and then run a frame, so the expectations
 * see the state after the update. Typed input reaches the field only while it has the focus, so
 * most tests focus it first. The change listener gathers every notified text in one list, and
 * tests compare that list whole to prove that refused or silent edits raise nothing. Positions in
 * the text are byte offsets, while limits and password stars count characters.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Image.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

namespace Platform::Testing {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty, unfocused
// field and no recorded changes.
class TextFieldTest : public UiTest {
protected:
    TextFieldTest()
    {
        // The field starts at the origin and its label covers the same rectangle, so a tap's x is
        // also the distance into the text.
        ViewObject* object = At("Field", { 0, 0, 200, 40 });
        object->AddComponent<Image>();
        field = object->AddComponent<TextField>();
        ViewObject* label = At("Text", { 0, 0, 200, 40 }, object);
        field->textComponent = label->AddComponent<Text>();
        ViewObject* hint = At("Placeholder", { 0, 0, 200, 40 }, object);
        field->placeholder = hint->AddComponent<Text>();
        field->placeholder->SetText("Match name");
        field->onValueChanged.AddListener([this](const std::string& text) { changes.push_back(text); });
    }

    // Hands over the whole string as one input event. A number field judges an event as a unit, so
    // one call with several characters can be refused where separate calls would let some of them
    // in.
    void Type(std::string_view text)
    {
        events.TextInput(text);
        Frame();
    }
    void Press(Key key, KeyModifier modifier = KeyModifier::None)
    {
        events.KeyDown(key, modifier);
        Frame();
    }

    TextField* field;
    std::vector<std::string> changes;
};

TEST_F(TextFieldTest, EditsWholeCharactersOfUtf8Text)
{
    field->Focus();
    // Eleven bytes in all, so the caret ends at 11. Left moves it to 10, and Backspace must then
    // take bytes 6 to 9 together, or half an emoji would remain.
    Type("añ€😀b"); // 1, 2, 3, 4 and 1 bytes
    EXPECT_EQ(field->GetText(), "añ€😀b");
    EXPECT_EQ(field->CaretPosition(), field->GetText().size());

    Press(Key::Left); // before "b"
    Press(Key::Backspace); // removes the 4-byte emoji
    EXPECT_EQ(field->GetText(), "añ€b");
    Press(Key::Home);
    Press(Key::Right); // after "a"
    Press(Key::Delete); // removes "ñ"
    EXPECT_EQ(field->GetText(), "a€b");
    Type("ö");
    EXPECT_EQ(field->GetText(), "aö€b");
    // One byte for "a" and two for "ö": the caret moves by bytes, not by characters.
    EXPECT_EQ(field->CaretPosition(), 3u);
    Press(Key::End);
    Press(Key::Delete); // nothing after the end
    Press(Key::Home);
    Press(Key::Backspace); // nothing before the start
    EXPECT_EQ(field->GetText(), "aö€b");

    field->SetCaretPosition(5); // inside "€" (bytes 3 to 5): snaps back to its start
    EXPECT_EQ(field->CaretPosition(), 3u);

    // Only four entries: moving the caret raises no change, and neither do Delete at the end or
    // Backspace at the start.
    EXPECT_EQ(changes, (std::vector<std::string> { "añ€😀b", "añ€b", "a€b", "aö€b" }));
}

TEST_F(TextFieldTest, InvalidUtf8KeepsTheValidText)
{
    field->Focus();
    struct Case {
        const char* name;
        std::string input;
        std::string kept;
    };
    // Several literals are split after an escape because letters such as "b" and "d" are hex
    // digits and would be read as part of it. The cut-off sequence holds two of the three bytes of
    // "€", and the last case loses its newline, tab and DEL.
    const Case cases[] = {
        { "stray continuation byte", "a\x80"
                                     "b",
            "ab" },
        { "cut-off sequence", "c\xE2\x82", "c" },
        { "overlong slash", "\xC0\xAF"
                            "d",
            "d" },
        { "surrogate half", "\xED\xA0\x80"
                            "e",
            "e" },
        { "past the last code point", "\xF4\x90\x80\x80"
                                      "f",
            "f" },
        { "control characters", "g\n\th\x7F", "gh" },
    };
    for (const auto& c : cases) {
        // Empties the field so that nothing kept by one case shows up in the next; the focus taken
        // before the loop stays.
        field->SetText("");
        Type(c.input);
        EXPECT_EQ(field->GetText(), c.kept) << c.name;
    }
    // Text set by code and pasted text pass the same check as typed text. The pasted "z" lands
    // after "xy", so setting the text leaves the caret at its end.
    field->SetText("x\xFFy");
    EXPECT_EQ(field->GetText(), "xy");
    field->Paste("\xFE"
                 "z");
    EXPECT_EQ(field->GetText(), "xyz");
}

TEST_F(TextFieldTest, ContentTypesFilterWhatGoesIn)
{
    struct Case {
        ContentType type;
        std::string typed;
        std::string kept;
    };
    // The email type drops single characters, here the space and "ü". The number types check only
    // which characters occur, not whether they form a number, so "1-2" stays; one foreign
    // character refuses the whole input, as "-12a3" must not turn into -123.
    const Case cases[] = {
        { ContentType::Email, "ann lee@example.org!ü", "annlee@example.org!" },
        { ContentType::Standard, "Zone ä 1", "Zone ä 1" },
        { ContentType::Password, "pä ss", "pä ss" },
        // A number field keeps what makes the number, and never makes another
        // number of a text by dropping characters from it.
        { ContentType::IntegerNumber, "12.5", "12.5" },
        { ContentType::IntegerNumber, "1-2", "1-2" },
        { ContentType::DecimalNumber, "-3.14.15", "-3.14.15" },
        { ContentType::DecimalNumber, "1,5", "1,5" },
        { ContentType::IntegerNumber, "-12a3", "" },
        { ContentType::DecimalNumber, "3.1415x", "" },
        { ContentType::IntegerNumber, "1\u012B2", "" }, // a character whose low byte is '+'
    };
    for (const auto& c : cases) {
        // The type is set before the field is emptied and typed into, so each case is filtered by
        // its own type.
        field->contentType = c.type;
        field->SetText("");
        field->Focus();
        Type(c.typed);
        EXPECT_EQ(field->GetText(), c.kept) << c.typed;
    }

    // Typed key by key, a refused key changes nothing; one that fits goes in.
    field->contentType = ContentType::IntegerNumber;
    field->SetText("12");
    Type("x");
    Type(".");
    Type("5");
    EXPECT_EQ(field->GetText(), "12.5");

    // A number too long for the limit is refused, not cut into a shorter one.
    field->characterLimit = 4;
    // Six digits against a limit of four leave the field empty, because "1234" would be a
    // different number. Ordinary text is cut instead: in the character limit test "abcdef" becomes
    // "abc".
    field->SetText("");
    Type("123456");
    EXPECT_EQ(field->GetText(), "");
    Type("1234");
    EXPECT_EQ(field->GetText(), "1234");
    Type("5");
    EXPECT_EQ(field->GetText(), "1234");
}

TEST_F(TextFieldTest, AMarkedFieldIsTintedUntilItsTextChanges)
{
    field->normalColor = { 0.3f, 0.3f, 0.3f, 1 };
    field->invalidColor = { 0.8f, 0.2f, 0.2f, 1 };
    auto* face = field->Owner().GetComponent<Image>();
    field->MarkInvalid();
    Frame();
    EXPECT_EQ(face->StateTint(), field->invalidColor);
    field->Focus();
    Frame();
    EXPECT_EQ(face->StateTint(), field->invalidColor) << "the mark shows while the field is edited";
    // A change of the text clears the mark, not the focus or the passing of frames. The tint is
    // compared again only after the field has lost the focus.
    Type("7");
    EXPECT_FALSE(field->IsMarkedInvalid());
    field->Unfocus();
    Frame();
    EXPECT_EQ(face->StateTint(), field->normalColor);
}

TEST_F(TextFieldTest, PasswordIsMaskedAndPlaceholderShowsWhileEmpty)
{
    EXPECT_TRUE(field->placeholder->Enabled());
    field->contentType = ContentType::Password;
    field->SetText("sécret");
    // "sécret" has six characters in seven bytes, so a mask made per byte would show one star too
    // many.
    EXPECT_EQ(field->DisplayText(), "******");
    EXPECT_EQ(field->textComponent->GetText(), "******");
    EXPECT_FALSE(field->placeholder->Enabled());

    // Changing the content type after the text shows it the new way.
    field->contentType = ContentType::Standard;
    // SetText brought the label up to date without a frame; after the content type is assigned, a
    // frame runs before the label is read.
    Frame();
    EXPECT_EQ(field->textComponent->GetText(), "sécret");

    field->SetText("");
    EXPECT_TRUE(field->placeholder->Enabled());
}

TEST_F(TextFieldTest, CharacterLimitCountsCharactersNotBytes)
{
    field->characterLimit = 3;
    field->Focus();
    // Three characters but six bytes, which a limit counted in bytes would refuse or cut.
    Type("ééé");
    Type("é");
    EXPECT_EQ(field->GetText(), "ééé");
    field->SetText("abcdef");
    EXPECT_EQ(field->GetText(), "abc");
    Press(Key::Backspace);
    // Backspace leaves "ab", with room for one more character, so only the "x" of the pasted text
    // goes in.
    field->Paste("xyz");
    EXPECT_EQ(field->GetText(), "abx");
}

TEST_F(TextFieldTest, EnterSubmitsAndUnfocuses)
{
    // Enter both submits and ends the edit. Comparing whole lists shows that each event comes
    // exactly once, although the field also loses its focus.
    std::vector<std::string> submitted;
    std::vector<std::string> ended;
    field->onSubmit.AddListener([&](const std::string& text) { submitted.push_back(text); });
    field->onEndEdit.AddListener([&](const std::string& text) { ended.push_back(text); });
    field->Focus();
    Type("Alpha");
    Press(Key::Enter);
    EXPECT_EQ(submitted, (std::vector<std::string> { "Alpha" }));
    EXPECT_EQ(ended, (std::vector<std::string> { "Alpha" }));
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(TextFieldTest, SettingTheSameTextRaisesNoChange)
{
    field->SetText("a");
    field->SetText("a");
    // The silent setter does replace the text, but the list still holds just the first "a".
    field->SetTextWithoutNotify("b");
    EXPECT_EQ(changes, (std::vector<std::string> { "a" }));
    EXPECT_EQ(field->GetText(), "b");
}

TEST_F(TextFieldTest, NonInteractableFieldTakesNoFocusOrTyping)
{
    field->interactable = false;
    Tap({ 20, 20 });
    EXPECT_FALSE(field->IsFocused());
    field->interactable = true;
    Tap({ 20, 20 });
    EXPECT_TRUE(field->IsFocused());
    // Switching the field off while it has the focus must stop typing too, not only keep new taps
    // from focusing it.
    field->interactable = false;
    Type("x");
    EXPECT_EQ(field->GetText(), "");
}

TEST_F(TextFieldTest, NativeBoxGatesTypingAndCarriesTheFieldsText)
{
    auto* box = field->Owner().AddComponent<NativeTextEntry>();
    EXPECT_EQ(box->Field(), field);
    EXPECT_EQ(NativeTextEntry::For(*field), box);

    // The box and the field share one text: what is set on the box is read back from both and
    // reaches the field's listeners.
    box->SetText("Bravo");
    EXPECT_EQ(field->GetText(), "Bravo");
    EXPECT_EQ(changes, (std::vector<std::string> { "Bravo" })) << "setting the box raises the field's change";
    EXPECT_EQ(box->GetText(), "Bravo");

    field->Focus();
    struct Case {
        const char* name;
        bool on;
        bool visible;
        bool enabled;
        bool typingArrives;
    };
    // Typing needs all three switches. Each case after the first turns off exactly one, so
    // ignoring any of them fails the case named after it.
    const Case cases[] = {
        { "on and visible", true, true, true, true },
        { "switched off", false, true, true, false },
        { "invisible", true, false, true, false },
        { "disabled", true, true, false, false },
    };
    for (const auto& c : cases) {
        // All three are set in every round, so no switch is left over from the case before.
        box->SetOn(c.on);
        box->SetVisible(c.visible);
        box->SetEnabled(c.enabled);
        EXPECT_EQ(events.TextInputActive(), c.typingArrives) << c.name;
        field->SetTextWithoutNotify("");
        Type("k");
        EXPECT_EQ(field->GetText(), c.typingArrives ? "k" : "") << c.name;
    }
    // The last case leaves the box disabled, and its rectangle still matches the field's.
    EXPECT_EQ(box->ScreenRect(), (Rect { 0, 0, 200, 40 }));
}

TEST_F(TextFieldTest, TapPutsTheCaretNearTheTappedCharacter)
{
    field->SetText("abcdef"); // 7 pixels per character at font size 14
    // x is 23, two pixels into the fourth character, which spans 21 to 28. Its left edge is the
    // nearer one, so the caret goes to 3.
    Tap({ 3 * 7 + 2, 20 });
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(field->CaretPosition(), 3u);
    Frame();
    EXPECT_EQ(field->textComponent->Caret(), 3);
}

TEST_F(TextFieldTest, ASelectionIsReplacedCopiedCutAndPasted)
{
    field->Focus();
    Type("Hill 3");
    // Two steps back from the end at 6 select bytes 4 and 5, the space and the "3".
    Press(Key::Left, KeyModifier::Shift);
    Press(Key::Left, KeyModifier::Shift);
    EXPECT_EQ(field->SelectedText(), " 3");
    Press(Key::Copy);
    EXPECT_EQ(Clipboard::Current().GetText(), " 3");
    Type("top"); // typing replaces the selection
    EXPECT_EQ(field->GetText(), "Hilltop");
    EXPECT_FALSE(field->HasSelection());

    Press(Key::SelectAll);
    Press(Key::Cut);
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(Clipboard::Current().GetText(), "Hilltop");
    // The first paste fills the emptied field and leaves the caret behind the text, so the second
    // one appends.
    Press(Key::Paste);
    Press(Key::Paste);
    EXPECT_EQ(field->GetText(), "HilltopHilltop");

    // Without Shift the caret keys first collapse a selection to its side.
    Press(Key::Home, KeyModifier::Shift);
    EXPECT_EQ(field->SelectedText(), "HilltopHilltop");
    // Right only drops the selection and puts the caret at its end, 14.
    Press(Key::Right);
    EXPECT_EQ(field->CaretPosition(), field->GetText().size());
    EXPECT_FALSE(field->HasSelection());
    // Selects the last "p". Backspace then removes the selection alone, not another character
    // before it, leaving 13 characters.
    Press(Key::Left, KeyModifier::Shift);
    Press(Key::Backspace);
    EXPECT_EQ(field->GetText(), "HilltopHillto");
    EXPECT_EQ(changes.back(), "HilltopHillto");
}

TEST_F(TextFieldTest, ASelectionStaysWhenTheTypingIsRefusedAndAPasswordNeverLeaves)
{
    field->contentType = ContentType::IntegerNumber;
    field->SetText("42");
    field->Focus();
    Press(Key::SelectAll);
    Type("x");
    EXPECT_EQ(field->GetText(), "42");
    EXPECT_EQ(field->SelectedText(), "42") << "refused typing does not delete the selection";

    // A known text on the clipboard shows that neither Copy nor Cut wrote to it; an empty one
    // could not tell a refusal from a cleared clipboard.
    Clipboard::Current().SetText("before");
    field->contentType = ContentType::Password;
    field->SetText("sécret");
    Press(Key::SelectAll);
    Press(Key::Copy);
    Press(Key::Cut);
    EXPECT_EQ(Clipboard::Current().GetText(), "before");
    EXPECT_EQ(field->GetText(), "sécret") << "cutting a password does nothing";
    Frame();
    // The highlight covers the shown stars, not the bytes of the text.
    EXPECT_TRUE(field->textComponent->HasSelection());
    // The label is drawn directly to read the highlight, expected as the first fill. Six stars
    // give 42 pixels; counting the seven bytes would give 49.
    RecordingPainter painter;
    field->textComponent->Draw(painter, { 0, 0, 200, 40 }, 1);
    ASSERT_FALSE(painter.Of("fill").empty());
    EXPECT_FLOAT_EQ(painter.Of("fill").front().rect.width, 6 * 7) << "six stars of 7 pixels";
}

}
}
