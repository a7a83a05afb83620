/*
 * Recomputes the rectangle from the current screen and parent on each call, so a change to either
 * is followed at the next update.
 */
#include "shell/ScreenFill.h"

#include "platform/scene/Scene.h"
#include "platform/scene/ViewObject.h"

namespace ZELK {

void ScreenFill::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Field("overscan", overscan);
}

void ScreenFill::Fill()
{
    Platform::Scene* scene = GetScene() ? GetScene() : Platform::Scene::Current();
    if (!scene || !GetViewObject())
        return;
    Platform::Rect screen = scene->ScreenRect();
    Platform::ViewObject* parent = Owner().Parent();
    Platform::Rect parentRect = parent ? parent->WorldRect() : screen;
    auto& rect = Owner().Rect();
    rect.anchorMin = rect.anchorMax = { 0, 0 };
    rect.pivot = { 0.5f, 0.5f };
    rect.sizeDelta = { screen.width, screen.height };
    // Both anchors sit at the parent's (0, 0) corner, so the position is measured from there: a
    // 400 by 800 screen at the origin under a parent at (50, 100) gives (150, 300).
    rect.anchoredPosition = screen.Center() - Platform::Vec2 { parentRect.x, parentRect.y };
    rect.scale = { overscan, overscan };
}

}
