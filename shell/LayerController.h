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
    // Whether this layer is the top of the stack (also when there is no stack).
    bool IsTopLayer() const;
    // Replaces this layer with `path` as soon as it is the top of the stack: an
    // overlay pushed above it meanwhile (the exit prompt, a message) is never
    // replaced in its place. Nothing happens once the layer has been hidden.
    void ReplaceWhenOnTop(std::string path, LayerArguments args = {});

    // Each push of a (pooled) layer onto the stack is a new use of it. Work that
    // ends later, such as a save, closes the layer only while it is still the use
    // that started the work: never a screen the user has left, nor a later use of
    // the same instance.
    std::uint64_t StackUse() const { return _stackUse; }
    bool IsOnStackFor(std::uint64_t use) const { return _stackEntries > 0 && _stackUse == use; }
    // Pops this layer with `args` while it is still on the stack for `use`: at once
    // when it is on top, else when the overlays above it have closed.
    void CloseUse(std::uint64_t use, LayerArguments args = {});

protected:
    void OnDestroyed() override;

private:
    Platform::Routine ReplaceWhenOnTopRoutine(std::string path, LayerArguments args);
    Platform::Routine CloseUseRoutine(std::uint64_t use, LayerArguments args);

    friend class LayerManager;
    friend class AppLayerManager;

    // How often this controller is on a stack (a pooled instance handed out while
    // every instance is in use is on it twice), and whose stack that is.
    int _stackEntries { 0 };
    std::uint64_t _stackUse { 0 };
    // The path the layer was last pushed as.
    std::string _layerPath;
    Platform::Ref<Platform::Component> _stackOwner;
    // Bumped whenever the stack shows the layer; a deferred hide scheduled under an
    // older value no longer applies.
    std::uint64_t _showGeneration { 0 };
};

}
