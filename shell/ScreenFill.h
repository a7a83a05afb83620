#pragma once
// Keeps its object's rectangle covering the whole screen, scaled by `overscan`
// about the screen's centre, whatever its parent's rectangle; a backdrop under a
// layer uses it to cover the edges a slide reveals.
// The scene is 2D, so there is no camera to follow: the screen is the view.
// The parent's rectangle is taken as unscaled.
#include "backend/BaseBehaviour.h"

namespace ZELK {

class ScreenFill final : public BaseBehaviour {
    PLATFORM_COMPONENT(ScreenFill)

public:
    float overscan { 1 };

    // Places the rectangle now (it is also placed every frame).
    void Fill();

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnUpdate() override { Fill(); }
};

}
