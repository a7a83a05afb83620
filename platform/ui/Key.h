#pragma once
// The keys the host passes to the event system: editing keys for the focused text
// field, Tab to move the focus and Enter to submit. The clipboard commands arrive
// as keys of their own (the host maps Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V, or the
// system's own shortcuts, to them). Text itself arrives as UTF-8 text input.
namespace Platform {

enum class Key { Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    Enter,
    Tab,
    SelectAll,
    Copy,
    Cut,
    Paste };

// Held with a key: Shift extends a text selection with the caret keys and moves
// the focus backwards with Tab.
enum class KeyModifier { None,
    Shift };

}
