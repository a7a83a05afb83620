/*
 * Runs the start screen as a chain of timed steps: subscribe to the sign-in reports, wait,
 * initialise the backend, then act on whichever report comes first. A signed-in report leads to a
 * profile check that either enters the application or signs out and returns to the sign-in screen.
 * Subscribing comes before initialising, so that a report made during initialisation finds its
 * handler.
 */
#include "screens/account/SplashController.h"

#include "backend/FirebaseAuthHandler.h"
#include "platform/backend/Auth.h"
#include "screens/account/AdminAccess.h"
#include "screens/common/ScreenPopups.h"
#include "shell/LayerPoolManager.h"

namespace ZELK {

void SplashController::Describe(Platform::SettingVisitor& settings)
{
    FadeLayerController::Describe(settings);
    settings.Field("delayTime", delayTime);
}

void SplashController::OnLayerStart(const LayerParameter& args)
{
    FadeLayerController::OnLayerStart(args);
    // Drops handlers left from an earlier start; overwriting their ids would leave them registered
    // with no way to remove them.
    Detach();
    _signedInHandler = FirebaseAuthHandler::onSignedIn.Add([this] { OnSignedIn(); });
    if (args.Contains(restartKey)) {
        OnNotSignedIn();
        return;
    }
    _notSignedInHandler = FirebaseAuthHandler::onNotSignedIn.Add([this] { OnNotSignedIn(); });
    StartRoutine(InitializationRoutine());
}

Platform::Routine SplashController::InitializationRoutine()
{
    co_await Platform::WaitSeconds { initialisationDelay };
    auto initialise = [] {
        if (auto* handler = FirebaseAuthHandler::Instance())
            handler->InitializeFirebase();
    };
    if (auto* pool = LayerPoolManager::Instance())
        pool->LoadSet(AdminAccess::persistentSet, initialise);
    else
        initialise();
}

void SplashController::OnNotSignedIn()
{
    Detach();
    RouteToSignIn();
}

void SplashController::RouteToSignIn() { StartRoutine(DelayedReplaceLayer(AdminAccess::loginLayer)); }

// The path is taken by value so that the coroutine owns the string across the wait.
Platform::Routine SplashController::DelayedReplaceLayer(std::string path)
{
    co_await Platform::WaitSeconds { delayTime };
    ReplaceWhenOnTop(std::move(path));
}

void SplashController::OnSignedIn()
{
    // Detached first, so that the sign-outs below cannot reach OnNotSignedIn and start a second
    // replacement.
    Detach();
    Platform::Ref<SplashController> self(this);
    AdminAccess::CheckProfile(
        AdminAccess::CurrentUserId(),
        [self](const Schema::User& profile) {
            if (self)
                AdminAccess::Enter(profile, *self);
        },
        [self] {
            AdminAccess::CurrentAuth().SignOut();
            if (self)
                self->RouteToSignIn();
        },
        [self] {
            // Signed out so that the sign-in screen, reached once the message is
            // closed, puts the next attempt through the gate again.
            AdminAccess::CurrentAuth().SignOut();
            ScreenPopups::ShowMessage("ERROR LOADING PROFILE", "Please check your network connection and try again.");
            if (self)
                self->RouteToSignIn();
        });
}

void SplashController::Detach()
{
    FirebaseAuthHandler::onSignedIn.Remove(_signedInHandler);
    FirebaseAuthHandler::onNotSignedIn.Remove(_notSignedInHandler);
    // With the ids zeroed, a repeated call does not pass old ids to Remove again.
    _signedInHandler = _notSignedInHandler = 0;
}

void SplashController::OnDestroyed()
{
    Detach();
    FadeLayerController::OnDestroyed();
}

}
