/*
 * Walks the owner's children in order, skipping inactive ones and those about to be destroyed.
 * ContentHeight only adds up their heights, while Rebuild moves a cursor down and writes each
 * child's rectangle.
 */
#include "platform/ui/VerticalLayout.h"

#include "platform/scene/ViewObject.h"

namespace Platform {

float VerticalLayout::ContentHeight() const
{
    if (!GetViewObject())
        return paddingTop + paddingBottom;
    float height = paddingTop + paddingBottom;
    int placed = 0;
    for (auto& child : Owner().Children()) {
        if (!child->ActiveSelf() || child->DestroyPending())
            continue;
        height += child->Rect().sizeDelta.y;
        ++placed;
    }
    // Spacing lies only between children: three of height 100 with paddings 10 and 20 and spacing
    // 5 give 30 + 300 + 10 = 340.
    if (placed > 1)
        height += spacing * static_cast<float>(placed - 1);
    return height;
}

void VerticalLayout::Rebuild()
{
    if (!GetViewObject())
        return;
    float cursor = paddingTop;
    int placed = 0;
    for (auto& child : Owner().Children()) {
        if (!child->ActiveSelf() || child->DestroyPending())
            continue;
        // An inner layout that fits its content sets its own height here, so it must run before
        // the cursor advances by that height below.
        if (auto* inner = child->GetComponent<VerticalLayout>(); inner && inner->Enabled() && inner->fitHeightToContent)
            inner->Rebuild();
        auto& rect = child->Rect();
        if (placed > 0)
            cursor += spacing;
        rect.anchorMin.y = 0;
        rect.anchorMax.y = 0;
        rect.pivot.y = 0;
        rect.anchoredPosition.y = cursor;
        if (controlChildWidth) {
            rect.anchorMin.x = 0;
            rect.anchorMax.x = 1;
            rect.pivot.x = 0.5f;
            // The size is relative to the stretched anchors: paddings of 20 left and 10 right give
            // -30 and a shift of 5, so the child runs from 20 to the width less 10.
            rect.sizeDelta.x = -(paddingLeft + paddingRight);
            rect.anchoredPosition.x = (paddingLeft - paddingRight) * 0.5f;
        }
        cursor += rect.sizeDelta.y;
        ++placed;
    }
    if (fitHeightToContent)
        Owner().Rect().sizeDelta.y = cursor + paddingBottom;
}

void VerticalLayout::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("paddingLeft", paddingLeft);
    settings.Field("paddingRight", paddingRight);
    settings.Field("paddingTop", paddingTop);
    settings.Field("paddingBottom", paddingBottom);
    settings.Field("spacing", spacing);
    settings.Field("controlChildWidth", controlChildWidth);
    settings.Field("fitHeightToContent", fitHeightToContent);
}

}
