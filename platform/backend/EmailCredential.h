#pragma once
// An e-mail and password pair to sign in with. It is handed to the transport and
// dropped; nothing keeps or logs the password.
#include <string>

namespace Platform {

struct EmailCredential {
    std::string email;
    std::string password;

    static EmailCredential Create(std::string email, std::string password) { return { std::move(email), std::move(password) }; }
};

}
