/*
 * Keeps no text of its own: reads and writes go to the TextField on the same object, looked up on
 * each call, so the two cannot drift apart. Without a field, reading gives an empty string and
 * writing does nothing.
 */
#include "platform/ui/NativeTextEntry.h"

#include "platform/scene/ViewObject.h"
#include "platform/ui/TextField.h"

namespace Platform {

const std::string& NativeTextEntry::GetText() const
{
    // Static because the method returns a reference, which must stay valid after the call.
    static const std::string none;
    auto* field = Field();
    return field ? field->GetText() : none;
}

void NativeTextEntry::SetText(std::string_view text)
{
    if (auto* field = Field())
        field->SetText(text);
}

TextField* NativeTextEntry::Field() const { return GetViewObject() ? GetComponent<TextField>() : nullptr; }

NativeTextEntry* NativeTextEntry::For(const TextField& field) { return field.GetViewObject() ? field.GetComponent<NativeTextEntry>() : nullptr; }

bool NativeTextEntry::IsShown() const { return _on && _visible && IsActiveAndEnabled(); }

Rect NativeTextEntry::ScreenRect() const { return GetViewObject() ? Owner().WorldRect() : Rect {}; }

void NativeTextEntry::Describe(SettingVisitor& settings) { Component::Describe(settings); }

}
