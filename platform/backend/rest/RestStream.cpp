/*
 * Keeps one event stream alive on its own thread. Run calls Connect over and over, and the Next it
 * returns decides whether to reconnect, refresh the token, fail or stop. While a connection is
 * open, the transfer hands its bytes to OnChunk, the parser cuts them into events, HandleEvent
 * applies these to the copy, and Publish tells the sinks. A handler that wants the connection over
 * records its verdict in Connection and cancels the transfer; Connect reads the verdict once
 * Perform has returned. _sinksMutex guards the sinks, _hasWindow and _ended, while _stateMutex
 * guards _stopping and _current.
 */
#include "platform/backend/rest/RestStream.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/rest/RestErrors.h"
#include "platform/backend/rest/RestJson.h"
#include "platform/backend/rest/RestTokenSource.h"
#include "platform/core/Log.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <pthread.h>

namespace Platform {
namespace {
constexpr std::size_t maxRefusalBytes = 64 * 1024;
constexpr std::string_view permissionDenied = "Permission denied";
}

// What one connection learnt while it was open.
struct RestStream::Connection {
    // Not owned: Connect's shared pointer keeps it alive for as long as the connection is used.
    HttpCancellation* cancellation { nullptr };
    // Stays 0 until headers arrive, which is how Connect recognises that the server never
    // answered.
    int status { 0 };
    std::string refusal;
    bool deliveredTruth { false };
    // Empty when the transfer ended by itself, without any handler asking for it.
    std::optional<Next> next;
    DatabaseError error;

    // The first verdict stands, so a later one cannot turn a Fail into a Reconnect. Cancelling is
    // what makes Perform return.
    void End(Next what)
    {
        if (!next)
            next = what;
        cancellation->Cancel();
    }
};

RestStream::RestStream(std::shared_ptr<const Context> context, std::string path, QueryParams params)
    : _context(std::move(context))
    , _path(std::move(path))
    , _params(std::move(params))
    , _copy(_path, _params)
{
}

RestStream::~RestStream()
{
    // Stop has to come first, or Join could wait for a thread that nobody told to end.
    Stop();
    Join();
}

void RestStream::Start()
{
    // The thread owns a reference to the stream, so dropping all others does not end it: somebody
    // has to call Stop. A shared_ptr must already own the stream here, or shared_from_this throws.
    _thread = std::thread([self = shared_from_this()] { self->Run(); });
    pthread_setname_np(_thread.native_handle(), "rest-stream");
}

bool RestStream::AddSink(std::uint64_t id, DatabaseTransport::WindowSink sink)
{
    std::lock_guard lock(_sinksMutex);
    // Fail sets _ended under this same lock, so a sink is either registered in time to hear the
    // error or refused here.
    if (_ended)
        return false;
    auto& added = _sinks[id] = std::move(sink);
    if (_hasWindow) {
        WindowChange change { _copy.Window(), {}, true };
        added(&change, nullptr);
    }
    return true;
}

bool RestStream::RemoveSink(std::uint64_t id)
{
    std::lock_guard lock(_sinksMutex);
    _sinks.erase(id);
    return _sinks.empty();
}

bool RestStream::HasEnded() const
{
    std::lock_guard lock(_sinksMutex);
    return _ended;
}

void RestStream::Stop()
{
    std::shared_ptr<HttpCancellation> current;
    {
        // Connect tests _stopping and stores _current under this lock. Either it sees the flag and
        // never connects, or its cancellation is found here and cancelled.
        std::lock_guard lock(_stateMutex);
        _stopping = true;
        current = _current;
    }
    if (current)
        current->Cancel();
    _wake.notify_all();
}

void RestStream::Join()
{
    if (!_thread.joinable())
        return;
    // The last owner may be the stream's own thread (a sink that drops the stream).
    if (_thread.get_id() == std::this_thread::get_id())
        _thread.detach();
    else
        _thread.join();
}

bool RestStream::WaitBeforeReconnecting(std::chrono::milliseconds delay)
{
    std::unique_lock lock(_stateMutex);
    // The condition is tested before sleeping as well, so a Stop that came before the wait is not
    // missed, and a spurious wake-up does not shorten the delay.
    return !_wake.wait_for(lock, delay, [this] { return _stopping; });
}

void RestStream::Run()
{
    auto backoff = _context->settings.firstBackoff;
    std::string refusedToken;
    bool refreshedJustNow = false;
    for (;;) {
        bool deliveredTruth = false;
        DatabaseError error;
        auto next = Connect(refusedToken, deliveredTruth, error);
        if (deliveredTruth)
            backoff = _context->settings.firstBackoff;
        if (next == Next::Stop)
            break;
        if (next == Next::Fail) {
            Fail(error);
            break;
        }
        // A token refused right after a refresh is not refreshed again at once.
        if (next == Next::RefreshAndReconnect && !refreshedJustNow) {
            refreshedJustNow = true;
            continue;
        }
        // Reached after a plain drop or a second refresh request in a row. Clearing the flag lets
        // the next such request skip the wait again.
        refreshedJustNow = false;
        if (!WaitBeforeReconnecting(backoff))
            break;
        // With the default settings the waits are 0.5, 1, 2, 4, 8 and 16 seconds, then 30 from
        // there on, since 32 is over the limit.
        backoff = std::min(backoff * 2, _context->settings.longestBackoff);
    }
    // After Fail this changes nothing. After a Stop it makes AddSink refuse newcomers; the sinks
    // still registered are told nothing.
    std::lock_guard lock(_sinksMutex);
    _ended = true;
}

RestStream::Next RestStream::Connect(std::string& refusedToken, bool& deliveredTruth, DatabaseError& error)
{
    auto cancellation = std::make_shared<HttpCancellation>();
    {
        std::lock_guard lock(_stateMutex);
        if (_stopping)
            return Next::Stop;
        _current = cancellation;
    }
    auto token = _context->tokens->Token(refusedToken);
    // Handed over once only: a later plain reconnect must not report the same token as refused
    // again.
    refusedToken.clear();
    if (!token.IsCompletedSuccessfully()) {
        // Failing to reach the token service is treated as a drop and tried again; any other token
        // error ends the stream.
        if (token.Error().code == AuthErrors::NetworkError)
            return Next::Reconnect;
        error = { DatabaseError::PermissionDenied, token.Error().message };
        return Next::Fail;
    }
    auto query = RestAddress::QueryFields(_params);
    if (!token.Result().empty())
        query.emplace_back("auth", token.Result());

    HttpRequest request;
    request.url = _context->address.Location(_path, query);
    request.headers.Add("Accept", "text/event-stream");
    request.timeout = std::chrono::milliseconds(0);
    request.idleTimeout = _context->settings.idleTimeout;
    request.caFile = _context->caFile;

    Connection connection;
    connection.cancellation = cancellation.get();
    // Half an event left from the last connection must not be joined to the first bytes of this
    // one. The copy is kept until the new first put arrives.
    _parser.Reset();
    HttpStreamHandlers handlers;
    handlers.onHeaders = [&connection](int status, const HttpHeaders&) { connection.status = status; };
    handlers.onChunk = [this, &connection](std::string_view chunk) {
        // Nothing may escape to the transfer, which would log the address and with it
        // the token.
        try {
            OnChunk(connection, chunk);
        } catch (const std::exception& exception) {
            Log::Exception("A database stream at \"" + _path + "\" failed to handle an event: " + exception.what());
            connection.End(Next::Reconnect);
        }
    };

    HttpTransfer transfer;
    auto outcome = transfer.Perform(request, cancellation.get(), &handlers);
    {
        std::lock_guard lock(_stateMutex);
        _current.reset();
        // A stop outranks whatever verdict the handlers left, so listeners get no error from a
        // stream that was closed on purpose.
        if (_stopping)
            return Next::Stop;
    }
    deliveredTruth = connection.deliveredTruth;
    // Looked at before the outcome: End cancelled the transfer, so the outcome alone could pass
    // for an ordinary drop.
    if (connection.next) {
        error = connection.error;
        if (*connection.next == Next::RefreshAndReconnect)
            refusedToken = token.Result();
        return *connection.next;
    }
    // A 200 that ends without a verdict is a stream the connection lost or the server closed.
    if (!outcome.IsCompletedSuccessfully() || connection.status == 200 || connection.status == 0)
        return Next::Reconnect;
    HttpResponse refusal { connection.status, {}, std::move(connection.refusal) };
    if (RestErrors::IsExpiredToken(refusal)) {
        refusedToken = token.Result();
        return Next::RefreshAndReconnect;
    }
    // Server trouble is waited out, so a 503 never reaches the listeners. What is left, such as a
    // 403, would be refused again and ends the stream.
    if (refusal.status >= 500)
        return Next::Reconnect;
    auto failure = RestErrors::Database(refusal);
    error = { failure.code, failure.message };
    return Next::Fail;
}

void RestStream::OnChunk(Connection& connection, std::string_view chunk)
{
    if (connection.next)
        return;
    if (connection.status != 200) {
        // Keeps the first 65536 bytes of the error body: with 65000 held, 536 more are taken, and
        // once full nothing is added. The min keeps the unsigned subtraction from wrapping.
        connection.refusal.append(chunk.substr(0, maxRefusalBytes - std::min(maxRefusalBytes, connection.refusal.size())));
        return;
    }
    std::vector<ServerEvent> events;
    // Events that were handed out are applied even when Feed returns false; the connection is
    // given up only after them.
    bool readable = _parser.Feed(chunk, events);
    for (auto& event : events) {
        HandleEvent(connection, std::move(event));
        if (connection.next)
            return;
    }
    if (!readable) {
        Log::Warning("A database stream at \"" + _path + "\" sent an event larger than the client accepts; reconnecting.");
        connection.End(Next::Reconnect);
    }
}

void RestStream::HandleEvent(Connection& connection, ServerEvent event)
{
    if (event.name == "put" || event.name == "patch") {
        auto data = RestJson::Parse(event.data);
        bool first = !connection.deliveredTruth;
        if (first && event.name != "put") {
            Log::Warning("A database stream at \"" + _path + "\" began with a patch; reconnecting.");
            return connection.End(Next::Reconnect);
        }
        std::vector<std::string> changed;
        // The copy outlives a connection and may hold values deleted on the server in the
        // meantime, so the first put has to replace everything.
        auto scope = first ? StreamedCopy::PutScope::Everything : StreamedCopy::PutScope::Path;
        // The missing-data case is tested first, so data is dereferenced only when parsing
        // succeeded.
        std::string problem = !data ? std::string("its data is not JSON")
            : event.name == "put"   ? _copy.ApplyPut(std::move(*data), changed, scope)
                                    : _copy.ApplyPatch(std::move(*data), changed);
        if (!problem.empty()) {
            Log::Warning("A database stream at \"" + _path + "\" sent an event that was refused (" + problem + "); reconnecting.");
            return connection.End(Next::Reconnect);
        }
        // Set only once the event was accepted, so a refused first put does not reset the back-off
        // in Run.
        connection.deliveredTruth = true;
        // A connection's first put is news even when nothing differs (the first
        // window of all, or the truth again after a reconnection).
        if (first || !changed.empty()) {
            // An empty path is the listened location itself, so a change there counts as a change
            // of everything.
            bool everything = first || std::find(changed.begin(), changed.end(), std::string()) != changed.end();
            Publish(std::move(changed), everything);
        }
    } else if (event.name == "cancel") {
        auto reason = RestJson::Parse(event.data);
        // A reason that is missing or not a string is read as "Permission denied", which ends the
        // stream even if it was being served.
        std::string text = reason && reason->is_string() ? RestErrors::Cleaned(reason->get_ref<const std::string&>()) : std::string();
        if (text.empty())
            text = permissionDenied;
        // A server that stops cancels its streams too; a stream that was being served
        // comes back when the server does, unless what ended it was the right to read.
        if (connection.deliveredTruth && text != permissionDenied) {
            Log::Info("A database stream at \"" + _path + "\" was cancelled (" + text + "); reconnecting.");
            return connection.End(Next::Reconnect);
        }
        connection.error = { DatabaseError::PermissionDenied, text };
        connection.End(Next::Fail);
    } else if (event.name == "auth_revoked") {
        connection.End(Next::RefreshAndReconnect);
    }
    // keep-alive, and names this client does not know, change nothing.
}

void RestStream::Publish(std::vector<std::string> changed, bool everything)
{
    WindowChange change { _copy.Window(), std::move(changed), everything };
    if (everything)
        change.paths.clear();
    // Sinks run with this lock held, so once RemoveSink has returned, its sink is not called
    // again. A sink must not call AddSink, RemoveSink or HasEnded on this stream, because it would
    // wait for itself.
    std::lock_guard lock(_sinksMutex);
    // Never cleared, so a listener that joins during a reconnection still gets the last known
    // window at once.
    _hasWindow = true;
    for (auto& [id, sink] : _sinks)
        sink(&change, nullptr);
}

void RestStream::Fail(const DatabaseError& error)
{
    std::lock_guard lock(_sinksMutex);
    _ended = true;
    for (auto& [id, sink] : _sinks)
        sink(nullptr, &error);
    // Each sink hears the error once and is then released; a later RemoveSink finds nothing and
    // returns true.
    _sinks.clear();
}

}
