/*
 * Computes an object's rectangle from its parent's: Layout resolves anchors, size and pivot, and
 * Place then applies the scale.
 */
#include "platform/scene/RectTransform.h"

namespace Platform {

Rect RectTransform::Layout(const Rect& parent) const
{
    float minX = parent.x + anchorMin.x * parent.width;
    float maxX = parent.x + anchorMax.x * parent.width;
    float minY = parent.y + anchorMin.y * parent.height;
    float maxY = parent.y + anchorMax.y * parent.height;
    float width = (maxX - minX) + sizeDelta.x;
    float height = (maxY - minY) + sizeDelta.y;
    // In a parent 800 wide at x 0, with anchors and pivot at 0.5, position 20 and size 100, the
    // pivot lands at 420 and the left edge at 370.
    float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
    float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    return { pivotX - width * pivot.x, pivotY - height * pivot.y, width, height };
}

Rect RectTransform::Place(const Rect& parent) const
{
    Rect rect = Layout(parent);
    if (scale.x == 1 && scale.y == 1)
        return rect;
    // The pivot stays put while the size changes around it: scaling that rectangle by 2 keeps 420,
    // makes the width 200 and moves the left edge to 320.
    float pivotX = rect.x + rect.width * pivot.x;
    float pivotY = rect.y + rect.height * pivot.y;
    rect.width *= scale.x;
    rect.height *= scale.y;
    rect.x = pivotX - rect.width * pivot.x;
    rect.y = pivotY - rect.height * pivot.y;
    return rect;
}

RectTransform RectTransform::Fill()
{
    RectTransform fill;
    fill.anchorMin = { 0, 0 };
    fill.anchorMax = { 1, 1 };
    fill.sizeDelta = { 0, 0 };
    return fill;
}

}
