#include "backend/SignedInName.h"

#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "platform/backend/Auth.h"

namespace ZELK {

std::optional<std::string> SignedInDisplayName()
{
    auto* handler = FirebaseAuthHandler::Instance();
    Platform::Auth* auth = handler ? handler->auth() : nullptr;
    if (!auth)
        return std::nullopt;
    auto user = auth->CurrentUser();
    if (!user)
        return std::string();
    // A profile read at sign-in belongs to this account.
    auto* database = FirebaseDatabaseHandler::Instance();
    if (database && database->currentUser() && !database->currentUser()->name.empty())
        return database->currentUser()->name;
    return user->displayName;
}

}
