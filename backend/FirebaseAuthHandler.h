#pragma once
// The console's connection to the identity service of its backend app.
//
// InitializeFirebase binds `auth` to the "Quorvane" app, follows its state-changed
// event until the handler is destroyed, and refreshes a persisted sign-in. Sign-in
// and sign-out reach the screens through the static lists onSignedIn and
// onNotSignedIn; onSignedIn may be raised twice for one user (by the state change
// and by the end of the reload), so a screen that must act once removes its handler
// on the first call. Whether the user may use the console is decided by the screens
// that read the profile, not here. Main thread only.
#include "backend/CallbackList.h"
#include "backend/Singleton.h"
#include "platform/backend/AuthUser.h"
#include "platform/core/Task.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Platform {
class Auth;
class BackendApp;
}

namespace ZELK {

class FirebaseAuthHandler final : public Singleton<FirebaseAuthHandler> {
    PLATFORM_COMPONENT(FirebaseAuthHandler)

public:
    static inline CallbackList<> onSignedIn;
    static inline CallbackList<> onNotSignedIn;

    // Run when a handler is created, so that the layer stack's single instance is
    // looked up again. The application sets it: the layer stack lives in the shell,
    // which stands on this library, so the handler cannot name it.
    static inline std::function<void()> layerStackLookup;

    FirebaseAuthHandler() = default;
    ~FirebaseAuthHandler() override;

    // The identity service of the console's app; null until InitializeFirebase ran.
    Platform::Auth* auth() const { return _auth; }
    // For each app name, the user last seen signed in on it (none after a sign-out).
    const std::map<std::string, std::optional<Platform::AuthUser>>& userByAuth() const { return _userByAuth; }

    // Loads the connection; a failure is logged and goes no further.
    void InitializeFirebase();
    // Refreshes the signed-in user when the handler has been initialised.
    static void QueryAuth();
    // An empty address calls onError before returning and sends nothing.
    void SendPasswordResetRequest(const std::string& email, std::function<void()> onComplete, std::function<void()> onError);

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void LoadFirebase();
    void TryReloadUser();
    void HandleReloadUser(const Platform::Task<>& authTask);
    void AuthStateChanged(Platform::Auth& sender);
    void StopListening();

    std::shared_ptr<Platform::BackendApp> _app;
    Platform::Auth* _auth { nullptr };
    std::shared_ptr<std::function<void(Platform::Auth&)>> _stateChangedHandler;
    std::map<std::string, std::optional<Platform::AuthUser>> _userByAuth;
};

}
