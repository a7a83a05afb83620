#pragma once
// The first run on an embedded store: a console that nobody can sign in to is of
// no use, so when the store the console is configured with holds no administrator,
// one is created with a random password. The e-mail and the password are printed
// once; the store keeps only the password's hash. Later runs find the
// administrator and change nothing. More accounts come from
// `quorvane-admin add-account … --admin`.
//
// Only embedded file stores are looked at: a store in memory starts empty on every
// run, and a served store has administrators of its own. It lives with the records,
// below both the console and the server, which share it.
#include "platform/backend/BackendOptions.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace Platform {
class EmbeddedStore;
}

namespace ZELK {

class FirstRunAdministrator {
public:
    static constexpr const char* email = "admin@quorvane.local";
    static constexpr const char* displayName = "Administrator";

    struct Credentials {
        std::string email;
        std::string password;
    };

    // Looks at the store of `options` and creates the administrator when there is
    // none, printing the credentials on `output` (never a log: the caller decides
    // where they may be shown) and giving them to `created` when it is not null.
    // Problems are logged; the console starts anyway. The store stays open for as
    // long as the returned handle lives, so the console's own app shares it instead
    // of opening the file again.
    static std::shared_ptr<Platform::EmbeddedStore> Ensure(const Platform::BackendOptions& options, std::ostream& output, Credentials* created = nullptr);
    // The same for a store file named directly (a server's store); null when the
    // name is empty.
    static std::shared_ptr<Platform::EmbeddedStore> EnsureInFile(const std::string& file, std::ostream& output, Credentials* created = nullptr);

    // The embedded file an address names, or empty for any other address.
    static std::string StoreFile(const std::string& databaseURL);
    // A password of `length` characters drawn uniformly from letters and digits that
    // cannot be mistaken for one another.
    static std::string RandomPassword(int length = 16);
};

}
