/*
 * Ties a screen's listener on the bar's visibility event to the layer callbacks: start and resume
 * add it; suspend, end and destruction remove it. The bar joined is remembered, so that removal
 * goes to the same one.
 */
#include "shell/NavbarLayerController.h"

#include "shell/NavbarController.h"

namespace ZELK {

NavbarLayerController::~NavbarLayerController() { Unsubscribe(); }

void NavbarLayerController::OnLayerStart(const LayerParameter& args)
{
    FadeLayerController::OnLayerStart(args);
    Subscribe();
}

void NavbarLayerController::OnLayerSuspend(const LayerParameter& args)
{
    FadeLayerController::OnLayerSuspend(args);
    Unsubscribe();
    // A covered screen no longer hears the bar, so its boxes are switched off directly.
    ToggleEditBoxes(false);
}

void NavbarLayerController::OnLayerResume(const LayerParameter& args)
{
    FadeLayerController::OnLayerResume(args);
    Subscribe();
    ToggleEditBoxes(true);
}

void NavbarLayerController::OnLayerEnd(const LayerParameter& args)
{
    FadeLayerController::OnLayerEnd(args);
    Unsubscribe();
}

// The flag is inverted because a visible menu means hidden boxes.
void NavbarLayerController::OnVisibilityChange(bool isVisible) { ToggleEditBoxes(!isVisible); }

void NavbarLayerController::Subscribe()
{
    // Subscribing twice would call the handler twice per change.
    Unsubscribe();
    auto* navbar = NavbarController::Instance();
    if (!navbar)
        return;
    _navbar = navbar;
    _visibilityListener = navbar->onVisibilityChange.AddListener([this](bool isVisible) { OnVisibilityChange(isVisible); });
}

void NavbarLayerController::Unsubscribe()
{
    // When the bar is gone or was never joined, only the fields are reset.
    if (auto* navbar = dynamic_cast<NavbarController*>(_navbar.Get()); navbar && _visibilityListener != 0)
        navbar->onVisibilityChange.RemoveListener(_visibilityListener);
    _navbar = nullptr;
    _visibilityListener = 0;
}

}
