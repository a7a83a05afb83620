/*
 * Keeps the signed-in account of one app: calls to the transport are waited for on a worker
 * thread, and their results go into a state shared behind a mutex, which is copied to a session
 * file and announced to the transport. The request methods return a task that the posted work
 * completes later, while CurrentUser and SignOut act on the shared state at once. Listeners are
 * told from the main thread queue, with the mutex released. Posted work holds the shared state
 * rather than the Auth object, and a queued event holds it weakly, so an event that outlives its
 * Auth does nothing.
 */
#include "platform/backend/Auth.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/AuthTransport.h"
#include "platform/backend/WorkerThread.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Paths.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {
// How long the client waits for a transport that never answers before it reports a
// network error.
constexpr auto transportTimeout = std::chrono::minutes(2);

TaskError AuthError(const char* code) { return { code, AuthErrors::MessageFor(code) }; }

// Blocks the calling thread, so it belongs in work posted to the worker. True means the task's
// result can be read; false means `error` has been filled in.
template <class T>
bool Await(const Task<T>& task, TaskError& error)
{
    // Giving up does not cancel the task. A sign-in that succeeds after this point is not adopted.
    if (!task.Wait(transportTimeout)) {
        error = AuthError(AuthErrors::NetworkError);
        return false;
    }
    if (task.IsCompletedSuccessfully())
        return true;
    // A failed task passes on its own error, whose code ReloadUserAsync checks with EndsSession.
    error = task.IsCanceled() ? AuthError(AuthErrors::NetworkError) : task.Error();
    return false;
}

// Codes after which the saved session cannot be used again.
bool EndsSession(const std::string& code)
{
    // NetworkError is not among these, so a timeout or a lost connection leaves the user signed
    // in.
    return code == AuthErrors::InvalidRefreshToken || code == AuthErrors::UserNotFound || code == AuthErrors::UserDisabled
        || code == AuthErrors::TokenExpired || code == AuthErrors::InvalidIdToken || code == AuthErrors::EmailNotFound;
}

// Percent-encodes everything but letters, digits, '-' and '_': "my app/1" becomes
// "my%20app%2F1.json". A '/' cannot lead out of the folder, and because '%' itself becomes "%25",
// two different names do not give the same file name.
std::string FileNameFor(const std::string& appName)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    // Unsigned, because std::isalnum is undefined for negative values and c >> 4 has to stay
    // within 0 to 15 to index the digits.
    for (unsigned char c : appName) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name + ".json";
}
}

// The mutex guards owner, session and handlers. transport and sessionFile are set in the Auth
// constructor and not changed after it, so they are read without the lock.
struct Auth::Shared {
    std::mutex mutex;
    Auth* owner { nullptr };
    std::shared_ptr<AuthTransport> transport;
    // Empty while signed out. After Restore it has a user and a refresh token, but no ID token has
    // been read for it.
    std::optional<AuthSession> session;
    std::vector<StateChangedHandler> handlers;
    std::filesystem::path sessionFile;

    // Handlers receive the Auth object, not the user, so they see the state at the time they run:
    // after a sign-in followed quickly by a sign-out, both events may find no user.
    void PostStateChanged(const std::shared_ptr<Shared>& self)
    {
        std::weak_ptr<Shared> weak = self;
        MainThreadQueue::Main().Post([weak] {
            auto shared = weak.lock();
            if (!shared)
                return;
            std::vector<StateChangedHandler> handlers;
            Auth* owner;
            {
                // Handlers are copied under the lock and called without it, because one that calls
                // CurrentUser or adds a listener locks the same mutex and would deadlock. A
                // handler removed by an earlier one in this round is still called from the copy.
                std::lock_guard lock(shared->mutex);
                handlers = shared->handlers;
                owner = shared->owner;
            }
            if (!owner)
                return;
            for (const auto& handler : handlers) {
                // Caught per handler, so one that throws does not keep the event from those after
                // it.
                try {
                    (*handler)(*owner);
                } catch (const std::exception& exception) {
                    Log::Exception(std::string("An auth state-changed listener threw: ") + exception.what());
                } catch (...) {
                    Log::Exception("An auth state-changed listener threw.");
                }
            }
        });
    }

    // Called with the mutex held.
    void WriteSessionFile()
    {
        // An empty path means the session lives in memory. Without a session the file is left
        // alone; deleting it is the job of RemoveSessionFile.
        if (!session || sessionFile.empty())
            return;
        if (!Paths::EnsureFolder(sessionFile.parent_path()))
            return;
        // The ID token is left out, which is why AdoptRefreshedTokens can skip the write when
        // nothing else changed.
        Json saved = Json::object();
        saved["userId"] = session->user.userId;
        saved["email"] = session->user.email;
        saved["displayName"] = session->user.displayName;
        saved["refreshToken"] = session->refreshToken;
        auto text = JsonWriter::Write(saved);
        // Written beside the real file and then renamed over it, so a reader finds the whole old
        // text or the whole new one, and a failed write leaves the old file in place.
        auto temporary = sessionFile;
        temporary += ".tmp";
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            Log::Error("Cannot save the sign-in to " + sessionFile.string() + ": " + std::strerror(errno));
            return;
        }
        // The file may have existed with wider permissions.
        ::fchmod(fd, 0600);
        // A short write counts as a failure. The sync comes before the rename so that a crash
        // cannot leave the final name on data that did not reach the disk.
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || ::rename(temporary.c_str(), sessionFile.c_str()) != 0) {
            Log::Error("Cannot save the sign-in to " + sessionFile.string() + ": " + std::strerror(errno));
            ::unlink(temporary.c_str());
        }
    }

    // Called with the mutex held.
    void RemoveSessionFile()
    {
        if (sessionFile.empty())
            return;
        std::error_code error;
        std::filesystem::remove(sessionFile, error);
        if (error)
            Log::Error("Cannot remove the saved sign-in " + sessionFile.string() + ": " + error.message());
    }

    // Makes `fresh` the current session; raises the state-changed event when the
    // user is a different one.
    void Adopt(const std::shared_ptr<Shared>& self, AuthSession fresh)
    {
        bool changed;
        {
            std::lock_guard lock(mutex);
            // Compared before `fresh` is moved from. Signing in again as the same user replaces
            // the tokens and the file but raises no event.
            changed = !session || session->user.userId != fresh.user.userId;
            session = std::move(fresh);
            WriteSessionFile();
            AnnounceSession();
        }
        if (changed)
            PostStateChanged(self);
    }

    // Forgets the session if it is still the one for `userId`.
    bool Forget(const std::shared_ptr<Shared>& self, const std::string& userId)
    {
        {
            // When a sign-out or another account got here first, nothing is removed and no second
            // event is posted.
            std::lock_guard lock(mutex);
            if (!session || session->user.userId != userId)
                return false;
            session.reset();
            RemoveSessionFile();
            AnnounceSession();
        }
        PostStateChanged(self);
        return true;
    }

    // Called with the mutex held.
    void AnnounceSession() { transport->SessionChanged(session ? &*session : nullptr); }

    // Takes the tokens the transport refreshed by itself, if they are still this
    // account's, and saves a refresh token that changed.
    void AdoptRefreshedTokens(const AuthSession& fresh)
    {
        // AnnounceSession calls the transport with this mutex held, so a transport that ran its
        // refreshed handler from inside SessionChanged, on the same thread, would deadlock here.
        std::lock_guard lock(mutex);
        if (!session || session->user.userId != fresh.user.userId)
            return;
        // Has to be worked out before the assignments below overwrite the old token. The transport
        // is not told, since these tokens came from it.
        bool rotated = session->refreshToken != fresh.refreshToken;
        session->idToken = fresh.idToken;
        session->refreshToken = fresh.refreshToken;
        if (rotated)
            WriteSessionFile();
    }

    // Runs in the constructor before the state is shared with other threads, so it takes no lock.
    // Each early return leaves the session empty, which means signed out, and keeps the file.
    void Restore()
    {
        if (sessionFile.empty())
            return;
        std::error_code error;
        if (!std::filesystem::exists(sessionFile, error))
            return;
        std::ifstream file(sessionFile);
        std::stringstream text;
        text << file.rdbuf();
        // Catches a file that could not be opened. An empty one passes, because the failed
        // insertion marks `text` and not `file`, and is refused as corrupt below.
        if (!file) {
            Log::Error("The saved sign-in " + sessionFile.string() + " cannot be read; starting signed out.");
            return;
        }
        auto parsed = ParseOutsideJson(text.str());
        const Json& saved = parsed.value;
        // A missing key and a value that is not a string both read as empty, so a numeric userId
        // is refused below, while a missing email or displayName is accepted.
        auto field = [&saved](const char* key) -> std::string {
            auto it = saved.find(key);
            return it != saved.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        if (!parsed || !saved.is_object() || field("userId").empty() || field("refreshToken").empty()) {
            Log::Error("The saved sign-in " + sessionFile.string() + " is corrupt; starting signed out.");
            return;
        }
        AuthSession restored;
        restored.user = { field("userId"), field("email"), field("displayName") };
        restored.refreshToken = field("refreshToken");
        session = std::move(restored);
    }
};

Auth::Auth(std::string appName, std::shared_ptr<AuthTransport> transport, SignInPersistence persistence)
    : _appName(std::move(appName))
    , _transport(std::move(transport))
    , _shared(std::make_shared<Shared>())
    , _worker(std::make_unique<WorkerThread>("auth-client"))
{
    _shared->owner = this;
    _shared->transport = _transport;
    if (persistence == SignInPersistence::SessionFile)
        _shared->sessionFile = Paths::ConfigFolder() / "sessions" / FileNameFor(_appName);
    _shared->Restore();
    // The capture is weak because the shared state owns the transport: a strong one, kept by the
    // transport, would form a cycle that frees neither.
    _transport->SetSessionRefreshedHandler([weak = std::weak_ptr<Shared>(_shared)](const AuthSession& fresh) {
        if (auto shared = weak.lock())
            shared->AdoptRefreshedTokens(fresh);
    });
    // The event is queued and reads the handlers when it runs, so a listener added after
    // construction but before then still hears of the restored user.
    if (_shared->session) {
        {
            std::lock_guard lock(_shared->mutex);
            _shared->AnnounceSession();
        }
        _shared->PostStateChanged(_shared);
    }
}

Auth::~Auth()
{
    // Finishes the work in flight first: it may still touch the shared state.
    _worker.reset();
    // The mutex is taken only after the worker has ended, because its work locks the same mutex.
    // An event still queued then finds a null owner, or no shared state, and stops.
    _transport->SetSessionRefreshedHandler({});
    std::lock_guard lock(_shared->mutex);
    _shared->owner = nullptr;
}

std::filesystem::path Auth::SessionFile() const { return _shared->sessionFile; }

Task<AuthUser> Auth::SignInWithCredentialAsync(EmailCredential credential)
{
    return SignInWithEmailAndPasswordAsync(std::move(credential.email), std::move(credential.password));
}

Task<AuthUser> Auth::SignInWithEmailAndPasswordAsync(std::string email, std::string password)
{
    return StartSession(&AuthTransport::SignIn, std::move(email), std::move(password));
}

Task<AuthUser> Auth::CreateUserWithEmailAndPasswordAsync(std::string email, std::string password)
{
    return StartSession(&AuthTransport::SignUp, std::move(email), std::move(password));
}

// Common path of sign-in and sign-up; `request` is the transport method to call. A failure leaves
// the session that was there before untouched.
Task<AuthUser> Auth::StartSession(SessionRequest request, std::string email, std::string password)
{
    TaskSource<AuthUser> source;
    _worker->Post([shared = _shared, transport = _transport, request, email = std::move(email), password = std::move(password), source]() mutable {
        auto task = ((*transport).*request)(std::move(email), std::move(password));
        TaskError error;
        if (!Await(task, error)) {
            source.SetError(std::move(error));
            return;
        }
        auto session = task.Result();
        // Adopted before the task completes, so whoever waits for the task already finds the new
        // user in CurrentUser, unless a sign-out came between.
        shared->Adopt(shared, session);
        source.SetResult(session.user);
    });
    return source.GetTask();
}

// Signs out locally before it returns; the transport is told afterwards on the worker, and its
// answer is not waited for.
void Auth::SignOut()
{
    std::optional<AuthSession> ended;
    {
        std::lock_guard lock(_shared->mutex);
        // Takes the session out and empties the shared one in a single step under the lock, so of
        // two simultaneous calls one gets it and the other returns below.
        ended.swap(_shared->session);
        if (ended) {
            _shared->RemoveSessionFile();
            _shared->AnnounceSession();
        }
    }
    if (!ended)
        return;
    _worker->Post([transport = _transport, session = *ended] { transport->SignOut(session); });
    _shared->PostStateChanged(_shared);
}

std::optional<AuthUser> Auth::CurrentUser() const
{
    std::lock_guard lock(_shared->mutex);
    if (!_shared->session)
        return std::nullopt;
    return _shared->session->user;
}

// Trades the refresh token for new tokens, then looks the user up with them. The result is stored
// once both steps succeed, and an error that ends the session also signs the user out.
Task<> Auth::ReloadUserAsync()
{
    TaskSource<> source;
    _worker->Post([shared = _shared, transport = _transport, source]() mutable {
        std::optional<AuthSession> current;
        {
            // Copied so that the lock is not held during the requests, which would block
            // CurrentUser and SignOut for as long as the transport takes.
            std::lock_guard lock(shared->mutex);
            current = shared->session;
        }
        if (!current) {
            source.SetError(AuthError(AuthErrors::NoSignedInUser));
            return;
        }
        auto userId = current->user.userId;
        TaskError error;
        auto refreshed = transport->Refresh(current->refreshToken);
        if (!Await(refreshed, error)) {
            if (EndsSession(error.code)) {
                Log::Info("The saved sign-in was refused (" + error.code + "); signing out.");
                shared->Forget(shared, userId);
            }
            source.SetError(std::move(error));
            return;
        }
        auto session = refreshed.Result();
        auto lookup = transport->Lookup(session);
        if (!Await(lookup, error)) {
            if (EndsSession(error.code))
                shared->Forget(shared, userId);
            source.SetError(std::move(error));
            return;
        }
        session.user = lookup.Result();
        {
            std::lock_guard lock(shared->mutex);
            // A sign-out or another sign-in while the reload ran wins over it.
            if (!shared->session || shared->session->user.userId != userId) {
                // Reported as success, although the reloaded data is dropped.
                source.SetResult();
                return;
            }
            // The user id is the same, so no state-changed event is posted even if the email or
            // display name differs.
            shared->session = std::move(session);
            shared->WriteSessionFile();
            shared->AnnounceSession();
        }
        source.SetResult();
    });
    return source.GetTask();
}

// Unlike ReloadUserAsync, a failure here does not sign the user out, whatever its code.
Task<> Auth::UpdateDisplayNameAsync(std::string displayName)
{
    TaskSource<> source;
    _worker->Post([shared = _shared, transport = _transport, displayName = std::move(displayName), source]() mutable {
        std::optional<AuthSession> current;
        {
            std::lock_guard lock(shared->mutex);
            current = shared->session;
        }
        if (!current) {
            source.SetError(AuthError(AuthErrors::NoSignedInUser));
            return;
        }
        TaskError error;
        auto updated = transport->UpdateDisplayName(*current, std::move(displayName));
        if (!Await(updated, error)) {
            source.SetError(std::move(error));
            return;
        }
        {
            std::lock_guard lock(shared->mutex);
            // If the account changed meanwhile, the answer is not stored, but the task still
            // succeeds because the transport has made the change.
            if (shared->session && shared->session->user.userId == current->user.userId) {
                shared->session = updated.Result();
                shared->WriteSessionFile();
                shared->AnnounceSession();
            }
        }
        source.SetResult();
    });
    return source.GetTask();
}

Task<> Auth::SendPasswordResetEmailAsync(std::string email)
{
    // Refused at once, without a trip to the worker. No session is needed for the rest.
    if (email.empty())
        return Task<>::FromError(AuthError(AuthErrors::MissingEmail));
    TaskSource<> source;
    _worker->Post([transport = _transport, email = std::move(email), source]() mutable {
        TaskError error;
        auto task = transport->SendPasswordReset(std::move(email));
        if (!Await(task, error)) {
            source.SetError(std::move(error));
            return;
        }
        source.SetResult();
    });
    return source.GetTask();
}

Auth::StateChangedHandler Auth::AddStateChangedListener(StateChangedHandler handler)
{
    // Not stored, because PostStateChanged calls handlers without checking them.
    if (!handler || !*handler)
        return handler;
    std::lock_guard lock(_shared->mutex);
    _shared->handlers.push_back(handler);
    return handler;
}

Auth::StateChangedHandler Auth::AddStateChangedListener(StateChangedCallback callback)
{
    // The returned pointer is the listener's identity: keep it, since removal compares pointers
    // and not the callbacks behind them.
    return AddStateChangedListener(std::make_shared<StateChangedCallback>(std::move(callback)));
}

void Auth::RemoveStateChangedListener(const StateChangedHandler& handler)
{
    std::lock_guard lock(_shared->mutex);
    // Erases all equal entries, so a handler added twice, and called twice per event, is gone
    // after one removal.
    std::erase(_shared->handlers, handler);
}

}
