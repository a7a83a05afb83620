#pragma once
// The profile users/{id} the admin tool writes for an account it creates or lets
// into the console, with the keys and order of the console's User record.
#include "platform/json/Json.h"

#include <string>

namespace ZELK {

class AccountProfile {
public:
    // Type 1 (administrator) or 0, joinDate now, no position, no games.
    static Platform::Json New(const std::string& name, bool admin);
};

}
