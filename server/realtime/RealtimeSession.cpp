/*
 * Turns one client's JSON messages into store operations and answer frames. Receive parses and
 * counts a message, Dispatch picks a handler by its action, and the handler checks the body before
 * it queues the rest on the store, where the account, the listens and the on-disconnect writes are
 * read and changed. A counted request must be answered exactly once, because Answer gives back
 * what Count took and may set reading going again. Sign-in, sign-out and expiry change the account
 * and then have the listens checked again. Closed ends the listens and runs the on-disconnect
 * writes.
 */
#include "server/realtime/RealtimeSession.h"

#include "platform/backend/DatabaseError.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/TreeValue.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "server/ServerLimits.h"
#include "server/ServerValues.h"
#include "server/http/RequestJson.h"
#include "server/identity/IdTokens.h"
#include "server/realtime/DisconnectLedger.h"
#include "server/realtime/ListenHub.h"
#include "server/realtime/ListenQuery.h"
#include "server/realtime/RealtimeFrames.h"
#include "server/realtime/SdkHash.h"
#include "server/rules/AccessRules.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <random>

namespace Server {
namespace {
using Platform::DatabaseError;
using Platform::Json;
using Platform::TaskError;

constexpr const char* permissionDenied = "Permission denied";
// Serves both as the error code that Write's hash check returns and as the status sent to the
// client.
constexpr const char* staleCode = "datastale";

// Gives the text as an escaped JSON string, since Answer puts its data into the frame as ready
// JSON.
std::string Quoted(std::string_view text) { return RealtimeFrames::Text(Json(std::string(text))); }

// The status a failed write or read answers with.
std::string_view StatusOf(const std::string& code)
{
    if (code == DatabaseError::PermissionDenied)
        return "permission_denied";
    if (code == staleCode)
        return staleCode;
    if (code == DatabaseError::ValueTooLarge)
        return "too_big";
    if (code == DatabaseError::StoreUnavailable)
        return "unavailable";
    if (code == DatabaseError::InternalError)
        return "internal_error";
    // Codes without a case of their own end here, InvalidPath for one.
    return "invalid_data";
}

// Four random numbers of eight hex digits each, zeros in front included, make an id of 32
// characters.
std::string SessionId()
{
    std::random_device random;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        // Eight digits and the terminating zero.
        char part[9];
        std::snprintf(part, sizeof part, "%08x", random());
        id += part;
    }
    return id;
}

// The request number of a data message the SDKs wrote, read from its first bytes
// ({"t":"d","d":{"r":N,...) when the rest does not parse.
std::optional<std::int64_t> RequestNumberOf(std::string_view message)
{
    std::string compact;
    // Spaces are dropped so that `{ "t": "d", ...` matches the prefix as well. Only the first 64
    // bytes are looked at, so the cost does not grow with a large broken message.
    for (char c : message.substr(0, 64))
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            compact += c;
    constexpr std::string_view prefix = R"({"t":"d","d":{"r":)";
    if (!compact.starts_with(prefix))
        return std::nullopt;
    std::int64_t number = 0;
    auto digits = std::string_view(compact).substr(prefix.size());
    auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number counts only when a comma or a brace follows it within those bytes: `"r":12,`
    // gives 12, while `"r":1.5` stops at the point and gives nothing. Digits that run to the end
    // of the window may have been cut short, and the answer would then carry another request's
    // number.
    if (problem != std::errc() || end == digits.data() || end == digits.data() + digits.size() || (*end != ',' && *end != '}'))
        return std::nullopt;
    return number;
}

// The Host the client named, when it is a plain host name or address.
std::string SafeHost(std::string_view host)
{
    // Brackets and colons let an IPv6 address with a port through, such as `[::1]:80`. An empty
    // name, one over 255 characters or one with any other character, such as a quote or a slash,
    // becomes "localhost". The cast is needed because std::isalnum is undefined for negative
    // values.
    bool plain = !host.empty() && host.size() <= 255;
    for (char c : host)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
    return plain ? std::string(host) : std::string("localhost");
}

// The locations a write replaces, as the store will see them: the access rules are
// asked about an on-disconnect write when it is registered.
std::optional<DatabaseError> WriteListOf(const std::string& path, bool merge, Json value, Platform::EmbeddedStore::WriteList& writes)
{
    // A plain write replaces one location. A merge replaces one for each key, and the keys may
    // themselves be paths: `b/c` in a merge at `a` stands for `a/b/c`.
    if (!merge) {
        if (auto error = Platform::TreeValue::Normalize(value, Platform::DatabasePath::Depth(path)))
            return error;
        writes.emplace_back(path, std::move(value));
        return std::nullopt;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::string relative;
        // An empty relative path would name the merge's own location, so it is refused like a
        // malformed one. On an error `writes` may already hold earlier entries; the caller must
        // not use the list then.
        if (auto problem = Platform::DatabasePath::Normalize(it.key(), relative); !problem.empty() || relative.empty())
            return DatabaseError { DatabaseError::InvalidPath, problem.empty() ? "An update path is empty." : problem };
        auto full = Platform::DatabasePath::Join(path, relative);
        Json child = std::move(it.value());
        if (auto error = Platform::TreeValue::Normalize(child, Platform::DatabasePath::Depth(full)))
            return error;
        writes.emplace_back(std::move(full), std::move(child));
    }
    return std::nullopt;
}

// Fills in the server values of a write (merge: an object of relative paths).
std::optional<TaskError> ResolveServerValues(bool merge, const Platform::MemoryTree& tree, const std::string& path, Json& value)
{
    return ServerValues::ResolveWrite(merge ? Platform::EmbeddedStore::WriteKind::UpdateJson : Platform::EmbeddedStore::WriteKind::Set, tree, path, value);
}
}

// One data message on its way through the handlers. Receive makes sure that `body` is an object,
// which Field relies on, and Dispatch fills in `path` in its normalized form for the actions that
// need one.
struct RealtimeSession::Request {
    Ticket ticket;
    std::string action;
    Json body;
    std::string path;

    // Null when the body has no such field. The pointer leads into `body`, so it must not be used
    // after that value has been moved out.
    const Json* Field(const char* name) const
    {
        auto found = body.find(name);
        return found == body.end() ? nullptr : &*found;
    }
};

// The budget starts full, so a new client may send a whole burst at once. The strand is kept only
// as the timer's executor, and Authenticate gets back to it from there.
RealtimeSession::RealtimeSession(Services services, std::weak_ptr<FrameSink> sink, boost::asio::any_io_executor strand)
    : _services(std::move(services))
    , _sink(std::move(sink))
    , _expiry(std::move(strand))
    , _sessionId(SessionId())
    , _requestBudget(ServerLimits::RequestBurst)
    , _budgetTime(std::chrono::steady_clock::now())
{
}

std::string RealtimeSession::Hello(std::string_view host) const { return RealtimeFrames::Hello(ServerValues::NowMilliseconds(), SafeHost(host), _sessionId); }

// The sink is let go after the lock: it may be the last owner of this session.
void RealtimeSession::Push(std::shared_ptr<const std::string> frame)
{
    // Declared before the lock and therefore destroyed after it, which is what keeps a last
    // release from happening under `_sinkLock`. When the sink is already gone the frame is
    // dropped.
    std::shared_ptr<FrameSink> sink;
    std::lock_guard lock(_sinkLock);
    if ((sink = _sink.lock()))
        sink->SendFrame(std::move(frame));
}

std::shared_ptr<FrameSink> RealtimeSession::Sink() const
{
    std::lock_guard lock(_sinkLock);
    return _sink.lock();
}

void RealtimeSession::SwitchSink(std::weak_ptr<FrameSink> next, std::shared_ptr<const std::string> lastFrame)
{
    std::shared_ptr<FrameSink> sink;
    std::lock_guard lock(_sinkLock);
    // The last frame and the change of sink happen under the same lock that Push takes. No frame
    // can slip in between: earlier ones went to the old sink, later ones go to the next.
    if ((sink = _sink.lock()))
        sink->EndTransmission(std::move(lastFrame));
    _sink = std::move(next);
}

void RealtimeSession::Answer(const Ticket& ticket, std::string_view status, std::string_view dataJson)
{
    Push(std::make_shared<const std::string>(RealtimeFrames::Answer(ticket.number, status, dataJson)));
    // fetch_sub returns the value from before, so the own share is taken off again to get what is
    // left.
    auto requests = _waiting.fetch_sub(1, std::memory_order_acq_rel) - 1;
    auto bytes = _waitingBytes.fetch_sub(ticket.bytes, std::memory_order_acq_rel) - ticket.bytes;
    // Reading resumes only when both counts are down to half their limits, not just below them, so
    // a busy connection does not stop and start with each answer. With a limit of 100 requests,
    // that would be at 50. The exchange comes last and clears the mark, so a single caller resumes
    // reading for each pause.
    if (requests <= ServerLimits::MaxWaitingRequests / 2 && bytes <= ServerLimits::MaxWaitingBytes / 2 && _pausedForAnswers.exchange(false))
        if (auto sink = Sink())
            sink->ResumeReading();
}

bool RealtimeSession::TooMuchWaiting() const
{
    return _waiting.load(std::memory_order_acquire) >= ServerLimits::MaxWaitingRequests
        || _waitingBytes.load(std::memory_order_acquire) >= ServerLimits::MaxWaitingBytes;
}

RealtimeSession::Pause RealtimeSession::ReadPause()
{
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - _budgetTime).count();
    _budgetTime = now;
    // The budget refills with the time passed since the last call, up to the burst. Count may have
    // taken it below zero: at 10 requests per second, a budget of -1 would be back at 1 after 0.2
    // seconds.
    _requestBudget = std::min(ServerLimits::RequestBurst, _requestBudget + seconds * ServerLimits::RequestsPerSecond);
    if (TooMuchWaiting()) {
        // Marked first, then checked again: the answer that brings the count down
        // either sees the mark and resumes reading, or this sees the count.
        _pausedForAnswers.store(true, std::memory_order_release);
        // If the count has fallen meanwhile and the mark is still set, it is taken back here and
        // the rate is judged as usual. If an answer has already taken the mark, that answer is
        // calling ResumeReading, so the pause is still reported for the resume to end.
        if (TooMuchWaiting() || !_pausedForAnswers.exchange(false))
            return { Pause::Kind::UntilAnswered, {} };
    }
    if (_requestBudget >= 1) {
        _throttledSince.reset();
        return {};
    }
    if (!_throttledSince)
        _throttledSince = now;
    // The time until one whole request fits again: at 100 requests per second, a budget of 0.5
    // would mean a wait of 5 milliseconds.
    auto wait = std::chrono::duration<double>((1 - _requestBudget) / ServerLimits::RequestsPerSecond);
    return { Pause::Kind::ForTime, std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait) };
}

bool RealtimeSession::Flooding() const { return _throttledSince && std::chrono::steady_clock::now() - *_throttledSince > ServerLimits::MaxThrottledTime; }

bool RealtimeSession::Receive(std::string_view message)
{
    Json frame;
    if (!RequestJson::ReadMessage(message, frame) || !frame.is_object()) {
        // A request whose number can still be read is answered; without one nothing
        // can be, and the client is out of step with the protocol.
        auto number = RequestNumberOf(message);
        if (!number)
            return false;
        // Counted although it is never dispatched, because Answer subtracts the same ticket.
        // Without this the unsigned counters would wrap to huge values and reading would stop.
        Count({ *number, message.size() });
        Answer({ *number, message.size() }, "invalid_data", Quoted("The message is not valid JSON."));
        return true;
    }
    auto type = frame.find("t");
    auto data = frame.find("d");
    // Control and data messages share this envelope. False makes the transport close the
    // connection.
    if (type == frame.end() || data == frame.end() || !data->is_object())
        return false;
    // Control messages are not counted, since no Answer gives their share back. Kinds not handled
    // here are ignored and the connection stays open.
    if (*type == "c") {
        auto kind = data->find("t");
        if (kind != data->end() && *kind == "p")
            Push(std::make_shared<const std::string>(RealtimeFrames::Pong()));
        // The handler is taken out before it is called, so it runs at most once, even if the
        // client repeats the message or the handler sets a new one.
        if (kind != data->end() && *kind == "n" && _onEndOfTransmission)
            std::exchange(_onEndOfTransmission, {})();
        return true;
    }
    if (*type != "d")
        return false;
    auto number = data->find("r");
    auto action = data->find("a");
    // Without a number nothing can be answered; the SDKs always send one.
    if (number == data->end() || !number->is_number_integer())
        return true;
    Request request;
    // The ticket holds the size of the whole message, not of its body, and carries it along so
    // that Answer subtracts exactly what Count added.
    request.ticket = { number->get<std::int64_t>(), message.size() };
    Count(request.ticket);
    if (action != data->end() && action->is_string())
        request.action = action->get<std::string>();
    // A missing or odd body becomes an empty object, so the handlers find no fields and answer
    // with their own errors.
    if (auto body = data->find("b"); body != data->end() && body->is_object())
        request.body = std::move(*body);
    else
        request.body = Json::object();
    Dispatch(std::move(request));
    return true;
}

// The budget belongs to the strand and is a plain number. The two counters are atomic because
// answers lower them from the store's thread.
void RealtimeSession::Count(const Ticket& ticket)
{
    _requestBudget -= 1;
    _waiting.fetch_add(1, std::memory_order_acq_rel);
    _waitingBytes.fetch_add(ticket.bytes, std::memory_order_acq_rel);
}

// Each branch either answers at once or hands the ticket to a handler that will. Actions without a
// path are settled first; for the others the path is checked here once, so the handlers can take
// `request.path` as normalized and not too deep.
void RealtimeSession::Dispatch(Request request)
{
    const auto& action = request.action;
    if (action == "s")
        return Answer(request.ticket, "ok", "{}");
    if (action == "auth" || action == "gauth")
        return Authenticate(request);
    if (action == "unauth")
        return SignOut(request);
    bool needsPath = action == "q" || action == "n" || action == "g" || action == "p" || action == "m" || action == "o" || action == "om" || action == "oc";
    // The action comes from the client and may be of any length, so only its first 40 characters
    // are echoed.
    if (!needsPath)
        return Answer(request.ticket, "invalid_request", Quoted("Unknown request \"" + action.substr(0, 40) + "\"."));
    const Json* path = request.Field("p");
    if (!path || !path->is_string())
        return Answer(request.ticket, "invalid_request", Quoted("The request has no path."));
    if (auto problem = Platform::DatabasePath::Normalize(path->get_ref<const std::string&>(), request.path); !problem.empty())
        return Answer(request.ticket, "invalid_data", Quoted(problem));
    if (Platform::DatabasePath::Depth(request.path) > Platform::DatabasePath::MaxDepth)
        return Answer(request.ticket, "invalid_data", Quoted("The path is deeper than 31 levels."));
    if (action == "q" || action == "n")
        return Listen(request, action == "q");
    if (action == "g")
        return Get(request);
    if (action == "p" || action == "m")
        return Write(request, action == "m");
    if (action == "o" || action == "om")
        return OnDisconnect(request, action == "om");
    // Only "oc" is left here, as the other actions that need a path have returned above.
    CancelOnDisconnect(request);
}

// The token is verified before the store is asked, so that work stays off the store's thread. The
// result is applied there, in order with the client's other requests.
void RealtimeSession::Authenticate(Request& request)
{
    const Json* credential = request.Field("cred");
    auto checked = credential && credential->is_string() ? _services.tokens->Verify(credential->get_ref<const std::string&>(), IdTokens::NowSeconds())
                                                         : IdTokens::Checked {};
    _services.store->Inspect([self = shared_from_this(), ticket = request.ticket, checked](const Platform::MemoryTree* tree, const TaskError*) {
        bool valid = checked.verdict == IdTokens::Verdict::Valid;
        // A failed sign-in also ends the one before it: the account is cleared and the listens are
        // checked again without it.
        self->_userId = valid ? checked.claims.userId : std::string();
        // The leeway moves the moment at which the session drops the account: a token that ends at
        // 1000 with a leeway of 60 would last until 1060. The client is told the token's own end,
        // 1000.
        self->_expiresAt = valid ? checked.claims.expiresAt + IdTokens::LeewaySeconds : 0;
        if (tree)
            self->_services.listens->Recheck(*tree, self.get());
        if (checked.verdict == IdTokens::Verdict::Expired)
            return self->Answer(ticket, "expired_token", Quoted("Auth token is expired."));
        if (!valid)
            return self->Answer(ticket, "invalid_token", Quoted("Could not parse auth token."));
        Json auth = { { "uid", checked.claims.userId }, { "provider", "password" }, { "token", { { "email", checked.claims.email }, { "sub", checked.claims.userId } } } };
        self->Answer(ticket, "ok", RealtimeFrames::Text(Json { { "auth", std::move(auth) }, { "expires", checked.claims.expiresAt } }));
        // The timer must only be touched on the strand, and this runs on the store's thread.
        boost::asio::post(self->_expiry.get_executor(), [self, expiresAt = self->_expiresAt] { self->ScheduleExpiry(expiresAt); });
    });
}

// Turns the wall-clock end of the token into a wait on the steady timer. Setting a new time
// cancels a wait still pending, whose handler then gets an error and does nothing, so one timer
// serves any number of sign-ins. An end already past fires at once.
void RealtimeSession::ScheduleExpiry(std::int64_t expiresAtSeconds)
{
    auto left = std::chrono::system_clock::time_point(std::chrono::seconds(expiresAtSeconds)) - std::chrono::system_clock::now();
    _expiry.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(left));
    // Holds the session weakly, or a token with a long life would keep a closed session in memory
    // until it ended.
    _expiry.async_wait([weak = weak_from_this(), expiresAtSeconds](boost::system::error_code error) {
        if (auto self = weak.lock(); self && !error)
            self->Expire(expiresAtSeconds);
    });
}

// Signs the account out once its token has run out. The check is made on the store's thread
// because a timer that has already fired can no longer be cancelled, and a new sign-in may be
// queued before this.
void RealtimeSession::Expire(std::int64_t expiresAtSeconds)
{
    _services.store->Inspect([self = shared_from_this(), expiresAtSeconds](const Platform::MemoryTree* tree, const TaskError*) {
        // A later sign-in replaced the token that expired.
        if (self->_expiresAt != expiresAtSeconds || self->_userId.empty())
            return;
        self->_userId.clear();
        self->_expiresAt = 0;
        // Sent before the listens are checked, so the client learns the cause before anything the
        // check sends.
        self->Push(std::make_shared<const std::string>(RealtimeFrames::AuthRevoked("expired_token", "Auth token is expired.")));
        if (tree)
            self->_services.listens->Recheck(*tree, self.get());
    });
}

// The timer is left running. When it fires, Expire finds `_expiresAt` at 0 and changes nothing.
void RealtimeSession::SignOut(Request& request)
{
    _services.store->Inspect([self = shared_from_this(), ticket = request.ticket](const Platform::MemoryTree* tree, const TaskError*) {
        self->_userId.clear();
        self->_expiresAt = 0;
        if (tree)
            self->_services.listens->Recheck(*tree, self.get());
        self->Answer(ticket, "ok", "{}");
    });
}

// Starts or ends a listen. The query is parsed in both cases because, with the path and the tag,
// it tells the hub which listen is meant.
void RealtimeSession::Listen(Request& request, bool listen)
{
    std::string error;
    auto query = ListenQuery::Parse(request.Field("q"), error);
    if (!query)
        return Answer(request.ticket, "invalid_request", Quoted(error));
    std::optional<std::int64_t> tag;
    if (const Json* t = request.Field("t"); t && t->is_number_integer())
        tag = t->get<std::int64_t>();
    // The query as the client wrote it goes to the hub beside the parsed one; null stands for
    // none.
    const Json* raw = request.Field("q");
    _services.store->Inspect([self = shared_from_this(), ticket = request.ticket, path = std::move(request.path), query = std::move(*query), tag,
                                 raw = raw ? *raw : Json(), listen](const Platform::MemoryTree* tree, const TaskError* openError) mutable {
        if (!tree)
            return self->Answer(ticket, "unavailable", Quoted(openError ? openError->message : "The store is unavailable."));
        auto& listens = *self->_services.listens;
        if (!listen) {
            // Lowered only if the hub really removed something. Ending an unknown listen is still
            // answered "ok".
            if (listens.Remove(self.get(), path, query, tag))
                --self->_listens;
            return self->Answer(ticket, "ok", "{}");
        }
        if (!self->MayRead(*tree, path))
            return self->Answer(ticket, "permission_denied", Quoted(permissionDenied));
        // Checked before the hub is asked, so at the limit even a listen it already holds is
        // refused.
        if (self->_listens >= ServerLimits::MaxListensPerSocket)
            return self->Answer(ticket, "too_big", Quoted("This connection listens at too many locations."));
        // Only a listen the hub reports as added is counted. The "ok" follows, so anything Add
        // pushes reaches the client before it.
        if (listens.Add(*tree, path, query, { self, tag, std::move(raw) }))
            ++self->_listens;
        self->Answer(ticket, "ok", "{}");
    });
}

bool RealtimeSession::MayRead(const Platform::MemoryTree& tree, std::string_view path) const
{
    // Revocation is asked about on each call, so a revoked account stops reading even while its
    // token has time left.
    return !_userId.empty() && !_services.tokens->IsRevoked(_userId) && AccessRules::MayRead(tree, _userId, path);
}

void RealtimeSession::ForgetListen()
{
    // The count is unsigned, and going below zero would put the connection over its limit for
    // good.
    if (_listens > 0)
        --_listens;
}

// A single read, judged and taken from the same tree, so no write can fall between the check and
// the data. A query with no window there is answered with null.
void RealtimeSession::Get(Request& request)
{
    std::string error;
    auto query = ListenQuery::Parse(request.Field("q"), error);
    if (!query)
        return Answer(request.ticket, "invalid_request", Quoted(error));
    _services.store->Inspect([self = shared_from_this(), ticket = request.ticket, path = std::move(request.path), query = std::move(*query)](
                                 const Platform::MemoryTree* tree, const TaskError* openError) {
        if (!tree)
            return self->Answer(ticket, "unavailable", Quoted(openError ? openError->message : "The store is unavailable."));
        if (!self->MayRead(*tree, path))
            return self->Answer(ticket, "permission_denied", Quoted(permissionDenied));
        auto window = query.Window(*tree, path);
        self->Answer(ticket, "ok", window ? RealtimeFrames::Text(*window) : "null");
    });
}

void RealtimeSession::Write(Request& request, bool merge)
{
    const Json* data = request.Field("d");
    if (!data || (merge && !data->is_object()))
        return Answer(request.ticket, "invalid_data", Quoted(merge ? "A merge needs an object of paths and values." : "A write needs data."));
    std::optional<std::string> expectedHash;
    // The hash makes a set conditional, as the SDKs' transactions need. It is ignored on a merge.
    if (const Json* hash = request.Field("h"); hash && hash->is_string() && !merge)
        expectedHash = hash->get<std::string>();
    auto self = shared_from_this();
    auto kind = merge ? Platform::EmbeddedStore::WriteKind::UpdateJson : Platform::EmbeddedStore::WriteKind::Set;
    // Runs when the write reaches the store. The hash is compared with the data of that moment,
    // before the server values are filled in, so a transaction built on older data fails with
    // "datastale" and the client can try again.
    auto resolve = [merge, expectedHash](const Platform::MemoryTree& tree, const std::string& path, Json& value) -> std::optional<TaskError> {
        if (expectedHash && SdkHash::Of(tree.Find(path)) != *expectedHash)
            return TaskError { staleCode, "The data changed since the transaction read it." };
        return ResolveServerValues(merge, tree, path, value);
    };
    auto completion = [self, ticket = request.ticket](const TaskError* error) {
        if (!error)
            return self->Answer(ticket, "ok", "\"\"");
        self->Answer(ticket, StatusOf(error->code), Quoted(error->message));
    };
    // `data` points at the value moved out here, so it must not be read after this line.
    _services.store->WriteGuarded(kind, std::move(request.path), std::move(request.body["d"]), AccessGuard(), std::move(completion), std::move(resolve));
}

// The access rules for a write of this connection's account as it is when the
// write reaches the store.
std::function<std::optional<TaskError>(const Platform::MemoryTree&, const Platform::EmbeddedStore::WriteList&)> RealtimeSession::AccessGuard()
{
    // Holds the session rather than a copy of the account, so a sign-out handled before the write
    // counts. It also keeps the session alive until the store lets go of the guard.
    return [self = shared_from_this()](const Platform::MemoryTree& tree, const Platform::EmbeddedStore::WriteList& writes) -> std::optional<TaskError> {
        if (!self->_userId.empty() && !self->_services.tokens->IsRevoked(self->_userId) && AccessRules::MayWrite(tree, self->_userId, writes))
            return std::nullopt;
        return TaskError { DatabaseError::PermissionDenied, permissionDenied };
    };
}

void RealtimeSession::OnDisconnect(Request& request, bool merge)
{
    const Json* data = request.Field("d");
    if (!data || (merge && !data->is_object()))
        return Answer(request.ticket, "invalid_data", Quoted(merge ? "A merge needs an object of paths and values." : "A write needs data."));
    _services.store->Inspect([self = shared_from_this(), ticket = request.ticket, write = DisconnectWrite { merge, std::move(request.path), std::move(request.body["d"]) }](
                                 const Platform::MemoryTree* tree, const TaskError* openError) mutable {
        if (!tree)
            return self->Answer(ticket, "unavailable", Quoted(openError ? openError->message : "The store is unavailable."));
        if (self->_disconnectWrites.size() >= ServerLimits::MaxDisconnectWritesPerSocket)
            return self->Answer(ticket, "too_big", Quoted("This connection has too many on-disconnect writes."));
        // Judged now as if written now; run with the rules of the moment it runs.
        Json resolved = write.value;
        if (auto error = ResolveServerValues(write.merge, *tree, write.path, resolved))
            return self->Answer(ticket, "invalid_data", Quoted(error->message));
        Platform::EmbeddedStore::WriteList writes;
        if (auto error = WriteListOf(write.path, write.merge, std::move(resolved), writes))
            return self->Answer(ticket, "invalid_data", Quoted(error->message));
        if (self->_userId.empty() || !AccessRules::MayWrite(*tree, self->_userId, writes))
            return self->Answer(ticket, "permission_denied", Quoted(permissionDenied));
        auto* ledger = self->_services.ledger;
        // Without a ledger the id stays empty and the write lives in memory only.
        if (ledger)
            write.id = ledger->NextId();
        // Kept as a copy, and before the ledger entry is built, because that moves the path and
        // the value out of `write`.
        self->_disconnectWrites.push_back(write);
        if (!ledger)
            return self->Answer(ticket, "ok", "{}");
        // Acknowledged once it would survive a crash.
        ledger->Record({ write.id, self->_userId, write.merge, std::move(write.path), std::move(write.value) }, [self, ticket] { self->Answer(ticket, "ok", "{}"); });
    });
}

// Drops the writes at locations the path contains. The tree is not needed, so this works even when
// the store could not be opened.
void RealtimeSession::CancelOnDisconnect(Request& request)
{
    _services.store->Inspect([self = shared_from_this(), ticket = request.ticket, path = std::move(request.path)](const Platform::MemoryTree*, const TaskError*) {
        std::vector<std::string> cancelled;
        std::erase_if(self->_disconnectWrites, [&](const DisconnectWrite& write) {
            bool below = Platform::DatabasePath::Contains(path, write.path);
            // The ids are gathered while erasing, since the ledger needs them after the writes are
            // gone. An empty list still goes to the ledger, which then gives the answer.
            if (below)
                cancelled.push_back(write.id);
            return below;
        });
        if (!self->_services.ledger)
            return self->Answer(ticket, "ok", "{}");
        // Acknowledged once a crash can no longer run what was cancelled.
        self->_services.ledger->Forget(std::move(cancelled), [self, ticket] { self->Answer(ticket, "ok", "{}"); });
    });
}

// Queued behind the requests already taken, so an on-disconnect write registered just before the
// connection closed still runs. The captured pointer keeps the session alive until then.
void RealtimeSession::Closed()
{
    _expiry.cancel();
    _services.store->Inspect([self = shared_from_this()](const Platform::MemoryTree*, const TaskError*) {
        self->_services.listens->RemoveAll(self.get());
        auto writes = std::move(self->_disconnectWrites);
        // A moved-from vector has no promised content. Clearing it makes sure that a second call
        // finds nothing left to run.
        self->_disconnectWrites.clear();
        std::vector<std::string> ran;
        for (auto& write : writes) {
            ran.push_back(write.id);
            auto kind = write.merge ? Platform::EmbeddedStore::WriteKind::UpdateJson : Platform::EmbeddedStore::WriteKind::Set;
            // Server values are resolved afresh against the tree the write meets, not taken from
            // the check at registration.
            auto resolve = [merge = write.merge](const Platform::MemoryTree& tree, const std::string& path, Json& value) {
                return ResolveServerValues(merge, tree, path, value);
            };
            // The account is not cleared on closing, so the guard judges these writes by whoever
            // is signed in at the end; after a sign-out or an expiry they are refused. No
            // completion is given, as no client is left to answer.
            self->_services.store->WriteGuarded(kind, std::move(write.path), std::move(write.value), self->AccessGuard(), {}, std::move(resolve));
        }
        // After the writes, in the store's order: a crash before leaves them to run again.
        if (self->_services.ledger)
            self->_services.ledger->Forget(std::move(ran));
    });
}

}
