#include "screens/common/LayerLink.h"

#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"
#include "screens/common/INavOptionScreen.h"
#include "shell/LayerManager.h"

namespace ZELK {

bool LayerLink::InvokeMethod(std::string_view method)
{
    if (method == "PushLayer") {
        if (auto* manager = LayerManager::Instance())
            manager->PushLayer(layer);
        return true;
    }
    if (method == "OnClickNavOption") {
        auto* screen = GetViewObject() ? Owner().GetComponentInParent<INavOptionScreen>() : nullptr;
        if (screen)
            screen->OnClickNavOption(layer);
        else
            Platform::Log::Error("The option for " + layer + " belongs to no screen with options of its own.");
        return true;
    }
    return BaseBehaviour::InvokeMethod(method);
}

void LayerLink::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Field("layer", layer);
}

}
