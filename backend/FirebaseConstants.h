#pragma once
// The console's own backend app, named "Quorvane" and made from the options of the
// default app. All authentication and database access of the console goes through
// it, never through the default app.
#include <memory>

namespace Platform {
class BackendApp;
}

namespace ZELK {

class FirebaseConstants {
public:
    static constexpr const char* AppName = "Quorvane";

    // Created on first use; the same instance afterwards, for as long as the app
    // registry keeps it (after BackendApp::DestroyAll the next use makes a new one).
    // Main thread.
    static std::shared_ptr<Platform::BackendApp> app();

private:
    // Not owning: the registry owns the app, so that it closes when the registry
    // lets it go and not during the destruction of statics at exit, when the stores
    // it would close may already be gone.
    static std::weak_ptr<Platform::BackendApp> _app;
};

}
