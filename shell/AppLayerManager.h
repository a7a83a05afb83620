#pragma once
// The console's layer stack. It takes every pushed layer from the layer pool,
// puts screens under the content root and overlays under the overlay root, fades
// whole screens in and out, hides covered screens, returns popped layers to the
// pool by hiding them, and handles the back key with an exit prompt.
//
// Visibility rules:
//   - a pushed overlay shows the overlay root and leaves the layer beneath shown;
//     a pop that leaves a non-overlay on top hides the overlay root;
//   - a pushed fading screen fades in from 0 over animationTime and the layer it
//     covers is hidden when the fade ends; any other screen hides it at once;
//   - a popped overlay is hidden at once, a popped fading screen fades out, and
//     during a replace it stays fully shown for animationTime while the new one
//     fades in above it;
//   - a layer the stack shows again (pushed, or uncovered by a pop) cancels every
//     hide still pending on it, so a late fade cannot hide a layer in use.
// Fades and delayed hides run on the TweenHelper object; every operation itself
// completes within the call. Main thread only.
#include "platform/scene/Object.h"
#include "shell/LayerManager.h"
#include "shell/LayerPoolManager.h"
#include "shell/NavbarController.h"

namespace ZELK {

class AppLayerManager final : public LayerManager {
    PLATFORM_COMPONENT(AppLayerManager)

public:
    static constexpr const char* popupPath = "Layers/PopupOverlay";
    static constexpr const char* cancelAnimationKey = ".cancelAnimation";

    // Index into layersToLoad of the layer pushed on creation when pushOnCreate is set.
    int startIndex { 0 };
    bool pushOnCreate { false };
    Platform::Ref<Platform::ViewObject> contentTransform;
    Platform::Ref<Platform::ViewObject> overlayTransform;
    Platform::Ref<NavbarController> navbar;
    float animationTime { 0.5f };

    NavbarController* Navigator() const { return navbar.Get(); }
    LayerPoolManager* PoolManager() const { return poolManager.Get(); }

    void PushLayer(const std::string& path, const LayerArguments& args = {}) override;
    LayerController* PopLayer(const LayerArguments& args = {}) override;
    LayerController* ReplaceLayer(const std::string& path, const LayerArguments& args = {}) override;
    void Reset(const std::string& initialLayer, const LayerArguments& args = {}) override;
    // Pops every layer, resuming each uncovered one before it ends in turn.
    void ClearLayers();

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;
    LayerController* PopQuietly(const LayerArguments& args) override;
    void OnUpdate() override;

private:
    void ShowExitPrompt();
    LayerPoolManager* Pool();
    // Hides the layer unless the stack has shown it again since, or it is uncovered.
    void HideIfStillCovered(const Platform::Ref<LayerController>& layer, std::uint64_t generation);
    std::function<void()> DeferredHide(LayerController& layer);
    static void Show(LayerController& layer);
    static bool CancelFlag(const LayerArguments& args);

    Platform::Ref<LayerPoolManager> poolManager;
};

}
