#pragma once
// The native text-entry box of a text field: on a device, the system's own text
// box laid over the field; on the desktop, the window's text input (with the
// input method placed over the field). It sits as a component on the field's
// object.
//
// Switched on, it takes input while the field has focus; switched off, it is gone
// from the screen and typing does not reach the field. Visibility hides it
// without switching it off. Its text is the field's text: setting it, or typing
// into it, sets the field's text and raises the field's onValueChanged.
#include "platform/scene/Component.h"
#include "platform/scene/Geometry.h"

#include <string>
#include <string_view>

namespace Platform {

class TextField;

class NativeTextEntry : public Component {
    PLATFORM_COMPONENT(NativeTextEntry)

public:
    bool IsOn() const { return _on; }
    void SetOn(bool on) { _on = on; }
    bool IsVisible() const { return _visible; }
    void SetVisible(bool visible) { _visible = visible; }

    const std::string& GetText() const;
    void SetText(std::string_view text);

    // The field of the same object, or nullptr.
    TextField* Field() const;
    // The box on a field's object, or nullptr.
    static NativeTextEntry* For(const TextField& field);

    // On, visible, active and enabled: the box may take input.
    bool IsShown() const;
    // The field's rectangle on the screen.
    Rect ScreenRect() const;

    void Describe(SettingVisitor& settings) override;

private:
    bool _on { true };
    bool _visible { true };
};

}
