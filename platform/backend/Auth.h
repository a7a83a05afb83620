#pragma once
// The identity service of one backend app: e-mail and password accounts, the
// current user, and the state-changed event.
//
// Tasks complete on the library's thread; the current user has already changed when
// a sign-in task completes. The state-changed event is raised on the main thread
// whenever the current user changes (sign-in, sign-up, sign-out, a refused session)
// and once after start-up when a persisted sign-in was restored. Failures carry a
// code of AuthErrors and its English message.
//
// A sign-in persists per app name in the user's configuration folder (mode 0600):
// the user's id, e-mail, display name and refresh token, never a password.
#include "platform/backend/AuthUser.h"
#include "platform/backend/BackendOptions.h"
#include "platform/backend/EmailCredential.h"
#include "platform/core/Task.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class AuthTransport;
class WorkerThread;
class BackendApp;
struct AuthSession;

class Auth {
public:
    using StateChangedCallback = std::function<void(Auth& sender)>;
    using StateChangedHandler = std::shared_ptr<StateChangedCallback>;

    Auth(std::string appName, std::shared_ptr<AuthTransport> transport, SignInPersistence persistence = SignInPersistence::SessionFile);
    ~Auth();
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    // The name of the app this instance belongs to.
    const std::string& AppName() const { return _appName; }

    Task<AuthUser> SignInWithCredentialAsync(EmailCredential credential);
    Task<AuthUser> SignInWithEmailAndPasswordAsync(std::string email, std::string password);
    // Creates the account and signs it in.
    Task<AuthUser> CreateUserWithEmailAndPasswordAsync(std::string email, std::string password);
    // Forgets the current user at once (and its persisted sign-in); the
    // state-changed event follows on the main thread.
    void SignOut();

    // A copy of the signed-in user, or none.
    std::optional<AuthUser> CurrentUser() const;
    // Reads the current user again from the service; a session the service refuses
    // signs the user out.
    Task<> ReloadUserAsync();
    Task<> UpdateDisplayNameAsync(std::string displayName);
    // Succeeds for unknown addresses too, so that it reveals no accounts.
    Task<> SendPasswordResetEmailAsync(std::string email);

    // Handlers run on the main thread. A handler that throws is logged; the others
    // still run.
    StateChangedHandler AddStateChangedListener(StateChangedHandler handler);
    StateChangedHandler AddStateChangedListener(StateChangedCallback callback);
    void RemoveStateChangedListener(const StateChangedHandler& handler);

    // Where this app's sign-in is kept; empty when it is kept only in the process.
    std::filesystem::path SessionFile() const;

private:
    struct Shared;
    using SessionRequest = Task<AuthSession> (AuthTransport::*)(std::string email, std::string password);

    // Asks the transport for a session on the worker and makes it the current one.
    Task<AuthUser> StartSession(SessionRequest request, std::string email, std::string password);

    std::string _appName;
    std::shared_ptr<AuthTransport> _transport;
    std::shared_ptr<Shared> _shared;
    // The client's own thread: it waits for the transport's answers and applies them
    // to the current user before completing the caller's task.
    std::unique_ptr<WorkerThread> _worker;
};

}
