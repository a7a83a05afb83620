/*
 * Opens a list of options as a freshly built object tree and tears the whole tree down again on
 * closing; _list is the one link to it. A tap toggles the list, and a tap on an item closes it and
 * then sets the value. Value changes from code and taps go through Set, which clamps, refreshes
 * the caption and may notify. The list is a root of its own and its buttons capture this dropdown,
 * so disabling or destroying the dropdown has to close the list as well.
 */
#include "platform/ui/Dropdown.h"

#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/VerticalLayout.h"

#include <algorithm>

namespace Platform {

// A list already marked for destruction counts as closed, even while the object still exists.
bool Dropdown::IsExpanded() const { return _list.Get() != nullptr && !_list->DestroyPending(); }

ViewObject* Dropdown::List() const { return IsExpanded() ? _list.Get() : nullptr; }

void Dropdown::SetValue(int index) { Set(index, true); }

void Dropdown::SetValueWithoutNotify(int index) { Set(index, false); }

void Dropdown::Set(int index, bool notify)
{
    // With no options last is -1, which std::clamp must not get as an upper bound, so the index
    // becomes 0. With three options, SetValue(7) gives 2 and SetValue(-1) gives 0.
    int last = static_cast<int>(options.size()) - 1;
    index = last < 0 ? 0 : std::clamp(index, 0, last);
    bool changed = index != _value;
    // The value and the caption are updated before the event is raised, so listeners already see
    // the new choice.
    _value = index;
    RefreshShownValue();
    if (changed && notify)
        onValueChanged.Invoke(_value);
}

void Dropdown::RefreshShownValue()
{
    auto* caption = captionText.Get();
    if (!caption)
        return;
    // The options are public and may have shrunk since the value was set, so the index is checked
    // again here.
    if (_value >= 0 && static_cast<std::size_t>(_value) < options.size())
        caption->SetText(options[static_cast<std::size_t>(_value)]);
    else
        caption->SetText("");
}

void Dropdown::Show()
{
    Scene* scene = GetScene();
    if (IsExpanded() || !scene || !IsInteractable())
        return;
    Rect field = Owner().WorldRect();
    Rect screen = scene->ScreenRect();

    ViewObject* list = scene->CreateObject("Dropdown List");
    list->Rect() = RectTransform::Fill();
    _list = list;

    // A transparent blocker over the whole screen: a tap beside the list closes it.
    ViewObject* blocker = scene->CreateObject("Blocker", list);
    blocker->Rect() = RectTransform::Fill();
    // Raycasts find only scroll lists and objects with a graphic, so the blocker needs an image
    // even though it is fully transparent.
    auto* shade = blocker->AddComponent<Image>();
    shade->color = { 0, 0, 0, 0 };
    blocker->AddComponent<Button>()->onClick.AddListener([this] { Hide(); });

    Rect bounds = listBounds ? listBounds->WorldRect() : screen;
    float wanted = itemHeight * static_cast<float>(options.size());
    float below = std::max(0.0f, bounds.Bottom() - field.Bottom());
    float above = std::max(0.0f, field.y - bounds.y);
    // Opens downwards if everything fits or there is at least as much room below as above. Five
    // items of 40 want 200: with 120 below and 300 above, the list opens upwards at its full 200.
    // Ten items want 400 and get 300, and the rest is scrolled.
    bool downwards = wanted <= below || below >= above;
    float height = std::min(wanted, downwards ? below : above);

    // Created after the blocker under the same parent, so the panel wins the raycast where the two
    // overlap.
    ViewObject* panel = scene->CreateObject("Panel", list);
    auto& rect = panel->Rect();
    rect.anchorMin = rect.anchorMax = { 0, 0 };
    rect.pivot = { 0, 0 };
    rect.anchoredPosition = { field.x - screen.x, (downwards ? field.Bottom() : field.y - height) - screen.y };
    rect.sizeDelta = { field.width, height };
    panel->AddComponent<Image>()->color = listColor;
    auto* scroll = panel->AddComponent<ScrollList>();

    ViewObject* content = scene->CreateObject("Content", panel);
    content->Rect().anchorMin = { 0, 0 };
    content->Rect().anchorMax = { 1, 0 };
    content->Rect().pivot = { 0.5f, 0 };
    content->Rect().sizeDelta = { 0, wanted };
    auto* layout = content->AddComponent<VerticalLayout>();
    layout->fitHeightToContent = true;
    scroll->content = content;

    for (std::size_t i = 0; i < options.size(); ++i) {
        ViewObject* item = scene->CreateObject("Item " + std::to_string(i), content);
        item->Rect().sizeDelta = { 0, itemHeight };
        item->AddComponent<Image>()->color = static_cast<int>(i) == _value ? selectedItemColor : listColor;
        // Each listener captures its own copy of the index, since i changes with the loop.
        int index = static_cast<int>(i);
        item->AddComponent<Button>()->onClick.AddListener([this, index] {
            // The list closes first, so an onValueChanged listener finds the dropdown closed and
            // may open it again.
            Hide();
            SetValue(index);
        });
        ViewObject* label = scene->CreateObject("Label", item);
        label->Rect() = RectTransform::Fill();
        label->Rect().sizeDelta = { -16, 0 };
        auto* text = label->AddComponent<Text>();
        text->SetText(options[i]);
        text->fontSize = itemFontSize;
        text->color = itemTextColor;
        text->verticalAlignment = VerticalAlignment::Middle;
        text->raycastTarget = false;
    }
    // The rows are laid out before the offset is set, so that scrolling works on the finished
    // content. The offset centres the chosen row: for row 6 at height 40 in a panel of 200 it is
    // 240 - 100 + 20 = 160, which puts the row's middle, 260, halfway down the panel.
    layout->Rebuild();
    // Scroll so that the chosen option is in view.
    scroll->SetOffset({ 0, itemHeight * static_cast<float>(_value) - height * 0.5f + itemHeight * 0.5f });
}

// Does nothing to the scene when no list is open. Clearing _list makes IsExpanded false at once.
void Dropdown::Hide()
{
    if (auto* list = _list.Get())
        ViewObject::Destroy(list);
    _list = nullptr;
}

void Dropdown::OnPointerClick(const PointerEvent&)
{
    if (!IsInteractable())
        return;
    if (IsExpanded())
        Hide();
    else
        Show();
}

// Describe writes the value straight into _value, so it is clamped and shown here, without raising
// onValueChanged.
void Dropdown::OnCreated() { Set(_value, false); }

void Dropdown::OnDisabled()
{
    Hide();
    Selectable::OnDisabled();
}

void Dropdown::OnDestroyed() { Hide(); }

void Dropdown::Describe(SettingVisitor& settings)
{
    Selectable::Describe(settings);
    settings.Field("options", options);
    settings.Field("value", _value);
    settings.Reference("captionText", captionText);
    settings.Field("itemHeight", itemHeight);
    settings.Field("itemFontSize", itemFontSize);
    settings.Field("listColor", listColor);
    settings.Field("itemTextColor", itemTextColor);
    settings.Field("selectedItemColor", selectedItemColor);
    settings.Reference("listBounds", listBounds);
    settings.Calls("onValueChanged", onValueChanged.persistentCalls);
}

}
