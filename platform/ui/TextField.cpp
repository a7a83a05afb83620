/*
 * Edits one line of UTF-8 text, with the caret and the selection's anchor kept as byte offsets
 * into it. Typed, pasted and set text goes through Filter; an edit then updates text and offsets
 * and ends in Changed, which refreshes the label before it raises onValueChanged. A password's
 * label shows stars, so offsets are converted on the way to the label and back from a tap. While
 * the field has focus, OnAfterUpdate hands caret, selection and scroll to the label; OnDeselect
 * takes them away and raises onEndEdit.
 */
#include "platform/ui/TextField.h"

#include "platform/core/Time.h"
#include "platform/core/Utf8.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Form.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace Platform {

namespace {

constexpr std::string_view emailSymbols = "!#$%&'*+-/=?^_`{|}~@.";
constexpr std::string_view numberSymbols = "+-.,";

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

}

bool TextField::IsNumber() const { return contentType == ContentType::IntegerNumber || contentType == ContentType::DecimalNumber; }

// Judges one code point without regard to its place, so a number field also accepts "1-2".
bool TextField::Allows(char32_t c) const
{
    // A one-line field takes no control characters, whatever its type.
    if (c < 0x20 || c == 0x7F)
        return false;
    switch (contentType) {
    case ContentType::Standard:
    case ContentType::Password:
        return true;
    case ContentType::Email:
        // The ASCII test has to come first: isalnum is undefined for values beyond unsigned char,
        // and the cast to char could fold a larger code point onto a symbol, U+0140 onto '@' for
        // instance.
        return c < 0x80 && (std::isalnum(static_cast<int>(c)) || emailSymbols.find(static_cast<char>(c)) != std::string_view::npos);
    case ContentType::IntegerNumber:
    case ContentType::DecimalNumber:
        // Signs and separators are kept wherever they are typed, so that what the
        // field shows is never a different number than the one typed; whoever reads
        // the field decides whether the text is a number it can use.
        return IsDigit(c) || (c < 0x80 && numberSymbols.find(static_cast<char>(c)) != std::string_view::npos);
    }
    return false;
}

// Returns the whole text after the insertion, not just the part that went in. With a limit of 5,
// "xyz" inserted at 2 into "abcd" gives "abxcd". A number field with a limit of 4 holding "12"
// refuses "345" and gets "12" back, because the 5 no longer fits.
std::string TextField::Filter(std::string_view utf8, std::size_t insertAt, const std::string& into) const
{
    std::string result = into;
    std::size_t position = std::min(insertAt, result.size());
    std::size_t count = Utf8::CountCodePoints(result);
    std::size_t offset = 0;
    std::string encoded;
    while (offset < utf8.size()) {
        char32_t codePoint;
        // The loop ends only if Next moves the offset forward on invalid bytes too.
        if (!Utf8::Next(utf8, offset, codePoint))
            continue;
        bool full = characterLimit > 0 && count >= static_cast<std::size_t>(characterLimit);
        // A number goes in whole or not at all: dropping a character from the middle
        // of it, or cutting it short, would make another number of it.
        if (IsNumber() && (full || !Allows(codePoint)))
            return into;
        if (full)
            break;
        if (!Allows(codePoint))
            continue;
        encoded.clear();
        Utf8::Append(encoded, codePoint);
        result.insert(position, encoded);
        position += encoded.size();
        ++count;
    }
    return result;
}

void TextField::SetText(std::string_view text)
{
    // The base is empty, so a number field given "12a" gets the empty base back and ends up empty.
    std::string filtered = Filter(text, 0, std::string());
    // The same text again changes nothing, so a selection survives it (a native
    // box hands the field's own text back when it opens).
    if (filtered == _text)
        return;
    _text = std::move(filtered);
    // Both offsets are set before Changed, because its handlers may read the caret or the
    // selection.
    _caret = _anchor = _text.size();
    Changed();
}

void TextField::SetTextWithoutNotify(std::string_view text)
{
    // Nothing is compared first, unlike in SetText: even an equal text moves the caret to the end,
    // drops the selection and clears the invalid mark.
    _text = Filter(text, 0, std::string());
    _caret = _anchor = _text.size();
    _markedInvalid = false;
    Refresh();
}

std::string TextField::DisplayText() const
{
    if (contentType == ContentType::Password)
        return std::string(Utf8::CountCodePoints(_text), '*');
    return _text;
}

void TextField::Focus()
{
    if (auto* system = EventSystem::Current(); system && IsInteractable())
        system->SetSelected(this);
}

void TextField::Unfocus()
{
    // Only the field that has the focus may clear it, since selecting null would take it from any
    // other widget.
    if (IsSelected())
        EventSystem::Current()->SetSelected(nullptr);
}

void TextField::SetCaretPosition(std::size_t position)
{
    // A position past the end becomes the end. Continuation bytes have 10 as their top two bits:
    // in "aé" position 2 is such a byte and moves back to 1.
    position = std::min(position, _text.size());
    // Back to the start of the character the position falls in.
    while (position > 0 && position < _text.size() && (static_cast<unsigned char>(_text[position]) & 0xC0) == 0x80)
        --position;
    _caret = _anchor = position;
}

void TextField::SelectAll()
{
    _anchor = 0;
    _caret = _text.size();
    _focusTime = Time::Now();
}

bool TextField::InsertText(std::string_view utf8)
{
    // The selection is taken out before filtering, so its characters don't count towards the
    // limit. With a limit of 4 and "bc" selected in "abcd", typing "xyz" filters into "ad" and
    // gives "axyd"; the caret lands at 1 + (4 - 2) = 3, behind the y.
    std::size_t start = SelectionStart();
    std::string kept = _text;
    kept.erase(start, SelectionEnd() - start);
    std::string result = Filter(utf8, start, kept);
    // Typing that the field refuses leaves the selection as it was.
    if (result == kept)
        return false;
    _caret = _anchor = start + (result.size() - kept.size());
    // Replacing a selection with the same characters drops the selection but raises no event.
    if (result == _text)
        return false;
    _text = std::move(result);
    Changed();
    return true;
}

bool TextField::EraseSelection()
{
    if (!HasSelection())
        return false;
    std::size_t start = SelectionStart();
    _text.erase(start, SelectionEnd() - start);
    _caret = _anchor = start;
    Changed();
    return true;
}

bool TextField::CopySelection() const
{
    // A password never leaves its field.
    if (contentType == ContentType::Password || !HasSelection())
        return false;
    Clipboard::Current().SetText(SelectedText());
    return true;
}

// Takes the position as it is, so callers must pass a character boundary within the text.
void TextField::MoveCaret(std::size_t position, KeyModifier modifier)
{
    _caret = position;
    if (modifier != KeyModifier::Shift)
        _anchor = position;
}

void TextField::Submit()
{
    // Handlers get a copy, so one that sets the field's text doesn't change the string it is
    // reading.
    std::string submitted = _text;
    onSubmit.Invoke(submitted);
    Form* form = GetViewObject() ? Owner().GetComponentInParent<Form>() : nullptr;
    // The focus goes before the form is submitted, so the end of editing is reported ahead of the
    // form's own handling.
    Unfocus();
    if (form)
        form->Submit();
}

void TextField::PressKey(Key key, KeyModifier modifier)
{
    // Without Shift a caret key first collapses the selection to its side.
    bool collapse = HasSelection() && modifier != KeyModifier::Shift;
    switch (key) {
    case Key::Backspace:
        // A selection is erased as a whole and the single-character step is skipped. At the start
        // of the text nothing happens and no event is raised.
        if (!EraseSelection() && _caret > 0) {
            std::size_t previous = Utf8::Previous(_text, _caret);
            _text.erase(previous, _caret - previous);
            _caret = _anchor = previous;
            Changed();
        }
        break;
    case Key::Delete:
        if (!EraseSelection() && _caret < _text.size()) {
            std::size_t next = Utf8::Following(_text, _caret);
            _text.erase(_caret, next - _caret);
            // The caret stays put, since the removed character lies behind it, and without a
            // selection the anchor already equals it.
            Changed();
        }
        break;
    case Key::Left:
        // With bytes 1 to 3 selected, Left goes to 1 and Right to 3, with no further step.
        MoveCaret(collapse ? SelectionStart() : Utf8::Previous(_text, _caret), modifier);
        break;
    case Key::Right:
        MoveCaret(collapse ? SelectionEnd() : Utf8::Following(_text, _caret), modifier);
        break;
    case Key::Home:
        MoveCaret(0, modifier);
        break;
    case Key::End:
        MoveCaret(_text.size(), modifier);
        break;
    case Key::SelectAll:
        SelectAll();
        break;
    case Key::Copy:
        CopySelection();
        break;
    case Key::Cut:
        // Erases only what was really copied, so cutting in a password field leaves the text
        // alone.
        if (CopySelection())
            EraseSelection();
        break;
    case Key::Paste:
        Paste(Clipboard::Current().GetText());
        break;
    case Key::Enter:
        Submit();
        return;
    case Key::Tab:
        break;
    }
    // Restarts the blink, so the caret stays visible while keys are being pressed.
    _focusTime = Time::Now();
}

std::size_t TextField::ShownOffset(std::size_t offset) const
{
    if (contentType != ContentType::Password)
        return offset;
    // A star is one byte, so the count of characters before the offset is the offset among the
    // stars: in the password "é1", 2 becomes 1.
    return Utf8::CountCodePoints(std::string_view(_text).substr(0, std::min(offset, _text.size())));
}

Color TextField::StateColor(SelectionState state) const
{
    // The invalid tint wins over every state but Disabled.
    if (_markedInvalid && state != SelectionState::Disabled)
        return invalidColor;
    return Selectable::StateColor(state);
}

void TextField::Changed()
{
    _markedInvalid = false;
    Refresh();
    // A handler may call SetText, which would change _text under the reference it was given.
    std::string changed = _text;
    onValueChanged.Invoke(changed);
}

// Puts the shown text into the label and the placeholder on or off. Only runs when
// the text changes, so idle frames build no strings.
void TextField::Refresh()
{
    if (auto* label = textComponent.Get())
        label->SetText(DisplayText());
    if (auto* hint = placeholder.Get())
        hint->SetEnabled(_text.empty());
    // Lets OnAfterUpdate notice a later change of the public contentType, which has no setter to
    // react in.
    _shownContentType = contentType;
}

void TextField::OnPointerDown(const PointerEvent& event) { Selectable::OnPointerDown(event); }

void TextField::OnPointerClick(const PointerEvent& event)
{
    if (!IsInteractable())
        return;
    // Focus comes first: OnSelect puts the caret at the end and would otherwise override the
    // tapped position.
    if (!IsFocused())
        Focus();
    // The caret goes to the character boundary nearest the tap.
    auto* label = textComponent.Get();
    if (!label || !label->GetViewObject())
        return;
    Rect rect = label->Owner().WorldRect();
    const std::string& shown = label->GetText();
    std::size_t best = 0;
    float bestDistance = INFINITY;
    // The end of the text is measured too, so a tap behind the last character can reach it; an
    // empty text gets one pass at 0.
    for (std::size_t position = 0;; position = Utf8::Following(shown, position)) {
        float distance = std::abs(label->CaretPosition(rect, position).x - event.position.x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = position;
        }
        if (position >= shown.size())
            break;
    }
    // Goes through a character count because the label's bytes may be stars: behind the first star
    // of "é1", 1 becomes offset 2 in the text.
    std::size_t characters = Utf8::CountCodePoints(std::string_view(shown).substr(0, best));
    SetCaretPosition(Utf8::OffsetOf(_text, characters));
    _focusTime = Time::Now();
}

void TextField::OnSelect()
{
    _caret = _anchor = _text.size();
    _focusTime = Time::Now();
}

void TextField::OnDeselect()
{
    _anchor = _caret;
    if (auto* label = textComponent.Get()) {
        label->SetCaret(-1, caretColor);
        label->SetSelection(0, 0, selectionColor);
        label->SetScrollX(0);
    }
    std::string ended = _text;
    onEndEdit.Invoke(ended);
}

void TextField::OnEnabled()
{
    _caret = std::min(_caret, _text.size());
    _anchor = std::min(_anchor, _text.size());
    Refresh();
}

// The caret blinks while the field has focus, and a long text scrolls so the
// caret stays in view.
void TextField::OnAfterUpdate()
{
    Selectable::OnAfterUpdate();
    // Masks or unmasks the shown text; the text itself isn't filtered again for the new type.
    if (contentType != _shownContentType)
        Refresh();
    auto* label = textComponent.Get();
    if (!label)
        return;
    if (!IsFocused()) {
        if (label->Caret() >= 0) {
            label->SetCaret(-1, caretColor);
            label->SetSelection(0, 0, selectionColor);
            label->SetScrollX(0);
        }
        return;
    }
    std::size_t shownCaret = ShownOffset(_caret);
    // Shown for the first half of each second since _focusTime: at 0.2 s yes, at 0.7 s no, at 1.2
    // s again.
    bool visible = std::fmod(Time::Now() - _focusTime, 1.0) < 0.5;
    label->SetCaret(visible ? static_cast<int>(shownCaret) : -1, caretColor);
    label->SetSelection(ShownOffset(SelectionStart()), ShownOffset(SelectionEnd()), selectionColor);
    if (label->horizontalAlignment != HorizontalAlignment::Left || label->wrap || !label->GetViewObject())
        return;
    Rect rect = label->Owner().WorldRect();
    const auto& metrics = FontMetrics::Current();
    const auto& layout = label->LayoutFor({ rect.width, rect.height }, metrics);
    std::string_view shown = label->GetText();
    // Measures at the layout's font size, which best fit may have made smaller than the label's
    // own.
    float advance = metrics.Measure(shown.substr(0, std::min(shownCaret, shown.size())), layout.fontSize, label->fontStyle);
    float room = std::max(0.0f, rect.width - 2);
    float scroll = label->ScrollX();
    // Scrolls only as far as needed. With room for 100, a caret at 130 moves the scroll from 0 to
    // 30; going back to 20 then sets it to 20. The clamp below returns it to 0 once the layout
    // fits the room.
    if (advance - scroll > room)
        scroll = advance - room;
    if (advance < scroll)
        scroll = advance;
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, layout.width - room));
    label->SetScrollX(scroll);
}

void TextField::Describe(SettingVisitor& settings)
{
    Selectable::Describe(settings);
    settings.Reference("textComponent", textComponent);
    settings.Reference("placeholder", placeholder);
    settings.Field("text", _text);
    settings.Enum("contentType", contentType,
        { { "Standard", ContentType::Standard }, { "Email", ContentType::Email }, { "Password", ContentType::Password },
            { "IntegerNumber", ContentType::IntegerNumber }, { "DecimalNumber", ContentType::DecimalNumber } });
    settings.Field("characterLimit", characterLimit);
    settings.Field("caretColor", caretColor);
    settings.Field("selectionColor", selectionColor);
    settings.Field("invalidColor", invalidColor);
    settings.Calls("onValueChanged", onValueChanged.persistentCalls);
    settings.Calls("onEndEdit", onEndEdit.persistentCalls);
    settings.Calls("onSubmit", onSubmit.persistentCalls);
    // A visitor that writes the text goes past Filter, so validity and both offsets are restored
    // here, without raising an event.
    if (!Utf8::IsValid(_text))
        _text = Utf8::Sanitize(_text);
    _caret = std::min(_caret, _text.size());
    _anchor = std::min(_anchor, _text.size());
}

}
