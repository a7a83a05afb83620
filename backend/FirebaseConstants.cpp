#include "backend/FirebaseConstants.h"

#include "platform/backend/BackendApp.h"

namespace ZELK {

std::shared_ptr<Platform::BackendApp> FirebaseConstants::_app;

std::shared_ptr<Platform::BackendApp> FirebaseConstants::app()
{
    if (_app)
        return _app;
    auto defaultApp = Platform::BackendApp::DefaultInstance();
    auto options = defaultApp ? defaultApp->Options() : Platform::BackendApp::ConfiguredOptions();
    _app = Platform::BackendApp::Create(std::move(options), AppName);
    return _app;
}

}
