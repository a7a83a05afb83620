/*
 * Adds visibility and animation to the layer stack, while the base class keeps the entries. A push
 * checks the template and the arguments, takes an instance from the pool, enters it on the stack,
 * suspends the old top, arranges the hiding and starts the new layer last. A pop lets the base
 * class run the hooks and then deals with what is seen. Each showing raises the layer's generation
 * number and a hide carries the number it was made under, so it lapses once the layer is shown
 * again. Operations that run inside one another share isReplacing.
 */
#include "shell/AppLayerManager.h"

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"
#include "shell/FadeLayerController.h"
#include "shell/IOverlayLayer.h"
#include "shell/ISingleInstanceLayer.h"
#include "shell/PopupContent.h"
#include "shell/TweenHelper.h"

#include <typeinfo>

namespace ZELK {

namespace {

bool IsOverlay(const LayerController* layer) { return dynamic_cast<const IOverlayLayer*>(layer) != nullptr; }

// Pushing a single-instance layer over a layer of exactly its class does nothing.
bool RefusedAsSingleInstance(const LayerController* layerTemplate, const LayerController* current)
{
    // typeid compares the dynamic classes, so a layer of a derived class still counts as different
    // and is pushed.
    return current && layerTemplate && dynamic_cast<const ISingleInstanceLayer*>(layerTemplate)
        && typeid(*layerTemplate) == typeid(*current);
}

}

void AppLayerManager::Describe(Platform::SettingVisitor& settings)
{
    LayerManager::Describe(settings);
    settings.Field("startIndex", startIndex);
    settings.Field("pushOnCreate", pushOnCreate);
    settings.Reference("contentTransform", contentTransform);
    settings.Reference("overlayTransform", overlayTransform);
    settings.Reference("navbar", navbar);
    settings.Field("animationTime", animationTime);
}

void AppLayerManager::OnCreated()
{
    // The base class's preloading of layersToLoad does not run here.
    poolManager = GetComponent<LayerPoolManager>();
    Platform::Application::SetTargetFrameRate(120);
    for (auto* root : { contentTransform.Get(), overlayTransform.Get() })
        if (root)
            for (const auto& child : root->Children())
                Platform::ViewObject::Destroy(child.get());
    if (overlayTransform)
        overlayTransform->SetActive(false);
    if (pushOnCreate && !layersToLoad.empty()) {
        if (startIndex >= 0 && static_cast<std::size_t>(startIndex) < layersToLoad.size())
            PushLayer(layersToLoad[static_cast<std::size_t>(startIndex)], {});
        else
            Platform::Log::Error("startIndex " + std::to_string(startIndex) + " is outside layersToLoad; nothing is pushed.");
    }
}

void AppLayerManager::OnUpdate()
{
    if (!Platform::Application::BackKeyDown())
        return;
    // With one layer up, the prompt makes it two, so the next press closes the prompt instead of
    // opening another.
    if (LayerCount() < 2)
        ShowExitPrompt();
    else
        PopLayer({});
}

void AppLayerManager::ShowExitPrompt()
{
    PopupContent content(
        "EXIT APPLICATION", "Do you want to exit Quorvane?", std::nullopt, false, "",
        Platform::ContentType::Standard, "CONFIRM", [](PopupOverlayController&) { Platform::Application::Quit(); },
        "CANCEL", nullptr);
    PushLayer(popupPath, { "Content", std::move(content) });
}

LayerPoolManager* AppLayerManager::Pool()
{
    // OnCreated finds a pool only on this object; otherwise the single instance is looked up here
    // on first need, and again if the pool has since been destroyed.
    if (!poolManager)
        poolManager = LayerPoolManager::Instance();
    return poolManager.Get();
}

void AppLayerManager::Show(LayerController& layer)
{
    ++layer._showGeneration;
    layer.Owner().SetActive(true);
}

void AppLayerManager::HideIfStillCovered(const Platform::Ref<LayerController>& layer, std::uint64_t generation)
{
    // A hide lapses when the layer has been destroyed, has been shown again since, or can be seen
    // on the stack. The last case matters for a pooled instance that is on the stack twice:
    // popping one entry must not hide it while the other is in view.
    if (!layer || layer->_showGeneration != generation || IsUncovered(*layer))
        return;
    layer->Owner().SetActive(false);
}

std::function<void()> AppLayerManager::DeferredHide(LayerController& layer)
{
    // The callback may run after either object is gone, so it holds references it can test rather
    // than plain pointers.
    Platform::Ref<AppLayerManager> self(this);
    Platform::Ref<LayerController> target(&layer);
    std::uint64_t generation = layer._showGeneration;
    return [self, target, generation] {
        if (self)
            self->HideIfStillCovered(target, generation);
    };
}

bool AppLayerManager::CancelFlag(const LayerArguments& args)
{
    // Steps over key and value pairs; a key without a value at the end is not read. The value
    // counts only if it is held as a bool, so the number 1 does not set the flag.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2)
        if (args[i].Text() == cancelAnimationKey)
            if (const bool* flag = std::any_cast<bool>(&args[i + 1].Value()))
                return *flag;
    return false;
}

void AppLayerManager::PushLayer(const std::string& path, const LayerArguments& args)
{
    PurgeDestroyed();
    LayerPoolManager* pool = Pool();
    if (!pool)
        return;
    LayerController* current = GetCurrentLayer();
    LayerController* layerTemplate = pool->GetTemplate(path);
    if (RefusedAsSingleInstance(layerTemplate, current))
        return;
    // The bag is built before the pool hands out an instance, so that a bad list
    // leaves no instance in use.
    auto parameter = BuildParameter(args);
    if (!parameter)
        return;
    LayerController* layer = pool->Spawn(path);
    if (!layer)
        return;

    NameEntry(*layer, path);
    PushEntry(*layer);
    Show(*layer);
    if (current)
        current->OnLayerSuspend(*parameter);

    Platform::ViewObject* root = nullptr;
    if (IsOverlay(layer)) {
        if (overlayTransform) {
            overlayTransform->SetActive(true);
            root = overlayTransform.Get();
        }
    } else {
        root = contentTransform.Get();
        if (auto* fading = dynamic_cast<FadeLayerController*>(layer)) {
            std::function<void()> hidePrevious;
            // The number is taken now: if the covered layer is at 3 and a pop shows it again
            // before the fade ends, it moves to 4 and this hide does nothing.
            if (current)
                hidePrevious = DeferredHide(*current);
            TweenHelper::FadeInCanvasGroup(fading->canvasGroup(), animationTime, hidePrevious, TweenHelper::Fade::FromBeginning);
        } else if (current) {
            // Relies on PushEntry having run: the new screen is already above the current layer,
            // which therefore no longer counts as uncovered.
            HideIfStillCovered(current, current->_showGeneration);
        }
    }
    if (root && layer->Owner().Parent() != root)
        layer->Owner().SetParent(root);
    // A pooled instance may already lie under its root; it still has to be drawn
    // above the layers it covers.
    layer->Owner().SetAsLastSibling();
    layer->OnLayerStart(*parameter);
}

LayerController* AppLayerManager::PopLayer(const LayerArguments& args)
{
    // The base class runs OnLayerEnd and, outside a replace, OnLayerResume before anything is
    // hidden, so both hooks find the popped layer still as it was shown.
    Platform::Ref<LayerController> popped = LayerManager::PopLayer(args);
    if (!popped)
        return nullptr;
    bool cancelAnimation = !args.empty() && CancelFlag(args);

    if (auto* fading = dynamic_cast<FadeLayerController*>(popped.Get())) {
        // During a replace the old screen is not faded, because the new one fades in above it; it
        // is hidden after animationTime, or at once when the cancel flag is set.
        if (!isReplacing)
            TweenHelper::FadeOutCanvasGroup(fading->canvasGroup(), animationTime, DeferredHide(*fading), TweenHelper::Fade::FromBeginning);
        else if (cancelAnimation)
            HideIfStillCovered(popped, popped->_showGeneration);
        else
            TweenHelper::DelayedInvoke(DeferredHide(*fading), animationTime);
    } else {
        HideIfStillCovered(popped, popped->_showGeneration);
    }

    LayerController* top = GetCurrentLayer();
    if (!top)
        return popped.Get();
    if (!IsOverlay(top) && overlayTransform)
        overlayTransform->SetActive(false);
    // Comes after the hiding above, so that if the uncovered entry is the same pooled instance as
    // the popped one, its pending hide lapses and it stays active.
    Show(*top);
    return popped.Get();
}

LayerController* AppLayerManager::PopQuietly(const LayerArguments& args)
{
    // The flag is added to a copy, so the caller's list is unchanged. It has an effect only for
    // fading layers popped while isReplacing is set.
    LayerArguments quiet = args;
    quiet.emplace_back(cancelAnimationKey);
    quiet.emplace_back(true);
    return PopLayer(quiet);
}

LayerController* AppLayerManager::ReplaceLayer(const std::string& path, const LayerArguments& args)
{
    PurgeDestroyed();
    LayerController* current = GetCurrentLayer();
    LayerController* layerTemplate = FindTemplate(path);
    if (!layerTemplate) {
        Platform::Log::Error("Layer " + path + " not found!");
        return nullptr;
    }
    // Checked before the base class pops anything, so that a refused or unknown layer leaves the
    // stack as it is.
    if (RefusedAsSingleInstance(layerTemplate, current))
        return nullptr;
    return LayerManager::ReplaceLayer(path, args);
}

void AppLayerManager::Reset(const std::string& initialLayer, const LayerArguments& args)
{
    LayerArguments resetArgs = args;
    resetArgs.emplace_back(cancelAnimationKey);
    resetArgs.emplace_back(true);
    // A bad list would make each pop below fail, so it is turned away while the stack is still
    // whole.
    if (!BuildParameter(resetArgs))
        return;
    PurgeDestroyed();
    if (currentLayers.empty()) {
        PushLayer(initialLayer, args);
        return;
    }
    if (currentLayers.size() == 1) {
        ReplaceLayer(initialLayer, args);
        return;
    }
    isReplacing = true;
    // The top layer is set aside so that it can leave last, with the usual replace. From A, B, C,
    // first B and A end without being resumed, then C is put back and replaced. If C had one
    // entry, putting it back counts as a new use, so a CloseUse begun earlier no longer closes it.
    LayerController* kept = TakeTopEntry();
    while (!currentLayers.empty())
        if (!PopLayer(resetArgs))
            break;
    // The last element is the flag's value, added above. Clearing it lets the kept layer stay
    // visible under the new one's fade.
    resetArgs.back() = LayerArgument(false);
    if (kept)
        PushEntry(*kept);
    isReplacing = false;
    ReplaceLayer(initialLayer, resetArgs);
}

void AppLayerManager::ClearLayers()
{
    // A failed pop returns null without removing an entry, so the loop must stop there or it would
    // not end.
    while (LayerCount() > 0)
        if (!PopLayer({}))
            break;
}

}
