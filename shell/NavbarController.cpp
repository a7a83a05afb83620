/*
 * Runs the navigation bar: it slides the side menu, turns taps on options into layer stack
 * operations and signs the user out. After each update it compares the current screen with the
 * visibility last applied and fades the bar when they differ. Menu changes go through
 * setSidebarVisible, which records the state and then starts the slide, while CloseAtOnce places
 * the parts without one. Sign-out spans several callbacks: the routine closes the menu, the pool
 * destroys its set, auth signs out, and the not-signed-in report resets the stack.
 * InitializeNavbar has to run before that report, because it subscribes to it.
 */
#include "shell/NavbarController.h"

#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/SignedInName.h"
#include "platform/backend/Auth.h"
#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"
#include "platform/tween/Tween.h"
#include "platform/tween/TweenRunner.h"
#include "shell/LayerPoolManager.h"
#include "shell/NavbarLayerController.h"

#include <exception>

namespace ZELK {

void NavbarController::Describe(Platform::SettingVisitor& settings)
{
    Singleton::Describe(settings);
    settings.Reference("controller", controller);
    settings.Reference("sidebarTransform", sidebarTransform);
    settings.Field("sidebarSize", sidebarSize);
    settings.Field("animationTime", animationTime);
    settings.Reference("blocker", blocker);
    settings.Reference("hamburgerImage", hamburgerImage);
    settings.Reference("backImage", backImage);
    settings.Reference("displayName", displayName);
    settings.Reference("contentTransform", contentTransform);
    settings.Field("contentOffset", contentOffset);
    settings.Field("homeLayer", homeLayer);
    settings.Method("ToggleSidebar", [this] { ToggleSidebar(); });
    settings.Method("GoBack", [this] { GoBack(); });
    settings.Method("OnClickMatchStatus", [this] { OnClickMatchStatus(); });
    settings.Method("OnClickSignOut", [this] { OnClickSignOut(); });
    settings.Method("InitializeNavbar", [this] { InitializeNavbar(); });
}

void NavbarController::OnCreated()
{
    if (auto* handler = FirebaseAuthHandler::Instance())
        auth = handler->auth();
    _signedInHandler = FirebaseAuthHandler::onSignedIn.Add([this] { OnSignedIn(); });
    _userChangeHandler = FirebaseDatabaseHandler::onCurrentUserChange.Add([this] { RefreshUserDetails(); });
    _canvasGroup = Owner().GetComponent<Platform::OpacityGroup>();
    // The configured controller's own stack wins; the shared LayerManager is the fallback.
    _layerManager = controller ? controller->CurrentLayerManager() : LayerManager::Instance();
}

void NavbarController::OnFirstFrame()
{
    CloseAtOnce();
    UpdateBarVisibility(true);
}

void NavbarController::OnAfterUpdate() { UpdateBarVisibility(false); }

// The subscribed callbacks capture a bare this, so they must be removed before the object goes. An
// id is still 0 if its subscription was never made, as with _notSignedInHandler before
// InitializeNavbar.
void NavbarController::OnDestroyed()
{
    FirebaseAuthHandler::onSignedIn.Remove(_signedInHandler);
    FirebaseAuthHandler::onNotSignedIn.Remove(_notSignedInHandler);
    FirebaseDatabaseHandler::onCurrentUserChange.Remove(_userChangeHandler);
    _signedInHandler = _notSignedInHandler = _userChangeHandler = 0;
}

// Runs after every update, so it returns early unless the wanted state changed. _barShown starts
// empty and equals neither true nor false, so the first call applies a state even when the bar is
// to be hidden.
void NavbarController::UpdateBarVisibility(bool immediately)
{
    LayerManager* manager = _layerManager ? _layerManager.Get() : nullptr;
    // With no current screen the cast gives nullptr, which hides the bar.
    bool wanted = manager && dynamic_cast<NavbarLayerController*>(manager->GetCurrentScreen());
    if (_barShown == wanted)
        return;
    _barShown = wanted;
    auto* group = _canvasGroup.Get();
    if (!group)
        return;
    // Touches switch at once, ahead of the fade, so a bar that is fading out no longer takes them.
    group->interactable = wanted;
    group->blocksRaycasts = wanted;
    float target = wanted ? 1.0f : 0.0f;
    // One fade of the bar at a time, so that a quick back and forth cannot leave a
    // stale fade finishing last.
    Platform::Tween::Stop(*group);
    if (immediately || animationTime <= 0) {
        group->SetAlpha(target);
        return;
    }
    // The tween outlives this call, so its callbacks hold a Ref and test it on each step in case
    // the group is destroyed meanwhile.
    Platform::Ref<Platform::OpacityGroup> faded(group);
    Platform::Tween::Value(
        *group, [faded] { return Platform::Vec2 { faded ? faded->alpha : 0.0f, 0 }; },
        [faded](Platform::Vec2 value) {
            if (faded)
                faded->SetAlpha(value.x);
        },
        { target, 0 }, animationTime)
        .SetEase(Platform::Ease::Linear);
}

void NavbarController::setSidebarVisible(bool visible)
{
    // Set before the slide starts, so a listener of onVisibilityChange already reads the new
    // state.
    _sidebarVisible = visible;
    SlideSidebar(visible);
}

void NavbarController::SlideSidebar(bool open)
{
    try {
        onVisibilityChange.Invoke(open);
        // Only opening blocks the options; a slide either way clears the flag when it ends.
        if (open)
            isAnimating = true;
        if (sidebarTransform) {
            // A menu reversed in mid-slide must not have two tweens driving the same x. With the
            // default sidebarSize of 320 it rests at x = 0 when open and x = -320 when closed.
            Platform::Tween::Stop(*sidebarTransform);
            Platform::Ref<NavbarController> self(this);
            Platform::Tween::AnchoredX(*sidebarTransform, open ? 0 : -sidebarSize, animationTime)
                .SetEase(Platform::Ease::OutCubic)
                .OnComplete([self] {
                    if (self)
                        self->isAnimating = false;
                });
        }
        if (blocker) {
            Platform::Tween::Opacity(*blocker, open ? 0.5f : 0.0f, animationTime);
            // Follows the requested state, not the fade: on closing, the blocker stops taking
            // touches while it is still dimmed.
            blocker->raycastTarget = open;
        }
        if (hamburgerImage)
            hamburgerImage->SetAlpha(open ? 0 : 1);
        if (backImage)
            backImage->SetAlpha(open ? 1 : 0);
        if (contentTransform) {
            Platform::Tween::Stop(*contentTransform);
            Platform::Tween::AnchoredX(*contentTransform, open ? contentOffset : 0, animationTime).SetEase(Platform::Ease::OutCubic);
        }
    } catch (const std::exception& error) {
        Platform::Log::Exception(error);
    }
}

// Sets the closed layout directly, with no tween and no onVisibilityChange.
void NavbarController::CloseAtOnce()
{
    if (sidebarTransform)
        sidebarTransform->Rect().anchoredPosition.x = -sidebarSize;
    if (backImage)
        backImage->SetAlpha(0);
    if (hamburgerImage)
        hamburgerImage->SetAlpha(1);
    if (blocker)
        blocker->raycastTarget = false;
}

void NavbarController::ToggleSidebar() { setSidebarVisible(!_sidebarVisible); }

// With two layers the top one is popped and one stays. With a single layer nothing is popped:
// homeLayer replaces it, unless homeLayer is already on the stack, so pressing BACK there does
// nothing.
void NavbarController::GoBack()
{
    if (!_layerManager)
        return;
    if (_layerManager->LayerCount() >= 2) {
        _layerManager->PopLayer({});
        return;
    }
    // BACK never empties the stack: from the only screen there is, it returns to
    // the one every road into the bar's screens starts from.
    if (!homeLayer.empty() && !_layerManager->FindLayer(homeLayer))
        _layerManager->ReplaceLayer(homeLayer, {});
}

// Layers beneath stay on the stack, so GoBack can retrace the way here.
void NavbarController::OnClickTopNavOption(const std::string& layer)
{
    if (isAnimating)
        return;
    if (_layerManager)
        _layerManager->PushOrReturn(layer, { "ShowNavbar", true });
    setSidebarVisible(false);
}

// Reset ends the whole stack, leaving the chosen layer alone on it; the next GoBack therefore
// leads to homeLayer.
void NavbarController::OnClickNavOption(const std::string& layer)
{
    if (isAnimating)
        return;
    if (_layerManager)
        _layerManager->Reset(layer, { "ShowNavbar", true });
    setSidebarVisible(false);
}

void NavbarController::OnClickMatchStatus()
{
    auto* database = FirebaseDatabaseHandler::Instance();
    // The live match service has delivered a match once it carries its id.
    if (!database || !database->currentMatch || database->currentMatch->id.empty())
        return;
    if (_layerManager)
        _layerManager->PushOrReturn("Layers/MatchDetailPanel", {});
    setSidebarVisible(false);
}

void NavbarController::OnClickSignOut()
{
    if (isAnimating || isSigningOut)
        return;
    // Stays set until OnNotSignedIn clears it, so further taps cannot start a second routine.
    isSigningOut = true;
    StartRoutine(SignOutRoutine());
}

Platform::Routine NavbarController::SignOutRoutine()
{
    setSidebarVisible(false);
    // Waits as long as the slide takes, so the menu finishes closing before the screens are
    // destroyed.
    co_await Platform::WaitSeconds { animationTime };
    // The pool spreads destruction over frames and calls back later, so the callback checks a Ref
    // instead of relying on this.
    Platform::Ref<NavbarController> self(this);
    auto signOut = [self] {
        if (!self)
            return;
        // auth is still null when no handler existed at the last lookup, so it is looked up once
        // more.
        if (!self->auth)
            if (auto* handler = FirebaseAuthHandler::Instance())
                self->auth = handler->auth();
        if (self->auth)
            self->auth->SignOut();
    };
    // Signing out waits for the pool to finish with the set; without a pool there is nothing to
    // wait for.
    if (auto* pool = LayerPoolManager::Instance())
        pool->DestroySet("Main", signOut);
    else
        signOut();
}

void NavbarController::InitializeNavbar()
{
    CloseAtOnce();
    // Removing the earlier subscription first keeps a repeated call from subscribing twice.
    FirebaseAuthHandler::onNotSignedIn.Remove(_notSignedInHandler);
    _notSignedInHandler = FirebaseAuthHandler::onNotSignedIn.Add([this] { OnNotSignedIn(); });
    RefreshUserDetails();
}

void NavbarController::RefreshUserDetails()
{
    auto* handler = FirebaseAuthHandler::Instance();
    // Looked up afresh on every refresh. Without auth the name already displayed stays; with auth
    // but no name the text becomes empty.
    auth = handler ? handler->auth() : nullptr;
    if (!auth)
        return;
    if (displayName)
        displayName->SetText(SignedInDisplayName().value_or(std::string()));
}

void NavbarController::OnSignedIn() { RefreshUserDetails(); }

void NavbarController::OnNotSignedIn()
{
    isSigningOut = false;
    // Clear drops every listener of this report, not just this one, so the stored id is zeroed to
    // match. InitializeNavbar has to run again before the next report can be followed.
    FirebaseAuthHandler::onNotSignedIn.Clear();
    _notSignedInHandler = 0;
    // "Restart" carries a null value, which still counts as present, so its presence alone is the
    // signal.
    if (_layerManager)
        _layerManager->Reset("Layers/SplashPanel", { "Restart", nullptr });
}

}
