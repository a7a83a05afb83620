#include "app/StartScene.h"

#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "shell/LayerTemplates.h"

namespace ZELK {

Platform::ViewObject* StartScene::Load(Platform::Scene& scene)
{
    const Platform::ViewObject* prototype = LayerTemplates::Cache().Load(path);
    if (!prototype)
        return nullptr;
    Platform::ViewObject* start = scene.Instantiate(*prototype);
    start->SetActive(true);
    // The handlers live beside the stack for the whole run; the authentication
    // handler's creation makes the stack's single instance be looked up again.
    FirebaseAuthHandler::Instance();
    FirebaseDatabaseHandler::Instance();
    return start;
}

}
