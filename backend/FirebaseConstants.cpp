/*
 * Keeps only a weak pointer to the named app: a live instance is returned as is, otherwise one is
 * created from the default app's options, or from the configured options when there is no default
 * app.
 */
#include "backend/FirebaseConstants.h"

#include "platform/backend/BackendApp.h"

namespace ZELK {

std::weak_ptr<Platform::BackendApp> FirebaseConstants::_app;

std::shared_ptr<Platform::BackendApp> FirebaseConstants::app()
{
    if (auto existing = _app.lock())
        return existing;
    auto defaultApp = Platform::BackendApp::DefaultInstance();
    auto options = defaultApp ? defaultApp->Options() : Platform::BackendApp::ConfiguredOptions();
    auto created = Platform::BackendApp::Create(std::move(options), AppName);
    _app = created;
    return created;
}

}
