/*
 * Builds the server from its settings, runs it on a pool of I/O threads and takes it down again.
 * Start goes from checks that change nothing on disk to the store, the token key, the services and
 * last the listener, and returns the reason as text at the first failure. Requests then reach
 * Route, which picks a service by path, while committed writes reach the stream hub, the realtime
 * service and the recorder through one observer on the store. Stop works in a fixed order: clients
 * are told and threads joined before the services go, and the store goes last.
 */
#include "server/QuorvaneServer.h"

#include "backend/schema/FirstRunAdministrator.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Log.h"
#include "record/MatchRecorder.h"
#include "server/OutputBudget.h"
#include "server/ServerLimits.h"
#include "server/http/CrossOrigin.h"
#include "server/http/DatabaseService.h"
#include "server/http/HttpListener.h"
#include "server/http/RefusalLog.h"
#include "server/http/RequestTarget.h"
#include "server/http/StreamHub.h"
#include "server/http/TileService.h"
#include "server/http/TimelineService.h"
#include "server/identity/IdTokens.h"
#include "server/identity/IdentityService.h"
#include "server/realtime/DisconnectLedger.h"
#include "server/realtime/RealtimeService.h"

#include <boost/asio/ssl/context.hpp>

#include <array>
#include <future>
#include <pthread.h>

namespace Server {
namespace {
// The failure message in Start spells out these 30 seconds as text, so the two change together.
constexpr auto openTimeout = std::chrono::seconds(30);
// Stop waits this long at most for the streams and again for the store, so the two waits can add
// up to 20 seconds.
constexpr auto stopTimeout = std::chrono::seconds(10);
// Time for the last events and answers to reach the clients before the threads end.
constexpr auto drainTime = std::chrono::milliseconds(300);

std::shared_ptr<boost::asio::ssl::context> TlsContext(const ServerSettings& settings, std::string& error)
{
    auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    boost::system::error_code problem;
    context->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 | boost::asio::ssl::context::no_sslv3
            | boost::asio::ssl::context::no_tlsv1 | boost::asio::ssl::context::no_tlsv1_1 | boost::asio::ssl::context::single_dh_use,
        problem);
    // TLS 1.2 only with forward secrecy and authenticated encryption; TLS 1.3 keeps
    // its own suites, which all are.
    SSL_CTX_set_cipher_list(context->native_handle(),
        "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
        "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
    context->use_certificate_chain_file(settings.tlsCertificateFile, problem);
    if (problem) {
        error = "the certificate " + settings.tlsCertificateFile + " cannot be used: " + problem.message();
        return nullptr;
    }
    // The key comes after the certificate: OpenSSL then compares the two, and a key that belongs
    // to another certificate fails here instead of at the first handshake.
    context->use_private_key_file(settings.tlsKeyFile, boost::asio::ssl::context::pem, problem);
    if (problem) {
        error = "the key " + settings.tlsKeyFile + " cannot be used: " + problem.message();
        return nullptr;
    }
    return context;
}
}

QuorvaneServer::QuorvaneServer(ServerSettings settings)
    : _settings(std::move(settings))
{
}

QuorvaneServer::~QuorvaneServer() { Stop(); }

// localhost is the one name known here; any other host name fails to parse and counts as not
// loopback, while the whole 127.x.x.x range and ::1 pass.
bool QuorvaneServer::IsLoopback(const std::string& address)
{
    if (address == "localhost")
        return true;
    boost::system::error_code error;
    auto parsed = boost::asio::ip::make_address(address, error);
    return !error && parsed.is_loopback();
}

// The listener's port rather than the configured one, since a configured 0 lets the system choose.
// The answer is 0 while there is no listener.
unsigned short QuorvaneServer::Port() const { return _listener ? _listener->Port() : 0; }

std::string QuorvaneServer::BaseUrl() const
{
    // Among IP addresses only IPv6 ones hold a colon, and a URL needs brackets around them to keep
    // the port apart: ::1 becomes [::1].
    bool v6 = _settings.address.find(':') != std::string::npos;
    std::string host = v6 ? "[" + _settings.address + "]" : _settings.address;
    return (_settings.tlsCertificateFile.empty() ? "http://" : "https://") + host + ":" + std::to_string(Port());
}

std::string QuorvaneServer::Start(std::ostream& output)
{
    if (_running)
        return {};
    bool tls = !_settings.tlsCertificateFile.empty() || !_settings.tlsKeyFile.empty();
    if (tls && (_settings.tlsCertificateFile.empty() || _settings.tlsKeyFile.empty()))
        return "--tls-cert and --tls-key go together.";
    if (!tls && !IsLoopback(_settings.address))
        return "plain HTTP is served on loopback addresses only; give --tls-cert FILE --tls-key FILE to listen on " + _settings.address + ".";
    boost::system::error_code addressError;
    // make_address reads numeric addresses and resolves no names, so localhost is swapped for its
    // number first.
    auto address = boost::asio::ip::make_address(_settings.address == "localhost" ? "127.0.0.1" : _settings.address, addressError);
    if (addressError)
        return "the address " + _settings.address + " is not an IP address.";
    std::shared_ptr<boost::asio::ssl::context> tlsContext;
    std::string error;
    if (tls && !(tlsContext = TlsContext(_settings, error)))
        return error;

    std::error_code folderError;
    // create_directories answers false for a folder that was already there, which is how the two
    // cases are told apart below.
    bool made = std::filesystem::create_directories(_settings.dataFolder, folderError);
    if (folderError)
        return "the data folder " + _settings.dataFolder.string() + " cannot be made: " + folderError.message() + ".";
    // A folder made here holds the accounts and the token key: for its owner only.
    // One that existed keeps the permissions its owner gave it.
    if (made)
        std::filesystem::permissions(_settings.dataFolder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, folderError);

    _store = ZELK::FirstRunAdministrator::EnsureInFile((_settings.dataFolder / StoreFileName).string(), output);
    auto opened = _store->WhenOpen();
    // Waiting too long and a failed open both end here: a faulted open answers with its own
    // message, anything else with the timeout text.
    if (!opened.Wait(openTimeout) || !opened.IsCompletedSuccessfully())
        return opened.IsFaulted() ? opened.Error().message : "the store did not open within 30 seconds.";
    _tokens = IdTokens::Open(_settings.dataFolder / TokenKeyFileName, _settings.projectId, error);
    if (!_tokens)
        return error + ".";
    _accounts = std::make_shared<Platform::EmbeddedAccounts>(_store);
    _hub = std::make_unique<StreamHub>(_store, *_tokens);
    _ledger = std::make_unique<DisconnectLedger>(_store);
    // What connections the last run did not see end left, before any new one comes.
    if (!_ledger->RunLeftOver())
        return "the on-disconnect writes left by the last run did not finish within 30 seconds.";
    // Keeps a bare pointer to the ledger and a reference to the tokens, so both are made before it
    // and Stop drops it before the ledger.
    _realtime = std::make_unique<RealtimeService>(_store, *_tokens, _ledger.get(), _io.get_executor());
    std::string timelineFile = Record::TimelineFile::BesideStore(_store->Location());
    _timelines = std::make_shared<Record::TimelineFile>(timelineFile, error);
    if (!error.empty())
        return error + ".";
    _recorder = std::make_shared<Record::MatchRecorder>(_timelines);
    // The callback shares ownership of the recorder, as it may run after this line. Without a tree
    // there is nothing to resume from.
    _store->Inspect([recorder = _recorder](const Platform::MemoryTree* tree, const Platform::TaskError*) {
        if (tree)
            recorder->Resume(*tree);
    });
    // The three pointers are bare, so the observer must be off the store before Stop destroys what
    // they point to.
    _store->SetWriteObserver([hub = _hub.get(), realtime = _realtime.get(), recorder = _recorder.get()](
                                 const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write) {
        // Each part sees the tree during this call and may return work for later. The store gets
        // one function that runs the returned ones in this order, or an empty one when none has
        // anything to do.
        std::array<std::function<void()>, 3> parts { hub->OnWrite(tree, write), realtime->OnWrite(tree, write), recorder->OnWrite(tree, write) };
        if (!parts[0] && !parts[1] && !parts[2])
            return std::function<void()> {};
        return std::function<void()>([parts = std::move(parts)] {
            for (auto& part : parts)
                if (part)
                    part();
        });
    });
    _output = std::make_shared<OutputBudget>(ServerLimits::MaxQueuedBytesPerAddress, ServerLimits::MaxQueuedBytes);
    _database = std::make_unique<DatabaseService>(_store, *_tokens, *_hub, _io.get_executor());
    _timeline = std::make_unique<TimelineService>(_store, *_tokens, timelineFile, _io.get_executor());
    _identity = std::make_unique<IdentityService>(_accounts, _store, *_tokens, _io.get_executor(),
        IdentityService::Policy { _settings.allowAnonymous, _settings.anonymousSignUpsPerAddress }, _settings.signInGuard, _settings.hashing);
    std::unique_ptr<Platform::TileArchive> tiles;
    // Without a tile setting the archive stays null, but the service is still made because Route
    // calls it without a check.
    if (!_settings.tiles.empty() && !(tiles = Platform::TileArchive::Open(_settings.tiles, error)))
        return "cannot serve map tiles: " + error + ".";
    _tiles = std::make_unique<TileService>(std::move(tiles));
    _crossOrigin = std::make_shared<const CrossOrigin>(_settings.allowedOrigins);
    // The router captures this and the realtime service goes in as a bare pointer, so the listener
    // is the first service Stop drops.
    _listener = std::make_shared<HttpListener>(
        _io, [this](ServerRequest request, std::shared_ptr<Exchange> exchange) { Route(std::move(request), std::move(exchange)); }, _realtime.get(),
        std::make_shared<ConnectionSlots>(_settings.maxConnectionsPerAddress, _settings.maxLoopbackConnections, _output), tlsContext, _crossOrigin);
    if (auto problem = _listener->Listen({ address, _settings.port }); !problem.empty())
        return "cannot listen on " + _settings.address + ":" + std::to_string(_settings.port) + ": " + problem + ".";
    // No failure return lies below this point, so a refused Start leaves no thread behind.
    // Accepting begins before the threads, because run returns at once when the io_context has no
    // work.
    _listener->Accept();
    // A setting of 0 or less still gives one thread.
    for (int i = 0; i < std::max(1, _settings.ioThreads); ++i) {
        _threads.emplace_back([this] { _io.run(); });
        pthread_setname_np(_threads.back().native_handle(), "server-io");
    }
    _running = true;
    Platform::Log::Info("quorvane-server started: serving " + _settings.dataFolder.string() + " at " + BaseUrl());
    return {};
}

void QuorvaneServer::Stop()
{
    if (!_running)
        return;
    _running = false;
    Platform::Log::Info("quorvane-server is stopping.");
    _listener->Close();
    std::promise<void> cancelled;
    _hub->CancelAll("The server is stopping.", [&cancelled] { cancelled.set_value(); });
    cancelled.get_future().wait_for(stopTimeout);
    _identity->Stop();
    // The I/O threads still run during this pause and can write out what was queued; after
    // _io.stop they pick up no more handlers.
    std::this_thread::sleep_for(drainTime);
    _io.stop();
    // Once joined, no thread of the pool can be inside Route or a service, which the resets below
    // rely on.
    for (auto& thread : _threads)
        thread.join();
    _threads.clear();
    // The connections are gone without ending: their on-disconnect writes run now.
    if (!_ledger->RunLeftOver())
        Platform::Log::Error("The on-disconnect writes of the last connections did not finish within 30 seconds.");
    // The hub must not hear of writes still queued in the store once it is gone.
    std::promise<void> detached;
    _store->SetWriteObserver({});
    _store->Inspect([&detached](const Platform::MemoryTree*, const Platform::TaskError*) { detached.set_value(); });
    detached.get_future().wait_for(stopTimeout);
    // Users go before what they use: the listener before the realtime service, the realtime
    // service before the ledger, and the store after them all.
    _listener.reset();
    _identity.reset();
    _tiles.reset();
    _database.reset();
    _accounts.reset();
    _realtime.reset();
    _ledger.reset();
    _hub.reset();
    _timeline.reset();
    _recorder.reset();
    _timelines.reset();
    _store.reset();
    Platform::Log::Info("quorvane-server stopped.");
}

void QuorvaneServer::Route(ServerRequest request, std::shared_ptr<Exchange> exchange)
{
    // A preflight is answered for any target, even one that would not parse below.
    if (request.method == "OPTIONS")
        return exchange->Respond(_crossOrigin->Preflight(request));
    auto target = RequestTarget::Parse(request.target);
    if (!target || !target->path.starts_with('/')) {
        RefusalLog::Refused("malformed", request.method, "(target)", "the address is not valid");
        return exchange->Respond({ 400, ServerLimits::ErrorBody("The address of the request is not valid.") });
    }
    if (target->path == "/.lp")
        return _realtime->LongPolls().Handle(request, *target, std::move(exchange));
    // The first match wins, so a path ending in .json goes to the database even when it starts
    // like another service's: /tiles/1.json does.
    if (target->path.ends_with(".json"))
        return _database->Handle(request, *target, std::move(exchange));
    // An empty result from MatchOf or MethodOf means that the path is not for that service.
    if (auto matchId = TimelineService::MatchOf(target->path); !matchId.empty())
        return _timeline->Handle(request, *target, std::move(matchId), std::move(exchange));
    if (auto method = IdentityService::MethodOf(target->path); !method.empty())
        return _identity->Handle(request, std::move(method), std::move(exchange));
    if (TileService::IsTilePath(target->path))
        return _tiles->Handle(request, target->path, exchange);
    RefusalLog::Refused("unknown", request.method, target->path, "nothing is served there");
    exchange->Respond({ 404, ServerLimits::ErrorBody("Nothing is served at this address; the database is at /<path>.json.") });
}

}
