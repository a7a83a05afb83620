#pragma once
// Where the console's own logic begins: when the start scene is created it loads
// the layer set "Splash" and, once that is loaded, pushes the start screen
// "Layers/SplashPanel"; on its first frame it keeps the screen from sleeping for
// as long as the application runs.
#include "backend/BaseBehaviour.h"
#include "platform/scene/Object.h"
#include "shell/LayerManager.h"
#include "shell/LayerPoolManager.h"

namespace ZELK {

class AppLoader final : public BaseBehaviour {
    PLATFORM_COMPONENT(AppLoader)

public:
    static constexpr const char* firstSet = "Splash";
    static constexpr const char* firstLayer = "Layers/SplashPanel";

    // The scene's layer stack; its single instance when not set.
    Platform::Ref<LayerManager> layerManager;
    // Kept for the layout's sake; the loader uses the pool's single instance.
    Platform::Ref<LayerPoolManager> poolManager;

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;
    void OnFirstFrame() override;
};

}
