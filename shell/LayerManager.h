#pragma once
// The layer stack: every screen and overlay of the console is a layer on it, and
// the top is the layer the user sees and touches.
//
// Screens move forward with PushLayer, go back with PopLayer and switch sideways
// with ReplaceLayer; Reset ends every layer and starts a new first one. Each
// operation builds one LayerParameter from its flat key/value list and hands that
// same bag to every callback it makes. Operations complete within the call, and
// callbacks may re-enter the stack: a nested operation runs completely inside the
// callback that started it.
//
// This base class instantiates a fresh copy of the template for every push and
// never hides or destroys a popped layer; AppLayerManager overrides the four
// operations with pooling, fades and roots. Main thread only.
#include "backend/Singleton.h"
#include "platform/scene/Object.h"
#include "shell/LayerArgument.h"
#include "shell/LayerController.h"
#include "shell/LayerParameter.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class ViewObject;
}

namespace ZELK {

class LayerManager : public Singleton<LayerManager> {
    PLATFORM_COMPONENT(LayerManager)

public:
    LayerManager() = default;

    virtual void PushLayer(const std::string& path, const LayerArguments& args = {});
    virtual LayerController* ReplaceLayer(const std::string& path, const LayerArguments& args = {});
    virtual LayerController* PopLayer(const LayerArguments& args = {});
    virtual void Reset(const std::string& initialLayer, const LayerArguments& args = {});
    // Pushes `path`, unless a layer of that path is already on the stack: then the
    // layers above it end and it is the top again (resumed with `args`), so that
    // going back from it still leads where the user came from.
    void PushOrReturn(const std::string& path, const LayerArguments& args = {});

    // The template's controller stored under `path`, loaded into layerMap; nullptr
    // (with an error line) when there is none.
    LayerController* LoadLayerFromResources(const std::string& path);
    // The top of the stack, or nullptr when it is empty.
    LayerController* GetCurrentLayer() const;
    // The topmost layer that is not an overlay, or nullptr.
    LayerController* GetCurrentScreen() const;
    std::size_t LayerCount() const { return currentLayers.size(); }
    // The live layers, bottom first.
    std::vector<LayerController*> Layers() const;
    // The topmost layer on the stack that was pushed as `path`, or nullptr.
    LayerController* FindLayer(std::string_view path) const;

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;

    // Builds the bag for one operation. A list that cannot make one (odd length, a
    // repeated key) is logged as an exception and gives nothing: the operation stops.
    static std::optional<LayerParameter> BuildParameter(const LayerArguments& args);

    void PushEntry(LayerController& layer);
    // Remembers which path the layer was pushed as.
    static void NameEntry(LayerController& layer, const std::string& path) { layer._layerPath = path; }
    // Takes the top entry off without any callback; nullptr when the stack is empty.
    LayerController* TakeTopEntry();
    // Pops a layer that the user is not meant to see leave (one between the top and
    // the layer PushOrReturn returns to).
    virtual LayerController* PopQuietly(const LayerArguments& args) { return PopLayer(args); }
    // Drops entries whose layer no longer exists.
    void PurgeDestroyed();
    // Whether the layer is on the stack with nothing but overlays above it.
    bool IsUncovered(const LayerController& layer) const;
    LayerController* FindTemplate(const std::string& path);

    // Paths whose templates are loaded when the manager is created.
    std::vector<std::string> layersToLoad;
    // Path → the controller of its loaded template; filled on demand.
    std::map<std::string, Platform::Ref<LayerController>, std::less<>> layerMap;
    // The live layers; the back is the current layer.
    std::vector<Platform::Ref<LayerController>> currentLayers;
    // Set while a replace or reset pops layers; the uncovered layer is not resumed.
    bool isReplacing { false };

private:
    friend class LayerController;
    // One of the layer's stack entries has been taken off.
    void ReleaseEntry(LayerController& layer);
    // A layer on the stack is being destroyed: it ends and leaves the stack.
    void ForgetDestroyed(LayerController& layer);
};

}
