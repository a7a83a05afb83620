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

    // Created on first use; the same instance afterwards. Main thread.
    static std::shared_ptr<Platform::BackendApp> app();

private:
    static std::shared_ptr<Platform::BackendApp> _app;
};

}
