/*
 * Turns a button click into navigation, either by pushing the stored path itself or by leaving the
 * move to the enclosing screen.
 */
#include "screens/common/LayerLink.h"

#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"
#include "screens/common/INavOptionScreen.h"
#include "shell/LayerManager.h"

namespace ZELK {

void LayerLink::PushLayer()
{
    if (auto* manager = LayerManager::Instance())
        manager->PushLayer(layer);
}

void LayerLink::OnClickNavOption()
{
    // Looked up through the parents on each click, so the control needs no reference to its
    // screen.
    auto* screen = GetViewObject() ? Owner().GetComponentInParent<INavOptionScreen>() : nullptr;
    if (screen)
        screen->OnClickNavOption(layer);
    else
        Platform::Log::Error("The option for " + layer + " belongs to no screen with options of its own.");
}
void LayerLink::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Field("layer", layer);
    settings.Method("PushLayer", [this] { PushLayer(); });
    settings.Method("OnClickNavOption", [this] { OnClickNavOption(); });
}

}
