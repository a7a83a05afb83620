/*
 * Starts the console by having the pool load the first layer set and pushing the first layer from
 * the completion callback, so the push comes after the load.
 */
#include "shell/AppLoader.h"

#include "platform/core/Application.h"

namespace ZELK {

void AppLoader::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("layerManager", layerManager);
    settings.Reference("poolManager", poolManager);
}

void AppLoader::OnCreated()
{
    auto* pool = LayerPoolManager::Instance();
    if (!pool)
        return;
    // Loading may finish after this object is destroyed; the callback then pushes nothing.
    Platform::Ref<AppLoader> self(this);
    pool->LoadSet(firstSet, [self] {
        if (!self)
            return;
        LayerManager* manager = self->layerManager ? self->layerManager.Get() : LayerManager::Instance();
        if (manager)
            manager->PushLayer(firstLayer, {});
    });
}

void AppLoader::OnFirstFrame() { Platform::Application::SetScreenSleepTimeout(Platform::SleepTimeout::NeverSleep); }

}
