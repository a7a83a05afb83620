#pragma once
// The busy indicator: a graphic turned by an animation, shown while an operation
// runs. It hides itself each time its object becomes active.
#include "backend/BaseBehaviour.h"
#include "platform/scene/Object.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/Graphic.h"

namespace ZELK {

class Spinner final : public BaseBehaviour {
    PLATFORM_COMPONENT(Spinner)

public:
    Platform::Ref<Platform::Graphic> spinner;
    Platform::Ref<Platform::AnimationPlayer> spinnerAnimation;

    // Fully opaque (colour unchanged), and the animation played from its start.
    void ShowSpinner();
    // Transparent, and the animation stopped.
    void HideSpinner();
    bool IsShown() const;

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnEnabled() override { HideSpinner(); }
};

}
