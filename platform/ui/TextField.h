#pragma once
// A one-line text field: editable UTF-8 text with a caret, a placeholder shown
// while it is empty, a content type that filters what may be typed (and masks a
// password), a character limit, and focus. A number field takes digits, signs and
// separators, and refuses a typed or pasted text with anything else (or too long
// for the limit) as a whole.
//
// Editing works on whole code points: the caret never stands inside a multi-byte
// character, backspace and delete remove one character, and invalid UTF-8 fed in
// (typed, pasted or set) is dropped so the text stays valid. The text is drawn by
// the `textComponent` label, which the field fills with the shown text (stars
// for a password).
//
// A selection runs from an anchor to the caret: Shift with the caret keys extends
// it, SelectAll takes the whole text, typing, pasting, backspace and delete replace
// it, Copy and Cut put it on the clipboard (never a password's). Enter raises
// onSubmit, gives up the focus and submits the Form the field stands in.
#include "platform/ui/Event.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/Key.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace Platform {

enum class ContentType { Standard,
    Email,
    Password,
    IntegerNumber,
    DecimalNumber };

class TextField : public Selectable, public IPointerClickHandler {
    PLATFORM_COMPONENT(TextField)

public:
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    ContentType contentType { ContentType::Standard };
    // In characters (code points); 0 means no limit.
    int characterLimit { 0 };
    Color caretColor { 0.2f, 0.2f, 0.2f, 1 };
    Color selectionColor { 0.04f, 0.34f, 0.76f, 0.3f };
    // The tint of a field marked as holding a value that cannot be used.
    Color invalidColor { 0.82f, 0.19f, 0.18f, 1 };

    // Raised with the new text whenever the text changes.
    Event<const std::string&> onValueChanged;
    // Raised with the text when the field loses focus.
    Event<const std::string&> onEndEdit;
    // Raised with the text when Enter is pressed (the field then loses focus).
    Event<const std::string&> onSubmit;

    const std::string& GetText() const { return _text; }
    // Sets the text (filtered by the content type and cut to the limit); when that
    // changes it, puts the caret at its end and raises onValueChanged.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);

    // What the label shows: the text, or one '*' per character for a password.
    std::string DisplayText() const;

    // Marks the text as one the form cannot use; any change of the text clears it.
    void MarkInvalid() { _markedInvalid = true; }
    bool IsMarkedInvalid() const { return _markedInvalid; }

    bool IsFocused() const { return IsSelected(); }
    // Takes or gives up the event system's focus; needs an event system.
    void Focus();
    void Unfocus();

    // A byte offset into the text, always at a character boundary.
    std::size_t CaretPosition() const { return _caret; }
    // Moves the caret there and drops the selection.
    void SetCaretPosition(std::size_t position);

    // The selection as byte offsets; empty when start and end meet at the caret.
    std::size_t SelectionStart() const { return std::min(_anchor, _caret); }
    std::size_t SelectionEnd() const { return std::max(_anchor, _caret); }
    bool HasSelection() const { return _anchor != _caret; }
    std::string_view SelectedText() const { return std::string_view(_text).substr(SelectionStart(), SelectionEnd() - SelectionStart()); }
    void SelectAll();

    // Typing: replaces the selection, or inserts at the caret, with what the content
    // type allows, within the limit. Returns whether the text changed.
    bool InsertText(std::string_view utf8);
    void PressKey(Key key, KeyModifier modifier = KeyModifier::None);
    void Paste(std::string_view clipboard) { InsertText(clipboard); }

    void OnPointerClick(const PointerEvent& event) override;
    void OnPointerDown(const PointerEvent& event) override;
    void OnSelect() override;
    void OnDeselect() override;
    void Describe(SettingVisitor& settings) override;

protected:
    void OnEnabled() override;
    Color StateColor(SelectionState state) const override;
    void OnAfterUpdate() override;

private:
    bool IsNumber() const;
    bool Allows(char32_t codePoint) const;
    std::string Filter(std::string_view utf8, std::size_t insertAt, const std::string& into) const;
    void MoveCaret(std::size_t position, KeyModifier modifier);
    // Removes the selected text; false when nothing was selected.
    bool EraseSelection();
    bool CopySelection() const;
    void Submit();
    // Where a byte offset of the text stands in the shown text.
    std::size_t ShownOffset(std::size_t offset) const;
    void Changed();
    void Refresh();

    std::string _text;
    std::size_t _caret { 0 };
    // The other end of the selection; equal to the caret when nothing is selected.
    std::size_t _anchor { 0 };
    double _focusTime { 0 };
    ContentType _shownContentType { ContentType::Standard };
    bool _markedInvalid { false };
};

}
