#pragma once
// What a backend app is configured with. The database address chooses the
// transport: "embedded:<file>" opens the in-process store kept in that file,
// "embedded::memory:" an in-process store that lives only in memory (shared by
// every app of the process that names it), "http://" and "https://" the REST
// transport.
#include <string>

namespace Platform {

// Where an app's sign-in is kept between runs: in the user's configuration folder,
// or nowhere (the many accounts of a simulator, or a demonstration on a store that
// ends with the process, must not replace the user's own sign-in).
enum class SignInPersistence { SessionFile,
    ProcessOnly };

struct BackendOptions {
    // The project name; the audience of identity tokens.
    std::string projectId;
    // Sent with every identity call. Not a secret, but never logged.
    std::string apiKey;
    std::string databaseURL;
    // Base of the identity calls and of the token refresh call (REST only).
    std::string authURL;
    std::string tokenURL;
    // A file of CA certificates that the REST transport trusts instead of the
    // system's (a server on the field with a certificate of its own).
    std::string caFile;
    SignInPersistence signInPersistence { SignInPersistence::SessionFile };

    bool operator==(const BackendOptions&) const = default;
};

}
