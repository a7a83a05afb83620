#pragma once
// Ready-made copies of layer templates, so that pushing a screen does not build
// it. Layers are grouped into named sets that the application loads when it
// enters a phase and destroys when it leaves it ("Splash", "Persistent", "Main").
//
// Loading and destroying are routines on the pool's own object that spread the
// work over frames: each instance is made and stays shown for two frames (so its
// creation and first-frame hooks run) before it is hidden, and instances are
// destroyed one per frame. While loading, and while free, instances wait under the
// container, which is invisible and lets touches through. An instance is free
// while hidden and in use while shown; the layer stack frees it by hiding it.
//
// A set that is loading or loaded is not loaded again (logged, no callback).
// Failures are logged and never raised. Main thread only.
#include "backend/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "shell/LayerController.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Platform {
class ViewObject;
}

namespace ZELK {

class LayerPoolManager final : public Singleton<LayerPoolManager> {
    PLATFORM_COMPONENT(LayerPoolManager)

public:
    struct LayerSet {
        struct Info {
            // The layer path, as PushLayer takes it.
            std::string name;
            // The most instances of the layer in use at once; at least 1.
            int count { 1 };
        };
        std::string name;
        std::vector<Info> layers;
    };

    // Configured in the layout:
    //   "layerSets": [ { "name": "Splash", "layers": [ { "name": "Layers/SplashPanel", "count": 1 } ] } ]
    std::vector<LayerSet> layerSets;
    // Where free instances wait; made (invisible, named "~LayerPoolManager") when a
    // set first loads and none is configured.
    Platform::Ref<Platform::ViewObject> container;

    LayerPoolManager() = default;

    void LoadSet(const std::string& name, std::function<void()> onComplete = {});
    void DestroySet(const std::string& name, std::function<void()> onComplete = {});
    // The cached template's controller, loaded on first use; nullptr when there is none.
    LayerController* GetTemplate(const std::string& path);
    // A live instance, shown: the first free one of a loaded layer, the first one
    // when every instance is in use, or a fresh copy (logged) for a layer outside
    // every loaded set.
    LayerController* Spawn(const std::string& name);

    bool IsLoaded(const std::string& name) const;
    bool IsLoading(const std::string& name) const;
    // The pooled instances of a layer path (empty when its set is not loaded).
    std::vector<LayerController*> Instances(const std::string& path) const;

    void Describe(Platform::SettingVisitor& settings) override;

private:
    LayerController* LoadLayerFromResources(const std::string& path);
    const LayerSet* FindSet(const std::string& name) const;
    Platform::ViewObject* Container();
    Platform::Routine LoadRoutine(std::string name, std::function<void()> onComplete);
    Platform::Routine DestroyRoutine(std::string name, std::function<void()> onComplete);

    std::map<std::string, Platform::Ref<LayerController>, std::less<>> templateDict;
    std::map<std::string, std::vector<Platform::Ref<LayerController>>, std::less<>> layerDict;
    std::vector<std::string> loadedSets;
    std::vector<std::string> loadingSets;
};

}
