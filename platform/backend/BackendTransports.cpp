#include "platform/backend/BackendTransports.h"

#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/rest/RestAuthTransport.h"
#include "platform/backend/rest/RestDatabaseTransport.h"
#include "platform/backend/rest/RestIdentity.h"
#include "platform/backend/rest/RestTokenSource.h"
#include "platform/core/Log.h"
#include "platform/net/Url.h"

namespace Platform {
namespace {
// Transports for options that lead nowhere: every call faults with the reason.
class FailedDatabaseTransport : public DatabaseTransport {
public:
    explicit FailedDatabaseTransport(TaskError error)
        : _error(std::move(error)) { }

    Task<DataSnapshot> Get(std::string, QueryParams) override { return Task<DataSnapshot>::FromError(_error); }
    Task<> Set(std::string, std::string) override { return Task<>::FromError(_error); }
    Task<> Update(std::string, DatabaseUpdate) override { return Task<>::FromError(_error); }
    // The sink is called before this returns, so a subscriber must be ready for the error before
    // it has its subscription number. The error is a local, and the pointer to it is valid only
    // during that call.
    std::uint64_t Subscribe(std::string, QueryParams, WindowSink sink) override
    {
        DatabaseError error { _error.code, _error.message };
        sink(nullptr, &error);
        return 0;
    }
    // Nothing was registered, so there is nothing to undo for the 0 that Subscribe returned.
    void Unsubscribe(std::uint64_t) override { }

private:
    TaskError _error;
};

class FailedAuthTransport : public AuthTransport {
public:
    explicit FailedAuthTransport(TaskError error)
        : _error(std::move(error)) { }

    Task<AuthSession> SignIn(std::string, std::string) override { return Task<AuthSession>::FromError(_error); }
    Task<AuthSession> SignUp(std::string, std::string) override { return Task<AuthSession>::FromError(_error); }
    Task<AuthSession> Refresh(std::string) override { return Task<AuthSession>::FromError(_error); }
    Task<AuthUser> Lookup(AuthSession) override { return Task<AuthUser>::FromError(_error); }
    Task<AuthSession> UpdateDisplayName(AuthSession, std::string) override { return Task<AuthSession>::FromError(_error); }
    Task<> SendPasswordReset(std::string) override { return Task<>::FromError(_error); }

private:
    TaskError _error;
};

constexpr std::string_view embeddedScheme = "embedded:";
}

BackendTransports BackendTransports::Failed(TaskError error)
{
    return { std::make_shared<FailedAuthTransport>(error), std::make_shared<FailedDatabaseTransport>(error) };
}

BackendTransports BackendTransports::Create(const BackendOptions& options)
{
    const auto& address = options.databaseURL;
    if (address.starts_with(embeddedScheme)) {
        // Only the first "embedded:" is removed, so "embedded:/tmp/a.sqlite" gives "/tmp/a.sqlite"
        // and "embedded::memory:" gives ":memory:".
        auto location = address.substr(embeddedScheme.size());
        if (location.empty()) {
            Log::Error("The database address \"embedded:\" names no file.");
            return Failed({ "store-unavailable", "The database address \"embedded:\" names no file." });
        }
        auto store = EmbeddedStore::Open(location);
        // The accounts and the tree work on the same store object, and each side holds a share, so
        // it lives until both have let go.
        return { std::make_shared<EmbeddedAccounts>(store), store };
    }
    if (address.starts_with("http://") || address.starts_with("https://")) {
        auto parsed = Url::Parse(address);
        if (!parsed || parsed->host.empty() || !parsed->query.empty() || !parsed->fragment.empty()) {
            Log::Error("The database address \"" + address + "\" is not a usable web address.");
            return Failed({ "invalid-path", "The database address \"" + address + "\" is not a usable web address." });
        }
        auto identity = std::make_shared<const RestIdentity>(options);
        // One token source goes to both transports, so the identity side and the tree requests
        // work with the same tokens.
        auto tokens = std::make_shared<RestTokenSource>(identity);
        return { std::make_shared<RestAuthTransport>(identity, tokens), std::make_shared<RestDatabaseTransport>(options, tokens) };
    }
    Log::Error("The database address \"" + address + "\" is not understood; use embedded:<file>, embedded::memory: or an http(s) address.");
    return Failed({ "invalid-path", "The database address \"" + address + "\" is not understood." });
}

}
