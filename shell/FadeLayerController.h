#pragma once
// A fading screen: the layer stack fades it in and out as a whole through its
// opacity group, and its native text-entry boxes are switched on exactly while it
// is the top layer.
//
// A derived screen that overrides a lifecycle hook runs the version here only
// where it calls it; one that overrides OnCreated calls this class's version so
// that the boxes are collected.
#include "platform/scene/Object.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/OpacityGroup.h"
#include "shell/LayerController.h"

#include <vector>

namespace ZELK {

class FadeLayerController : public LayerController {
    PLATFORM_COMPONENT(FadeLayerController)

public:
    FadeLayerController() = default;

    // The opacity group of the layer's own object, added when it has none.
    Platform::OpacityGroup* canvasGroup();

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerSuspend(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

protected:
    void OnCreated() override;
    void ToggleEditBoxes(bool enabled);

    // The native boxes among the layer's descendants, hidden ones included.
    std::vector<Platform::Ref<Platform::NativeTextEntry>> editBoxes;

private:
    void CollectEditBoxes();

    bool _editBoxesCollected { false };
    Platform::Ref<Platform::OpacityGroup> _canvasGroup;
};

}
