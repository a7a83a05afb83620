/*
 * Gives a screen the opacity group its fades act on, and switches its native text entries on at
 * start and resume and off at suspend.
 */
#include "shell/FadeLayerController.h"

#include "platform/scene/ViewObject.h"

namespace ZELK {

Platform::OpacityGroup* FadeLayerController::canvasGroup()
{
    if (_canvasGroup)
        return _canvasGroup.Get();
    if (!GetViewObject())
        return nullptr;
    // Found or added on first use, then remembered.
    auto* group = Owner().GetComponent<Platform::OpacityGroup>();
    if (!group)
        group = Owner().AddComponent<Platform::OpacityGroup>();
    _canvasGroup = group;
    return group;
}

void FadeLayerController::OnCreated() { CollectEditBoxes(); }

void FadeLayerController::CollectEditBoxes()
{
    editBoxes.clear();
    // A flag, since an empty list can also mean a screen without boxes, which need not be searched
    // again.
    _editBoxesCollected = true;
    if (!GetViewObject())
        return;
    std::vector<Platform::NativeTextEntry*> found;
    Owner().GetComponentsInChildren(found, true);
    for (auto* box : found)
        editBoxes.emplace_back(box);
}

void FadeLayerController::ToggleEditBoxes(bool enabled)
{
    // Covers a call made before OnCreated. Boxes added after the collection are not switched until
    // it runs again.
    if (!_editBoxesCollected)
        CollectEditBoxes();
    for (const auto& box : editBoxes)
        if (box)
            box->SetOn(enabled);
}

void FadeLayerController::OnLayerStart(const LayerParameter&) { ToggleEditBoxes(true); }

void FadeLayerController::OnLayerSuspend(const LayerParameter&) { ToggleEditBoxes(false); }

void FadeLayerController::OnLayerResume(const LayerParameter&) { ToggleEditBoxes(true); }

void FadeLayerController::OnLayerEnd(const LayerParameter&) { }

}
