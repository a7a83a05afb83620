/*
 * Keeps ready-made layer instances, grouped in named sets, so that a layer can be shown without
 * instantiating it first. LoadRoutine creates the copies of a set over several frames, parks them
 * inactive under the container and enters them in layerDict. Spawn hands out a copy from there,
 * with an inactive object meaning that the copy is free. DestroyRoutine destroys the copies frame
 * by frame and removes their entries. The loadedSets and loadingSets lists record the progress of
 * each set and keep a set from being loaded twice.
 */
#include "shell/LayerPoolManager.h"

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/OpacityGroup.h"
#include "shell/LayerTemplates.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ZELK {

namespace {

// Checks the whole configuration before accepting it. Errors name the place by index, so a bad
// count in the first layer of the third set is reported at "2/layers/0/count".
bool ReadLayerSets(const Platform::Json& json, std::vector<LayerPoolManager::LayerSet>& sets, std::string& error)
{
    if (!json.is_array()) {
        error = "expected a list of { \"name\", \"layers\" } sets";
        return false;
    }
    // Sets are gathered in a local list, so a failure halfway through leaves the caller's sets
    // unchanged.
    std::vector<LayerPoolManager::LayerSet> read;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto& entry = json[i];
        std::string where = std::to_string(i);
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            error = where + ": expected { \"name\": text, \"layers\": [ … ] }";
            return false;
        }
        LayerPoolManager::LayerSet set;
        set.name = entry["name"].get<std::string>();
        // The list of layers is optional; a set without it is accepted and has no layers.
        if (auto layers = entry.find("layers"); layers != entry.end()) {
            if (!layers->is_array()) {
                error = where + "/layers: expected a list";
                return false;
            }
            for (std::size_t j = 0; j < layers->size(); ++j) {
                const auto& layer = (*layers)[j];
                std::string at = where + "/layers/" + std::to_string(j);
                if (!layer.is_object() || !layer.contains("name") || !layer["name"].is_string()) {
                    error = at + ": expected { \"name\": layer path, \"count\": number }";
                    return false;
                }
                LayerPoolManager::LayerSet::Info info;
                info.name = layer["name"].get<std::string>();
                // Without a count the default of Info stays in force.
                if (auto count = layer.find("count"); count != layer.end()) {
                    if (!count->is_number_integer() || count->get<long long>() < 1 || count->get<long long>() > 1000) {
                        error = at + "/count: expected a whole number from 1";
                        return false;
                    }
                    info.count = count->get<int>();
                }
                set.layers.push_back(std::move(info));
            }
        }
        read.push_back(std::move(set));
    }
    sets = std::move(read);
    return true;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

void Remove(std::vector<std::string>& names, const std::string& name) { std::erase(names, name); }

}

void LayerPoolManager::Describe(Platform::SettingVisitor& settings)
{
    Singleton::Describe(settings);
    settings.Custom("layerSets", layerSets, ReadLayerSets);
    settings.Reference("container", container);
}

bool LayerPoolManager::IsLoaded(const std::string& name) const { return Has(loadedSets, name); }

bool LayerPoolManager::IsLoading(const std::string& name) const { return Has(loadingSets, name); }

std::vector<LayerController*> LayerPoolManager::Instances(const std::string& path) const
{
    // Slots can be empty, either because the layer was destroyed or because loading stopped early,
    // so only live instances are returned.
    std::vector<LayerController*> instances;
    if (auto found = layerDict.find(path); found != layerDict.end())
        for (const auto& instance : found->second)
            if (instance)
                instances.push_back(instance.Get());
    return instances;
}

// The result points into layerSets and is valid only while that list stays unchanged, so the
// routines copy what they need before they wait. Where two sets share a name, the first one is
// found.
const LayerPoolManager::LayerSet* LayerPoolManager::FindSet(const std::string& name) const
{
    auto found = std::find_if(layerSets.begin(), layerSets.end(), [&](const LayerSet& set) { return set.name == name; });
    return found == layerSets.end() ? nullptr : &*found;
}

LayerController* LayerPoolManager::LoadLayerFromResources(const std::string& path)
{
    const Platform::ViewObject* prototype = LayerTemplates::Cache().Load(path);
    LayerController* controller = prototype ? prototype->GetComponent<LayerController>() : nullptr;
    if (!controller) {
        Platform::Log::Error("No LayerController found in " + path);
        return nullptr;
    }
    // Stored only on success, so a failed path is looked up again next time.
    templateDict[path] = controller;
    return controller;
}

LayerController* LayerPoolManager::GetTemplate(const std::string& path)
{
    // The reference is tested as well as the key, since a template can disappear while its entry
    // remains.
    if (auto found = templateDict.find(path); found != templateDict.end() && found->second)
        return found->second.Get();
    LayerController* controller = LoadLayerFromResources(path);
    if (!controller)
        Platform::Log::Error("No layer template found for " + path);
    return controller;
}

// Returns the parent for pooled instances and creates it on first use, or again if the earlier one
// was destroyed. Callers get nullptr only when there is no scene to create it in.
Platform::ViewObject* LayerPoolManager::Container()
{
    if (!container) {
        Platform::Scene* scene = GetScene() ? GetScene() : Platform::Scene::Current();
        if (!scene)
            return nullptr;
        auto* holder = scene->CreateObject("~LayerPoolManager");
        // Instances spend their first two frames and their free time here, unseen
        // and untouchable.
        auto* group = holder->AddComponent<Platform::OpacityGroup>();
        // The group passes its transparency and its blocked input on to everything parented under
        // the holder.
        group->alpha = 0;
        group->interactable = false;
        group->blocksRaycasts = false;
        container = holder;
    }
    return container.Get();
}

// Tries three sources in order: a free pooled instance, then the first live one even though it is
// in use, and last a new copy of the template.
LayerController* LayerPoolManager::Spawn(const std::string& name)
{
    auto found = layerDict.find(name);
    LayerController* first = nullptr;
    if (found != layerDict.end()) {
        for (const auto& instance : found->second) {
            if (!instance)
                continue;
            if (!first)
                first = instance.Get();
            // Activating the instance is what marks it as taken, so the next Spawn passes over it.
            if (!instance->Owner().ActiveSelf()) {
                instance->Owner().SetActive(true);
                return instance.Get();
            }
        }
    }
    // Every live instance is active at this point, so the caller shares one that may already be on
    // the stack; LayerController counts its stack entries for this case.
    if (first)
        return first;
    Platform::Log::Error("Layer " + name + " not yet loaded! Instantiating");
    LayerController* layerTemplate = GetTemplate(name);
    Platform::Scene* scene = GetScene() ? GetScene() : Platform::Scene::Current();
    if (!layerTemplate || !scene)
        return nullptr;
    // This copy is not entered in layerDict, so Instances does not list it and destroying a set
    // does not touch it.
    Platform::ViewObject* copy = scene->Instantiate(layerTemplate->Owner());
    copy->SetActive(true);
    return copy->GetComponent<LayerController>();
}

void LayerPoolManager::LoadSet(const std::string& name, std::function<void()> onComplete)
{
    StartRoutine(LoadRoutine(name, std::move(onComplete)));
}

void LayerPoolManager::DestroySet(const std::string& name, std::function<void()> onComplete)
{
    StartRoutine(DestroyRoutine(name, std::move(onComplete)));
}

// The name and callback are taken by value because the routine goes on running after LoadSet has
// returned.
Platform::Routine LayerPoolManager::LoadRoutine(std::string name, std::function<void()> onComplete)
{
    if (Has(loadedSets, name)) {
        Platform::Log::Info("Set " + name + " already loaded.");
        co_return;
    }
    if (Has(loadingSets, name)) {
        Platform::Log::Info("Set " + name + " already loading.");
        co_return;
    }
    Platform::Log::Info("Loading set " + name);
    const LayerSet* set = FindSet(name);
    if (!set) {
        Platform::Log::Error("Layer set " + name + " not found");
        SafeInvoke(onComplete);
        co_return;
    }
    // The set is copied: the configuration may change while the routine waits.
    std::vector<LayerSet::Info> layers = set->layers;
    // Recorded before the first wait, so that a second request for the set made during loading
    // stops at the check above.
    loadingSets.push_back(name);
    Container();
    for (const auto& info : layers) {
        // A template that is still alive is reused; otherwise it is loaded and cached now.
        auto cached = templateDict.find(info.name);
        Platform::Ref<LayerController> layerTemplate = cached != templateDict.end() && cached->second
            ? cached->second.Get()
            : LoadLayerFromResources(info.name);
        if (!layerTemplate) {
            Platform::Log::Error("Layer " + info.name + " not found!");
            // A missing layer is skipped, and the rest of the set still loads.
            continue;
        }
        // At least one slot is made whatever the count says. A count of 3 gives three slots and,
        // at two frames each, six frame waits for this layer.
        std::vector<Platform::Ref<LayerController>> instances(static_cast<std::size_t>(std::max(info.count, 1)));
        for (auto& slot : instances) {
            // The template goes away only when a test empties the template cache.
            if (!layerTemplate || !GetScene())
                break;
            Platform::ViewObject* copy = GetScene()->Instantiate(layerTemplate->Owner(), Container());
            // The copy is active during the two frames of waiting and is switched off afterwards,
            // which makes it free for Spawn.
            copy->SetActive(true);
            slot = copy->GetComponent<LayerController>();
            co_await Platform::NextFrame {};
            co_await Platform::NextFrame {};
            // The instance may have been destroyed during the wait, so the reference is tested
            // again.
            if (slot)
                slot->Owner().SetActive(false);
        }
        // The instances are published only once all copies of this layer have been made; until
        // then Spawn does not see the new ones.
        layerDict[info.name] = std::move(instances);
    }
    // Both lists are updated before the callback, so code run from it finds the set loaded and no
    // longer loading.
    loadedSets.push_back(name);
    Remove(loadingSets, name);
    SafeInvoke(onComplete);
    Platform::Log::Info("Set " + name + " loaded");
}

// Spreads the destruction over frames, one slot at a time. An instance that is still on the layer
// stack gets its OnLayerEnd through LayerController::OnDestroyed.
Platform::Routine LayerPoolManager::DestroyRoutine(std::string name, std::function<void()> onComplete)
{
    Platform::Log::Info("Destroying set " + name);
    const LayerSet* set = FindSet(name);
    if (!set) {
        Platform::Log::Info("Layer set " + name + " not found");
        SafeInvoke(onComplete);
        co_return;
    }
    // Copied for the same reason as in LoadRoutine: the set found may not outlast the waits below.
    std::vector<LayerSet::Info> layers = set->layers;
    for (const auto& info : layers) {
        auto found = layerDict.find(info.name);
        if (found == layerDict.end())
            continue;
        // The loop runs over a copy because layerDict can change while the routine waits between
        // frames.
        std::vector<Platform::Ref<LayerController>> instances = found->second;
        for (auto& instance : instances) {
            if (instance)
                Platform::ViewObject::Destroy(&instance->Owner());
            co_await Platform::NextFrame {};
        }
        // Erased by key, since the iterator found before the waits may no longer be valid.
        layerDict.erase(info.name);
    }
    // The set counts as loaded until all its layers have been handled, and the callback runs only
    // after that.
    Remove(loadedSets, name);
    SafeInvoke(onComplete);
    Platform::Log::Info("Set " + name + " destroyed");
}

}
