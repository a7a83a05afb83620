#pragma once
// A navigation-bar screen: a fading screen that is never pushed or replaced in
// over a screen of its own class, and that switches its native text-entry boxes
// off while the navigation bar's side menu covers it. It listens to the bar's
// visibility event from its start to its end, except while it is covered.
#include "platform/scene/Object.h"
#include "platform/ui/Event.h"
#include "shell/FadeLayerController.h"
#include "shell/ISingleInstanceLayer.h"

namespace ZELK {

class NavbarController;

class NavbarLayerController : public FadeLayerController, public ISingleInstanceLayer {
    PLATFORM_COMPONENT(NavbarLayerController)

public:
    NavbarLayerController() = default;
    ~NavbarLayerController() override;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerSuspend(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

protected:
    virtual void OnVisibilityChange(bool isVisible);

private:
    void Subscribe();
    void Unsubscribe();

    Platform::Ref<Platform::Component> _navbar;
    Platform::ListenerId _visibilityListener { 0 };
};

}
