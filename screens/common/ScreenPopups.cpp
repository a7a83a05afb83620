/*
 * Builds popup contents and pushes them as a layer, handing the content over under the "Content"
 * key.
 */
#include "screens/common/ScreenPopups.h"

#include "shell/AppLayerManager.h"
#include "shell/LayerManager.h"

namespace ZELK {

PopupContent ScreenPopups::Message(std::string title, std::string description)
{
    return PopupContent(std::move(title), std::move(description), std::nullopt, false, "", Platform::ContentType::Standard, "OK", {}, "", {});
}

void ScreenPopups::Show(PopupContent content)
{
    // Without a layer manager the popup is dropped silently, so callers cannot rely on it being
    // seen.
    if (auto* manager = LayerManager::Instance())
        manager->PushLayer(AppLayerManager::popupPath, { "Content", std::move(content) });
}

void ScreenPopups::ShowMessage(std::string title, std::string description) { Show(Message(std::move(title), std::move(description))); }

}
