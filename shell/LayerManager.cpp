/*
 * Keeps the layers in a list of references with the top at the back, and drives their lifecycle
 * hooks from it. Push, pop, replace and reset build the argument bag before they move an entry, so
 * a bad list changes nothing. References to destroyed layers read as null and are skipped or
 * purged. While isReplacing is set, a pop does not resume the layer it uncovers. The compound
 * operations go through PushLayer and PopLayer, so a derived manager's versions run inside them.
 */
#include "shell/LayerManager.h"

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "shell/IOverlayLayer.h"
#include "shell/LayerTemplates.h"

#include <algorithm>
#include <exception>

namespace ZELK {

void LayerManager::Describe(Platform::SettingVisitor& settings)
{
    Singleton::Describe(settings);
    settings.Field("layersToLoad", layersToLoad);
}

void LayerManager::OnCreated()
{
    for (const auto& path : layersToLoad)
        LoadLayerFromResources(path);
}

std::optional<LayerParameter> LayerManager::BuildParameter(const LayerArguments& args)
{
    // A list that makes no valid bag throws; callers get an empty result instead and give up.
    try {
        return LayerParameter(args);
    } catch (const std::exception& error) {
        Platform::Log::Exception(error);
        return std::nullopt;
    }
}

LayerController* LayerManager::LoadLayerFromResources(const std::string& path)
{
    const Platform::ViewObject* prototype = LayerTemplates::Cache().Load(path);
    if (!prototype) {
        Platform::Log::Error("No object found in " + path + "!");
        return nullptr;
    }
    auto* controller = prototype->GetComponent<LayerController>();
    if (!controller) {
        Platform::Log::Error("No LayerController found in " + prototype->Name());
        return nullptr;
    }
    // The map holds the controller of the template itself, which is copied for use and never put
    // on the stack.
    layerMap[path] = controller;
    return controller;
}

LayerController* LayerManager::FindTemplate(const std::string& path)
{
    // A null entry means the template has been destroyed since it was loaded; it is then loaded
    // afresh.
    if (auto found = layerMap.find(path); found != layerMap.end() && found->second)
        return found->second.Get();
    return LoadLayerFromResources(path);
}

LayerController* LayerManager::GetCurrentLayer() const
{
    for (auto entry = currentLayers.rbegin(); entry != currentLayers.rend(); ++entry)
        if (*entry)
            return entry->Get();
    return nullptr;
}

LayerController* LayerManager::GetCurrentScreen() const
{
    for (auto entry = currentLayers.rbegin(); entry != currentLayers.rend(); ++entry)
        if (*entry && !dynamic_cast<const IOverlayLayer*>(entry->Get()))
            return entry->Get();
    return nullptr;
}

std::vector<LayerController*> LayerManager::Layers() const
{
    std::vector<LayerController*> layers;
    for (const auto& entry : currentLayers)
        if (entry)
            layers.push_back(entry.Get());
    return layers;
}

LayerController* LayerManager::FindLayer(std::string_view path) const
{
    for (auto entry = currentLayers.rbegin(); entry != currentLayers.rend(); ++entry)
        if (*entry && (*entry)->_layerPath == path)
            return entry->Get();
    return nullptr;
}

void LayerManager::PushEntry(LayerController& layer)
{
    currentLayers.emplace_back(&layer);
    // Only the first entry starts a new use: from 0 entries and use 4, one push gives 1 and 5, a
    // second push of the same instance gives 2 and still 5.
    if (layer._stackEntries++ == 0)
        ++layer._stackUse;
    layer._stackOwner = this;
}

LayerController* LayerManager::TakeTopEntry()
{
    PurgeDestroyed();
    if (currentLayers.empty())
        return nullptr;
    // The purge above guarantees that the last entry is alive, so it can be dereferenced.
    LayerController* top = currentLayers.back().Get();
    currentLayers.pop_back();
    ReleaseEntry(*top);
    return top;
}

void LayerManager::ReleaseEntry(LayerController& layer)
{
    // A layer pushed more than once belongs to the stack until its last entry is gone.
    if (--layer._stackEntries <= 0) {
        layer._stackEntries = 0;
        layer._stackOwner = nullptr;
    }
}

void LayerManager::PurgeDestroyed()
{
    std::erase_if(currentLayers, [](const Platform::Ref<LayerController>& entry) { return !entry; });
}

bool LayerManager::IsUncovered(const LayerController& layer) const
{
    // Walks down from the top until a screen blocks the view. With screen A, screen B and overlay
    // C, both C and B are uncovered and A is not; a layer that is not on the stack is not
    // uncovered either.
    for (auto entry = currentLayers.rbegin(); entry != currentLayers.rend(); ++entry) {
        if (entry->Get() == &layer)
            return true;
        if (*entry && !dynamic_cast<const IOverlayLayer*>(entry->Get()))
            return false;
    }
    return false;
}

void LayerManager::ForgetDestroyed(LayerController& layer)
{
    bool wasOnStack = false;
    // Removes every entry of the layer before its OnLayerEnd runs, so that the hook finds a stack
    // without it.
    std::erase_if(currentLayers, [&](const Platform::Ref<LayerController>& entry) {
        bool match = entry.Get() == &layer;
        wasOnStack = wasOnStack || match;
        return match || !entry;
    });
    layer._stackEntries = 0;
    layer._stackOwner = nullptr;
    if (!wasOnStack)
        return;
    // The layer is being destroyed at this point, so an exception from its hook is logged here and
    // does not interrupt that.
    try {
        layer.OnLayerEnd(LayerParameter());
    } catch (const std::exception& error) {
        Platform::Log::Exception(error);
    }
}

void LayerManager::PushLayer(const std::string& path, const LayerArguments& args)
{
    PurgeDestroyed();
    LayerController* layerTemplate = FindTemplate(path);
    if (!layerTemplate) {
        Platform::Log::Error("Layer " + path + " not found!");
        return;
    }
    // The bag is built before anything changes, so that a bad list leaves no copy behind.
    auto parameter = BuildParameter(args);
    if (!parameter)
        return;
    Platform::Scene* scene = GetScene() ? GetScene() : Platform::Scene::Current();
    if (!scene)
        return;
    Platform::ViewObject* instance = scene->Instantiate(layerTemplate->Owner());
    instance->SetActive(true);
    auto* layer = instance->GetComponent<LayerController>();
    LayerController* current = GetCurrentLayer();
    NameEntry(*layer, path);
    PushEntry(*layer);
    // The new entry is already on the stack, so GetCurrentLayer returns the new layer in both
    // hooks. The old layer is suspended before the new one starts.
    if (current)
        current->OnLayerSuspend(*parameter);
    layer->OnLayerStart(*parameter);
}

LayerController* LayerManager::PopLayer(const LayerArguments& args)
{
    PurgeDestroyed();
    if (currentLayers.empty()) {
        Platform::Log::Error("Layer list is empty!");
        return nullptr;
    }
    auto parameter = BuildParameter(args);
    if (!parameter)
        return nullptr;
    // Held as a reference because OnLayerEnd may destroy the layer; the result is then null.
    Platform::Ref<LayerController> popped = currentLayers.back();
    popped->OnLayerEnd(*parameter);
    // The callback may have moved the stack; take off this layer's topmost entry.
    auto entry = std::find(currentLayers.rbegin(), currentLayers.rend(), popped);
    if (entry != currentLayers.rend()) {
        // A reverse iterator's base lies one element after the one it denotes, so it is advanced
        // first: for the last of three entries this yields index 2.
        currentLayers.erase(std::next(entry).base());
        ReleaseEntry(*popped);
    }
    if (!isReplacing)
        if (LayerController* uncovered = GetCurrentLayer())
            uncovered->OnLayerResume(*parameter);
    return popped.Get();
}

LayerController* LayerManager::ReplaceLayer(const std::string& path, const LayerArguments& args)
{
    // The bag is built only as a check and thrown away; the pop and the push each build their own.
    if (!BuildParameter(args))
        return nullptr;
    isReplacing = true;
    // On an empty stack this logs an error and gives null, and the new layer is pushed all the
    // same. The flag is cleared before the push so that the new layer's hooks can pop normally.
    LayerController* popped = PopLayer(args);
    isReplacing = false;
    PushLayer(path, args);
    return popped;
}

void LayerManager::PushOrReturn(const std::string& path, const LayerArguments& args)
{
    PurgeDestroyed();
    // Held as a reference because a hook run by the pops below may destroy the target, which ends
    // the loop.
    Platform::Ref<LayerController> target = FindLayer(path);
    if (!target) {
        PushLayer(path, args);
        return;
    }
    // When the target is already on top nothing happens, and the arguments reach no hook.
    if (GetCurrentLayer() == target.Get() || !BuildParameter(args))
        return;
    // The layers between end without being resumed on the way; the top one ends
    // last, with its usual exit, and uncovers the target.
    LayerController* top = TakeTopEntry();
    isReplacing = true;
    // From A, B, C, D back to A: D is set aside, C and B end quietly, then D is put back and
    // popped in the ordinary way, which resumes A once.
    while (target && GetCurrentLayer() && GetCurrentLayer() != target.Get())
        if (!PopQuietly(args))
            break;
    isReplacing = false;
    PushEntry(*top);
    PopLayer(args);
}

void LayerManager::Reset(const std::string& initialLayer, const LayerArguments& args)
{
    if (!BuildParameter(args))
        return;
    isReplacing = true;
    PurgeDestroyed();
    // With isReplacing set, each layer ends without the one beneath being resumed. Testing for
    // null keeps a failed pop from repeating forever.
    while (!currentLayers.empty())
        if (!PopLayer(args))
            break;
    isReplacing = false;
    PushLayer(initialLayer, args);
}

}
