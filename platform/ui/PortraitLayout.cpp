/*
 * Switches an object's rectangle between its landscape values and portrait overrides as the
 * screen's shape changes. Apply does its work only when the orientation differs from the last one
 * applied, so repeated calls are cheap and leave later changes to the rectangle alone.
 */
#include "platform/ui/PortraitLayout.h"

#include "platform/scene/Scene.h"
#include "platform/scene/ViewObject.h"

#include <cmath>

namespace Platform {
namespace {
// Takes each component of `portrait` that is set.
void Override(Vec2& value, Vec2 portrait)
{
    // NaN marks a component as unset, so x can be overridden while y keeps its landscape value.
    if (!std::isnan(portrait.x))
        value.x = portrait.x;
    if (!std::isnan(portrait.y))
        value.y = portrait.y;
}
}

void PortraitLayout::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("portraitAnchorMin", portraitAnchorMin);
    settings.Field("portraitAnchorMax", portraitAnchorMax);
    settings.Field("portraitPivot", portraitPivot);
    settings.Field("portraitPosition", portraitPosition);
    settings.Field("portraitSize", portraitSize);
    settings.References("portraitHidden", portraitHidden);
}

void PortraitLayout::Apply()
{
    Scene* scene = GetScene() ? GetScene() : Scene::Current();
    if (!scene || !GetViewObject())
        return;
    bool portrait = IsPortrait(scene->ScreenSize());
    if (_portraitApplied == portrait)
        return;
    // On a first call in landscape nothing has been saved yet, so the rectangle must not be
    // restored from _landscape.
    bool wasPortrait = _portraitApplied.value_or(false);
    _portraitApplied = portrait;
    auto& rect = Owner().Rect();
    if (portrait)
        EnterPortrait(rect);
    else if (wasPortrait)
        rect = _landscape;
    for (const auto& hidden : portraitHidden)
        if (ViewObject* object = hidden.Get())
            object->SetActive(!portrait);
}

void PortraitLayout::EnterPortrait(RectTransform& rect)
{
    // Saved before the overrides and afresh on each entry, so landscape changes survive a turn,
    // while changes made in portrait are dropped on return.
    _landscape = rect;
    Override(rect.anchorMin, portraitAnchorMin);
    Override(rect.anchorMax, portraitAnchorMax);
    Override(rect.pivot, portraitPivot);
    Override(rect.anchoredPosition, portraitPosition);
    Override(rect.sizeDelta, portraitSize);
}

}
