/*
 * Decides who may use the console and lets administrators in. CheckProfile reads a user's profile
 * and picks a continuation by IsAdmin; Enter then records the profile as the current user, sets up
 * the bar, and replaces the calling screen with the match list once the main layer set is loaded.
 */
#include "screens/account/AdminAccess.h"

#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseConstants.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/FirebaseExtensions.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "shell/LayerController.h"
#include "shell/LayerPoolManager.h"
#include "shell/NavbarController.h"

namespace ZELK {

bool AdminAccess::IsAdmin(const std::optional<Schema::User>& profile) { return profile && profile->type == Schema::UserType::Admin; }

// The returned reference is the handler's service when it has one, so callers should ask again
// rather than keep it across the handler's initialisation.
Platform::Auth& AdminAccess::CurrentAuth()
{
    auto* handler = FirebaseAuthHandler::Instance();
    if (handler && handler->auth())
        return *handler->auth();
    return FirebaseConstants::app()->GetAuth();
}

std::string AdminAccess::CurrentUserId()
{
    auto user = CurrentAuth().CurrentUser();
    return user ? FirebaseExtensions::GetUserId(*user) : std::string();
}

// A missing database or an empty id counts as denied, not as an error, and onDenied then runs
// before this call returns. Continuations may be empty for the admin and denied outcomes.
void AdminAccess::CheckProfile(const std::string& userId, std::function<void(const Schema::User&)> onAdmin,
    std::function<void()> onDenied, std::function<void()> onError)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database || userId.empty()) {
        if (onDenied)
            onDenied();
        return;
    }
    database->GetUserOnce(
        userId,
        [onAdmin = std::move(onAdmin), onDenied](std::optional<Schema::User> profile) {
            if (IsAdmin(profile)) {
                if (onAdmin)
                    onAdmin(*profile);
            } else if (onDenied) {
                onDenied();
            }
        },
        std::move(onError));
}

void AdminAccess::Enter(const Schema::User& profile, LayerController& from)
{
    if (auto* database = FirebaseDatabaseHandler::Instance())
        database->SetCurrentUser(profile);
    // The bar shows this administrator's name from now on, and a sign-out from any
    // screen brings the start screen back.
    if (auto* navbar = NavbarController::Instance())
        navbar->InitializeNavbar();
    // Loading may finish later, so the continuation tests the reference before using the screen.
    Platform::Ref<LayerController> screen(&from);
    auto openMatches = [screen] {
        if (screen)
            screen->ReplaceWhenOnTop(matchesLayer);
    };
    auto* pool = LayerPoolManager::Instance();
    // A loaded set would refuse to load again and never call back.
    if (!pool || pool->IsLoaded(mainSet))
        openMatches();
    else
        pool->LoadSet(mainSet, openMatches);
}

}
