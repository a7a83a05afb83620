#pragma once
// An overlay: drawn above the current screen, opened and closed by the animation
// state machine of its template (bool parameter "Show"), and closed by popping the
// stack once the closing animation has run. The bag given to Close reaches the
// layer beneath in its OnLayerResume; that is how an overlay hands back a result
// such as "Update" or "Close".
//
// The template's opening state calls OnEnterEnd when it has finished (bound in the
// layout). A second Close while the overlay is closing does nothing. A close whose
// animation ends while another layer lies above the overlay waits until the
// overlay is the top again, so that it never pops a layer other than itself. A
// back-key pop skips the closing animation.
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "platform/ui/Animator.h"
#include "shell/IOverlayLayer.h"
#include "shell/LayerController.h"

namespace ZELK {

class OverlayLayerController : public LayerController, public IOverlayLayer {
    PLATFORM_COMPONENT(OverlayLayerController)

public:
    void Describe(Platform::SettingVisitor& settings) override;
    OverlayLayerController() = default;

    void OnLayerStart(const LayerParameter& args) override;

    // Closes with an empty bag.
    virtual void Close();
    virtual void Close(const LayerArguments& args);
    // The opening animation has finished.
    virtual void OnEnterEnd() { }

    bool IsClosing() const { return _closing; }

protected:
    Platform::Animator* GetAnimator();
    void StartCloseRoutine(const LayerArguments& args);
    Platform::Routine CloseRoutine(LayerArguments args);

    Platform::Ref<Platform::Animator> animator;

private:
    bool _closing { false };
};

}
