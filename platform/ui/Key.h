#pragma once
// The editing keys the host passes to the event system for the focused text field.
// Text itself arrives as UTF-8 text input; pasting arrives with the clipboard text.
namespace Platform {

enum class Key { Backspace, Delete, Left, Right, Home, End, Enter };

}
