#pragma once
// quorvane-server: the embedded store of a data folder served over the backend's
// REST protocol — the realtime tree with its event streams, and the identity
// service — and over the SDKs' realtime protocol (WebSocket at "/.ws" on the same
// port), so that consoles, players' apps and tools on one network share one tree
// in one commit order.
//
// The data folder holds the store ("store.sqlite", which quorvane-admin --data
// opens while the server is stopped) and the key that signs ID tokens
// ("token-key", mode 0600). The first start creates an administrator and prints
// its e-mail and password once. A small fixed pool of I/O threads serves every
// connection; the store's own thread keeps the one commit order. Plain HTTP is
// served on loopback addresses only; any other address needs a certificate and key.
//
// Choices the protocol leaves open:
// - Default address 127.0.0.1:8470; `--listen 127.0.0.1:0` picks a free port.
// - Request bodies up to 16 MB (413 beyond), headers up to 16 KB (431 beyond);
//   reading a request and each write to a client have 30 s each.
// - In query strings "+" is a plus sign; spaces come as "%20". Unknown query fields
//   are ignored; query fields on a write are refused with 400.
// - Event streams answer 200 with "Connection: close" and no length: the body runs
//   until either side closes. A stream at a location the caller may not read
//   answers 200 and at once `cancel` "Permission denied". When the token expires
//   the stream gets `auth_revoked` "Auth token is expired" and closes; when the
//   server stops, `cancel` "The server is stopping.".
// - `patch` events for a multi-path update keep the update's relative paths as
//   keys, so a key may hold slashes ("a/b": replace the location a/b).
// - A query stream gets a `put` at "/" of its whole window whenever the window
//   changed.
// - `update` answers a refreshToken only when the password changed (the old
//   sessions end then); a display-name change keeps the caller's sessions.
// - Identity errors are 400 with the body of the protocol; the `key=` field is not
//   checked.
// - Administrators find an account by e-mail and set another account's password
//   with POST "/quorvane/v1/accounts:findByEmail" and ":setPassword" (a path no
//   other service serves; see IdentityService.h). Both need the caller's `idToken`
//   of an account whose profile `type` is 1; a valid token of any other account is
//   refused with 401 and the code PERMISSION_DENIED, a bad one as `lookup` refuses
//   it. An unknown e-mail answers EMAIL_NOT_FOUND (only administrators can ask).
// - Realtime connections: see RealtimeSession and SocketConnection; the limits
//   are in ServerLimits. Connections from one address of another machine beyond
//   `maxConnectionsPerAddress` (default 512) are closed at once; this machine's
//   own programs (a simulator playing thousands of players) have a limit of their
//   own, `maxLoopbackConnections` (default 16,384).
// - ID tokens: `iss` "quorvane-server/<projectId>", `aud` the projectId
//   (`--project`, default "quorvane"), `sub` and `user_id` the account, `email`.
#include "server/identity/HashingQueue.h"
#include "server/identity/SignInGuard.h"

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Platform {
class EmbeddedAccounts;
class EmbeddedStore;
}

namespace Record {
class MatchRecorder;
class TimelineFile;
}

namespace Server {

class DatabaseService;
class DisconnectLedger;
class HttpListener;
class RealtimeService;
class IdTokens;
class IdentityService;
class OutputBudget;
class StreamHub;
class TileService;
class TimelineService;
class CrossOrigin;
struct ServerRequest;
class Exchange;

struct ServerSettings {
    std::filesystem::path dataFolder;
    std::string address { "127.0.0.1" };
    unsigned short port { 8470 };
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    std::string projectId { "quorvane" };
    int ioThreads { 4 };
    // Open connections (HTTP and realtime together) allowed from one address of
    // another machine, and from one loopback address (high: this machine's own
    // consoles, simulators and tools play thousands of players); 0 allows any number.
    int maxConnectionsPerAddress { 512 };
    int maxLoopbackConnections { 16384 };
    // How password guessing is slowed down and refused.
    SignInGuard::Policy signInGuard;
    // How many calls may wait for password hashing.
    HashingQueue::Shares hashing;
    // A tile folder or MBTiles file served at /tiles/{z}/{x}/{y}.png; none when empty.
    std::filesystem::path tiles;
    // The web origins whose pages may call the server; empty: any.
    std::vector<std::string> allowedOrigins;
    // Anonymous sign-ups, and how many one address may make within ten minutes.
    bool allowAnonymous { true };
    int anonymousSignUpsPerAddress { 20 };
};

class QuorvaneServer {
public:
    static constexpr const char* StoreFileName = "store.sqlite";
    static constexpr const char* TokenKeyFileName = "token-key";
    // Where a server without a terminal leaves the first administrator's password.
    static constexpr const char* FirstRunCredentialsFileName = "first-administrator.txt";

    explicit QuorvaneServer(ServerSettings settings);
    ~QuorvaneServer();
    QuorvaneServer(const QuorvaneServer&) = delete;
    QuorvaneServer& operator=(const QuorvaneServer&) = delete;

    // Opens the store and starts listening; the first start prints the first
    // administrator on `output`. Empty on success, else why it could not start.
    std::string Start(std::ostream& output);
    // Stops listening, ends the streams with `cancel`, runs the on-disconnect writes
    // of the realtime clients still connected and closes the store once the writes
    // in progress have committed. Safe to call more than once.
    void Stop();

    unsigned short Port() const;
    std::string BaseUrl() const;
    const IdTokens& Tokens() const { return *_tokens; }
    std::shared_ptr<Platform::EmbeddedStore> Store() const { return _store; }
    // What output waits for slow clients, for every transport to claim from.
    std::shared_ptr<OutputBudget> Output() const { return _output; }

    // Whether an address may be served over plain HTTP.
    static bool IsLoopback(const std::string& address);

private:
    void Route(ServerRequest request, std::shared_ptr<Exchange> exchange);

    ServerSettings _settings;
    boost::asio::io_context _io;
    std::shared_ptr<Platform::EmbeddedStore> _store;
    std::shared_ptr<Platform::EmbeddedAccounts> _accounts;
    std::unique_ptr<IdTokens> _tokens;
    std::unique_ptr<StreamHub> _hub;
    std::unique_ptr<DatabaseService> _database;
    std::unique_ptr<IdentityService> _identity;
    std::unique_ptr<DisconnectLedger> _ledger;
    std::unique_ptr<TileService> _tiles;
    std::unique_ptr<RealtimeService> _realtime;
    std::shared_ptr<Record::TimelineFile> _timelines;
    std::shared_ptr<Record::MatchRecorder> _recorder;
    std::unique_ptr<TimelineService> _timeline;
    std::shared_ptr<const CrossOrigin> _crossOrigin;
    std::shared_ptr<OutputBudget> _output;
    std::shared_ptr<HttpListener> _listener;
    std::vector<std::thread> _threads;
    bool _running { false };
};

}
