/*
 * Reads the account's display name; an account whose name is blank gives the same empty string as
 * nobody signed in.
 */
#include "screens/common/SignedInName.h"

#include "backend/FirebaseAuthHandler.h"
#include "platform/backend/Auth.h"

namespace ZELK {

std::optional<std::string> SignedInDisplayName()
{
    auto* handler = FirebaseAuthHandler::Instance();
    Platform::Auth* auth = handler ? handler->auth() : nullptr;
    if (!auth)
        return std::nullopt;
    auto user = auth->CurrentUser();
    return user ? user->displayName : std::string();
}

}
