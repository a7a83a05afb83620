/*
 * Follows the signed-in user of one backend app and reports it through onSignedIn and
 * onNotSignedIn. LoadFirebase adds a listener for state changes and then reloads a user who is
 * already signed in; both paths can raise the callbacks, so a subscriber may hear of the same
 * sign-in more than once. _userByAuth keeps the last recorded user per app name, against which a
 * new state is compared.
 */
#include "backend/FirebaseAuthHandler.h"

#include "backend/AsyncHelper.h"
#include "backend/FirebaseConstants.h"
#include "backend/FirebaseExtensions.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "platform/core/Log.h"

#include <exception>

namespace ZELK {

namespace {

// Two absent users are the same, and two present ones are compared by id alone, so other changed
// account data does not make a new user.
bool SameUser(const std::optional<Platform::AuthUser>& a, const std::optional<Platform::AuthUser>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || FirebaseExtensions::GetUserId(*a) == FirebaseExtensions::GetUserId(*b);
}

}

FirebaseAuthHandler::~FirebaseAuthHandler() { StopListening(); }

void FirebaseAuthHandler::OnCreated()
{
    if (layerStackLookup)
        layerStackLookup();
}

void FirebaseAuthHandler::OnDestroyed() { StopListening(); }

// The listener captures this, so it must be removed before the handler is gone. OnDestroyed, the
// destructor and LoadFirebase all call this; the reset makes a repeated call do nothing.
void FirebaseAuthHandler::StopListening()
{
    if (_auth && _stateChangedHandler)
        _auth->RemoveStateChangedListener(_stateChangedHandler);
    _stateChangedHandler.reset();
}

void FirebaseAuthHandler::InitializeFirebase()
{
    try {
        LoadFirebase();
    } catch (const std::exception& error) {
        Platform::Log::Exception(error);
    } catch (...) {
        Platform::Log::Exception("Loading the authentication failed with an unknown error.");
    }
}

void FirebaseAuthHandler::LoadFirebase()
{
    Platform::Log::Info("Initializing Firebase...");
    // A second initialisation replaces the first listener instead of doubling it.
    StopListening();
    _app = FirebaseConstants::app();
    _auth = &_app->GetAuth();
    _stateChangedHandler = _auth->AddStateChangedListener([this](Platform::Auth& sender) { AuthStateChanged(sender); });
    TryReloadUser();
}

// Before LoadFirebase has set _auth this returns without raising either callback.
void FirebaseAuthHandler::QueryAuth()
{
    if (auto* handler = Instance(); handler && handler->_auth)
        handler->TryReloadUser();
}

void FirebaseAuthHandler::TryReloadUser()
{
    if (!_auth)
        return;
    if (_auth->CurrentUser()) {
        Platform::Log::Info("Reload User Data");
        // The handler can be destroyed while the reload is pending, so the continuation tests a
        // Ref first. A reload that has already ended continues within this call, and onSignedIn is
        // then raised before it returns.
        Platform::Ref<FirebaseAuthHandler> self(this);
        AsyncHelper::RunAsyncTask(_auth->ReloadUserAsync(), [self](Platform::Task<> task) {
            if (self)
                self->HandleReloadUser(task);
        });
    } else {
        Platform::Log::Info("Not signed in, unable to reload user.");
        onNotSignedIn.Raise();
    }
}

void FirebaseAuthHandler::HandleReloadUser(const Platform::Task<>& authTask)
{
    // Every end of the reload counts as signed in: a refused session has already
    // signed the user out, and the state change reports that separately.
    Platform::Log::Info(std::string("Task completed: ") + (authTask.IsCompleted() ? "True" : "False"));
    onSignedIn.Raise();
}

void FirebaseAuthHandler::AuthStateChanged(Platform::Auth& sender)
{
    Platform::Log::Info("OnAuthStateChanged");
    std::optional<Platform::AuthUser> recorded;
    if (auto found = _userByAuth.find(sender.AppName()); found != _userByAuth.end())
        recorded = found->second;
    auto current = sender.CurrentUser();

    // Going from no user to A raises onSignedIn, from A to no user onNotSignedIn, and from A to B
    // onSignedIn alone, because signedIn is true.
    if (&sender == _auth && !SameUser(current, recorded)) {
        bool signedIn = current.has_value();
        if (!signedIn && recorded) {
            Platform::Log::Info("Signed out " + FirebaseExtensions::GetUserId(*recorded));
            onNotSignedIn.Raise();
        }
        _userByAuth[sender.AppName()] = current;
        if (signedIn) {
            Platform::Log::Info("Signed in " + FirebaseExtensions::GetUserId(*current));
            onSignedIn.Raise();
        }
        return;
    }
    Platform::Log::Info("Not logged in");
    onNotSignedIn.Raise();
}

// An empty address fails at once without a request. The continuation captures the callbacks and
// not the handler; any end but a fault, cancellation included, calls onComplete.
void FirebaseAuthHandler::SendPasswordResetRequest(const std::string& email, std::function<void()> onComplete, std::function<void()> onError)
{
    if (email.empty()) {
        SafeInvoke(onError);
        return;
    }
    // Falls back to the app's own authentication, so a reset can be asked for before LoadFirebase
    // has run.
    Platform::Auth& service = _auth ? *_auth : FirebaseConstants::app()->GetAuth();
    AsyncHelper::RunAsyncTask(service.SendPasswordResetEmailAsync(email),
        [onComplete = std::move(onComplete), onError = std::move(onError)](Platform::Task<> task) {
            if (task.IsFaulted())
                SafeInvoke(onError);
            else
                SafeInvoke(onComplete);
        });
}

}
