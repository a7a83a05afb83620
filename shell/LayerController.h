#pragma once
// The base of every layer controller: the component on the root object of a
// screen or overlay template. The layer stack calls its four lifecycle hooks in
// the order start → (suspend → resume)* → end; a replace may suspend the layer
// beneath twice in a row, so a repeated suspend must be harmless.
//
// A layer whose object is destroyed while it is on the stack (its layer set was
// destroyed) gets OnLayerEnd, with an empty bag, when it is destroyed, and leaves
// the stack then: its subscriptions must not outlive it. A derived controller
// that overrides OnDestroyed calls this class's version.
#include "backend/BaseBehaviour.h"
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "shell/LayerArgument.h"
#include "shell/LayerParameter.h"

#include <cstdint>
#include <string>

namespace ZELK {

class LayerManager;

class LayerController : public BaseBehaviour {
public:
    LayerController() = default;

    // The layer has just become the top of the stack.
    virtual void OnLayerStart(const LayerParameter& args) { }
    // Another layer has just been pushed above it.
    virtual void OnLayerSuspend(const LayerParameter& args) { }
    // The layer above it has just been popped and it is the top again.
    virtual void OnLayerResume(const LayerParameter& args) { }
    // The layer is leaving the stack (popped, replaced or reset away).
    virtual void OnLayerEnd(const LayerParameter& args) { }

    // The single layer stack (in the application, the AppLayerManager).
    LayerManager* CurrentLayerManager() const;
    // Pops whatever layer is on top, normally this one.
    void GoBack();
    // Replaces this layer with `path` as soon as it is the top of the stack: an
    // overlay pushed above it meanwhile (the exit prompt, a message) is never
    // replaced in its place. Nothing happens once the layer has been hidden.
    void ReplaceWhenOnTop(std::string path, LayerArguments args = {});

protected:
    void OnDestroyed() override;

private:
    Platform::Routine ReplaceWhenOnTopRoutine(std::string path, LayerArguments args);

    friend class LayerManager;
    friend class AppLayerManager;

    // How often this controller is on a stack (a pooled instance handed out while
    // every instance is in use is on it twice), and whose stack that is.
    int _stackEntries { 0 };
    // The path the layer was last pushed as.
    std::string _layerPath;
    Platform::Ref<Platform::Component> _stackOwner;
    // Bumped whenever the stack shows the layer; a deferred hide scheduled under an
    // older value no longer applies.
    std::uint64_t _showGeneration { 0 };
};

}
