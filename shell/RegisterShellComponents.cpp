/*
 * Start-up wiring between the shell and the code beneath it. One call hands the registry the
 * shell's component types, then installs two callbacks that run later, when their holders ask.
 * Neither callback captures anything: each goes to the layer manager at the moment it is called,
 * so no pointer to a layer or scene is kept here.
 */
#include "shell/RegisterShellComponents.h"

#include "backend/FirebaseAuthHandler.h"
#include "platform/render/Driver.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "shell/AppLayerManager.h"
#include "shell/AppLoader.h"
#include "shell/FadeLayerController.h"
#include "shell/LayerManager.h"
#include "shell/LayerPoolManager.h"
#include "shell/NativeTextEntryHandler.h"
#include "shell/NavbarController.h"
#include "shell/NavbarLayerController.h"
#include "shell/NavbarOption.h"
#include "shell/OverlayLayerController.h"
#include "shell/PopupOverlayController.h"
#include "shell/ScreenFill.h"
#include "shell/Spinner.h"
#include "shell/TweenHelper.h"

namespace ZELK {

void RegisterShellComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<LayerManager>();
    registry.Register<AppLayerManager>();
    registry.Register<LayerPoolManager>();
    registry.Register<AppLoader>();
    registry.Register<FadeLayerController>();
    registry.Register<NavbarLayerController>();
    registry.Register<OverlayLayerController>();
    registry.Register<PopupOverlayController>();
    registry.Register<Spinner>();
    registry.Register<NavbarController>();
    registry.Register<NavbarOption>();
    registry.Register<TweenHelper>();
    registry.Register<ScreenFill>();
    registry.Register<NativeTextEntryHandler>();

    // Assignment replaces whatever lookup was set before, so repeating the call leaves one
    // callback in place.
    FirebaseAuthHandler::layerStackLookup = [] { LayerManager::Initialize(); };
    // Looked up without creating anything: a search must not add a stack to the scene.
    Platform::Driver::SetDefaultSearchRootFirst([]() -> Platform::ViewObject* {
        // The chain stops at the first missing link: without a current scene, an active manager or
        // a current layer the result is null, and no later step touches a null pointer.
        Platform::Scene* scene = Platform::Scene::Current();
        LayerManager* manager = scene ? scene->FindActiveComponent<LayerManager>() : nullptr;
        LayerController* top = manager ? manager->GetCurrentLayer() : nullptr;
        return top ? top->GetViewObject() : nullptr;
    });
}

}
