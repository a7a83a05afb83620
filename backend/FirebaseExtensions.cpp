/*
 * Returns the user's id as a copy that can outlive the AuthUser.
 */
#include "backend/FirebaseExtensions.h"

#include "platform/backend/AuthUser.h"

namespace ZELK {

std::string FirebaseExtensions::GetUserId(const Platform::AuthUser& user) { return user.userId; }

}
