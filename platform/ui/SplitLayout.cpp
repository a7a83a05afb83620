/*
 * Divides the object's rectangle equally among its active children by writing their anchors, sizes
 * and positions. Rebuild collects the children, asks IsSideBySide for the direction and places
 * them in sibling order. The children's own rectangle settings are overwritten each time.
 */
#include "platform/ui/SplitLayout.h"

#include "platform/scene/ViewObject.h"

#include <vector>

namespace Platform {

bool SplitLayout::IsSideBySide() const
{
    if (!GetViewObject())
        return true;
    Rect rect = Owner().WorldRect();
    // With an aspect of 1, 800 by 600 goes side by side and 600 by 800 is stacked. A rectangle
    // without height counts as side by side.
    return rect.height <= 0 || rect.width >= rect.height * sideBySideAspect;
}

bool SplitLayout::Rebuild()
{
    if (!GetViewObject())
        return true;
    std::vector<ViewObject*> parts;
    for (auto& child : Owner().Children())
        if (child->ActiveSelf() && !child->DestroyPending())
            parts.push_back(child.get());
    bool sideBySide = IsSideBySide();
    if (parts.empty())
        return sideBySide;
    float count = static_cast<float>(parts.size());
    // Each part gets an equal fraction of the span less its share of the gaps.
    float gapShare = spacing * (count - 1) / count;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto& rect = parts[i]->Rect();
        float from = static_cast<float>(i) / count;
        float to = static_cast<float>(i + 1) / count;
        // Three parts in 900 pixels with spacing 30 have a gapShare of 20, so each is 280 wide.
        // The offsets 0, 10 and 20 put them at 0, 310 and 620, and the last ends exactly at 900.
        float offset = spacing * static_cast<float>(i) - gapShare * static_cast<float>(i);
        // With the pivot at 0, anchoredPosition moves the part's starting edge, which the offsets
        // rely on.
        rect.pivot = { 0, 0 };
        rect.scale = { 1, 1 };
        if (sideBySide) {
            rect.anchorMin = { from, 0 };
            rect.anchorMax = { to, 1 };
            rect.sizeDelta = { -gapShare, 0 };
            rect.anchoredPosition = { offset, 0 };
        } else {
            rect.anchorMin = { 0, from };
            rect.anchorMax = { 1, to };
            rect.sizeDelta = { 0, -gapShare };
            rect.anchoredPosition = { 0, offset };
        }
    }
    return sideBySide;
}

void SplitLayout::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("sideBySideAspect", sideBySideAspect);
    settings.Field("spacing", spacing);
}

}
