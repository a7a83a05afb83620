#pragma once
// A choice among text options. A tap opens a list of the options above the whole
// scene (with a blocker behind it that closes it); picking one sets the value and
// raises onValueChanged. The caption shows the chosen option's text.
//
// The open list is a root object, so it is drawn above everything: tests and
// scripts find an option at "Dropdown List/Panel/Content/Item <index>" (a button
// with a "Label"), and "Dropdown List/Blocker" covers the rest of the screen.
#include "platform/scene/ViewObject.h"
#include "platform/ui/Event.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace Platform {

class Dropdown : public Selectable, public IPointerClickHandler {
    PLATFORM_COMPONENT(Dropdown)

public:
    std::vector<std::string> options;
    Ref<Text> captionText;
    Event<int> onValueChanged;

    // How the open list looks.
    float itemHeight { 40 };
    float itemFontSize { 16 };
    Color listColor { 1, 1, 1, 1 };
    Color itemTextColor { 0.1f, 0.1f, 0.1f, 1 };
    Color selectedItemColor { 0.85f, 0.9f, 1, 1 };
    // The list opens within this object's rectangle (a card, the map below the
    // bar), so that it never covers what lies around it; the screen without one.
    Ref<ViewObject> listBounds;

    // The chosen option's index; 0 when there are no options.
    int Value() const { return _value; }
    // Clamped to the options; raises onValueChanged when the value changes.
    void SetValue(int index);
    void SetValueWithoutNotify(int index);
    // Shows the chosen option's text in the caption (after options change).
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const;
    // The open list's root object, or nullptr.
    ViewObject* List() const;

    void OnPointerClick(const PointerEvent& event) override;
    void Describe(SettingVisitor& settings) override;

protected:
    void OnCreated() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void Set(int index, bool notify);

    int _value { 0 };
    Ref<ViewObject> _list;
};

}
