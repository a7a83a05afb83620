/*
 * Turns the raw messages of the identity service into codes, and codes into English text.
 * CodeFromServiceMessage cuts a message down to the bare code, which is the form MessageFor looks
 * up. Neither keeps any state besides a constant table, so several threads may call them at once.
 */
#include "platform/backend/AuthErrors.h"

#include <array>
#include <utility>

namespace Platform {

std::string AuthErrors::MessageFor(std::string_view code)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 14> messages { {
        { EmailNotFound, "There is no user record corresponding to this identifier. The user may have been deleted." },
        { UserNotFound, "There is no user record corresponding to this identifier. The user may have been deleted." },
        { InvalidPassword, "The password is invalid or the user does not have a password." },
        { InvalidLoginCredentials, "The supplied auth credential is incorrect, malformed or has expired." },
        { EmailExists, "The email address is already in use by another account." },
        { WeakPassword, "The given password is invalid. [ Password should be at least 6 characters ]" },
        { InvalidEmail, "The email address is badly formatted." },
        { UserDisabled, "The user account has been disabled by an administrator." },
        { TooManyAttempts, "We have blocked all requests from this device due to unusual activity. Try again later." },
        { NetworkError, "A network error (such as timeout, interrupted connection or unreachable host) has occurred." },
        { NoSignedInUser, "No user is signed in." },
        { MissingEmail, "An email address must be provided." },
        { InvalidDisplayName, "The display name is not valid UTF-8 text." },
        { PermissionDenied, "Permission denied" },
    } };
    // The match is exact and case-sensitive, so the code must arrive without detail text or
    // padding.
    for (const auto& [known, message] : messages)
        if (known == code)
            return std::string(message);
    if (code == MissingPassword)
        return "A password must be provided.";
    // Declared codes without an entry, such as TOKEN_EXPIRED, end here as well as unknown ones.
    return "An internal error has occurred.";
}

std::string AuthErrors::CodeFromServiceMessage(std::string_view message)
{
    // Both spaces belong to the separator: "WEAK_PASSWORD : too short" is cut at index 13 and
    // gives "WEAK_PASSWORD", while a colon without them stays in the code.
    auto separator = message.find(" : ");
    auto code = separator == std::string_view::npos ? message : message.substr(0, separator);
    // The emptiness test comes first because back() on an empty view is undefined.
    while (!code.empty() && code.back() == ' ')
        code.remove_suffix(1);
    return std::string(code);
}

}
