#include "RealtimeTestClient.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <variant>

namespace RealtimeTesting {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using Strand = net::strand<net::io_context::executor_type>;
using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

namespace {
// Room for anything the server may send, so that the client never is the side
// that refuses a message.
constexpr std::size_t MaxIncomingMessage = 64u * 1024 * 1024;
// The largest piece count frame the SDKs read as a count rather than a message.
constexpr std::size_t MaxPieceCountLength = 6;

// Reads the length of a UTF-8 sequence from its first byte: 0xE2 gives 3, 0xF0 gives 4. A stray
// continuation byte or a byte from 0xF8 up counts as 1, so a caller stepping by the result moves
// forward on malformed text too.
std::size_t CodePointLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xC0 && lead < 0xE0)
        return 2;
    return 1;
}

// The six-digit limit caps the value at 999999, so the std::stoul in Received can neither overflow
// nor throw. An empty frame, or one with a sign or a space, is taken as a message.
bool IsPieceCount(std::string_view frame)
{
    return !frame.empty() && frame.size() <= MaxPieceCountLength && frame.find_first_not_of("0123456789") == std::string_view::npos;
}
}

// Fills a piece until the next code point would pass the limit, then starts a new one. With a
// length of 2, "abcde" becomes "3", "ab", "cd", "e", while "ab" stays a single frame without a
// count.
std::vector<std::string> SplitMessage(std::string_view message, std::size_t pieceLength)
{
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t units = 0;
    for (std::size_t at = 0; at < message.size();) {
        // Cut to the bytes that remain, so a sequence broken off at the end of the message does
        // not move `at` past its size.
        auto length = std::min(CodePointLength(static_cast<unsigned char>(message[at])), message.size() - at);
        // A code point beyond the basic plane is two UTF-16 units, as JavaScript counts.
        std::size_t width = length == 4 ? 2 : 1;
        if (units + width > pieceLength) {
            pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is emptied before the next piece
            // is appended.
            piece.clear();
            units = 0;
        }
        piece.append(message.substr(at, length));
        units += width;
        at += length;
    }
    // The loop pushes a piece only when another code point follows it, so the last one is pushed
    // here. An empty message still yields one empty frame.
    if (!piece.empty() || pieces.empty())
        pieces.push_back(std::move(piece));
    if (pieces.size() == 1)
        return pieces;
    pieces.insert(pieces.begin(), std::to_string(pieces.size()));
    return pieces;
}

// The members are built in this order: the thread starts running `io` from its initializer, so the
// context and the work guard must exist by then. The guard keeps run() from returning while
// nothing is queued.
struct RealtimeTestClient::OwnThread {
    net::io_context io;
    net::executor_work_guard<net::io_context::executor_type> work { io.get_executor() };
    std::thread thread { [this] { io.run(); } };
};

// The state of one connection. Pending handlers hold a shared_ptr to it, so it can outlive the
// client object until they have finished. The streams are created on the strand, so their handlers
// run there one after another and the strand's fields need no lock.
struct RealtimeTestClient::Session : std::enable_shared_from_this<Session> {
    explicit Session(net::io_context& io)
        : strand(net::make_strand(io)) { }

    // Lets the steps below be written once for both stream types. Before Start the variant holds a
    // null pointer and the action is not called, so CloseAtOnce also works on a client that never
    // connected.
    template <typename Action>
    void WithStream(Action action)
    {
        if (auto* plain = std::get_if<std::unique_ptr<PlainStream>>(&stream); plain && *plain)
            action(**plain);
        else if (auto* tls = std::get_if<std::unique_ptr<TlsStream>>(&stream); tls && *tls)
            action(**tls);
    }

    void Start(const ConnectOptions& options)
    {
        net::ip::tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), options.port);
        host = "127.0.0.1:" + std::to_string(options.port);
        target = options.target;
        bearerToken = options.bearerToken;
        if (options.caFile.empty()) {
            stream = std::make_unique<PlainStream>(strand);
        } else {
            // Two checks work together: verify_peer refuses a certificate that the CA file does
            // not vouch for, and the callback set below requires it to be issued for 127.0.0.1.
            tlsContext.set_verify_mode(net::ssl::verify_peer);
            boost::system::error_code failed;
            tlsContext.load_verify_file(options.caFile, failed);
            if (failed)
                return Fail("cannot load the CA file: " + failed.message());
            stream = std::make_unique<TlsStream>(strand, tlsContext);
            auto& tls = std::get<std::unique_ptr<TlsStream>>(stream)->next_layer();
            tls.set_verify_callback(net::ssl::host_name_verification("127.0.0.1"));
        }
        WithStream([&](auto& ws) {
            auto& socket = beast::get_lowest_layer(ws);
            // Later steps do not renew this timer, so the 30 seconds cover the TCP connect, the
            // TLS handshake and the upgrade together.
            socket.expires_after(std::chrono::seconds(30));
            socket.async_connect(endpoint, [self = shared_from_this()](boost::system::error_code failed) {
                if (failed)
                    return self->Fail("connect: " + failed.message());
                self->SecureThenUpgrade();
            });
        });
    }

    void SecureThenUpgrade()
    {
        if (auto* tls = std::get_if<std::unique_ptr<TlsStream>>(&stream)) {
            (*tls)->next_layer().async_handshake(net::ssl::stream_base::client, [self = shared_from_this()](boost::system::error_code failed) {
                if (failed)
                    return self->Fail("TLS handshake: " + failed.message());
                self->Upgrade();
            });
            return;
        }
        Upgrade();
    }

    void Upgrade()
    {
        WithStream([&](auto& ws) {
            ws.set_option(websocket::stream_base::decorator([token = bearerToken](websocket::request_type& request) {
                if (!token.empty())
                    request.set(beast::http::field::authorization, "Bearer " + token);
            }));
            ws.read_message_max(MaxIncomingMessage);
            // Capturing `ws` by reference holds because `self` keeps the session, and with it the
            // stream, alive until the handler has run.
            ws.async_handshake(host, target, [self = shared_from_this(), &ws](boost::system::error_code failed) {
                if (failed)
                    return self->Fail("upgrade: " + failed.message());
                // The WebSocket stream's own timeouts take over here. Left running, the timer from
                // Start would cut a working connection after its 30 seconds.
                beast::get_lowest_layer(ws).expires_never();
                ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                ws.text(true);
                self->open = true;
                self->reading = true;
                self->Read();
                // Sends what was queued before the upgrade finished; until `open` is set, Write
                // leaves the outbox alone.
                self->Write();
            });
        });
    }

    // Setting `closed` along with the error ends the waits at once, so a refused connection is
    // reported without sitting out the deadline.
    void Fail(const std::string& why)
    {
        std::lock_guard lock(mutex);
        connectError = why;
        closed = true;
        closure.reason = why;
        changed.notify_all();
    }

    // The next read starts from the handler of the last, so no two are pending at once, which the
    // stream does not allow. A failed read ends the chain and reports the end of the connection.
    void Read()
    {
        WithStream([&](auto& ws) {
            ws.async_read(incoming, [self = shared_from_this(), &ws](boost::system::error_code failed, std::size_t) {
                if (failed)
                    return self->Ended(failed, ws.reason());
                auto frame = beast::buffers_to_string(self->incoming.data());
                // async_read appends to the buffer, so without this the next frame would arrive
                // with this one in front of it.
                self->incoming.consume(self->incoming.size());
                self->Received(std::move(frame));
                if (self->paused) {
                    self->reading = false;
                    return;
                }
                self->Read();
            });
        });
    }

    void Pause(bool pause)
    {
        net::post(strand, [self = shared_from_this(), pause] {
            self->paused = pause;
            // When a resume comes before the pending read has finished, `reading` is still true
            // and no second read is started; the handler then finds `paused` false and carries on.
            if (!pause && !self->reading && self->open) {
                self->reading = true;
                self->Read();
            }
        });
    }

    void Ended(boost::system::error_code failed, const websocket::close_reason& reason)
    {
        // A write in flight still uses the front of the outbox; it fails on its own.
        open = false;
        std::lock_guard lock(mutex);
        closed = true;
        // Only this error comes with the peer's close code. After any other, the code stays 0 and
        // the reason is the error's text.
        if (failed == websocket::error::closed) {
            closure.code = reason.code;
            closure.reason = std::string(reason.reason.data(), reason.reason.size());
        } else {
            closure.reason = failed.message();
        }
        changed.notify_all();
    }

    // Pieces of a split message are joined before anything looks at them.
    void Received(std::string frame)
    {
        // Tested before the piece count, so that a piece made up of digits alone is joined rather
        // than taken for a new count. The exchange leaves `joined` empty for the next split
        // message.
        if (piecesLeft > 0) {
            joined += frame;
            if (--piecesLeft == 0)
                File(std::exchange(joined, {}));
            return;
        }
        if (IsPieceCount(frame)) {
            // A count of "0" leaves nothing to wait for: the frame is dropped and the next one is
            // read afresh.
            piecesLeft = std::stoul(frame);
            return;
        }
        File(std::move(frame));
    }

    // Sorts a whole message by its envelope: {"t":"d","d":{"r":3,"b":{"s":"ok"}}} stores
    // {"s":"ok"} as answer 3, and with "a" in place of "r" the inner object becomes a push. Text
    // that does not parse, or has no object in "d", is kept as unexpected.
    void File(std::string frame)
    {
        // The observer runs before the mutex is taken, so it may call getters such as Hello
        // without a deadlock.
        if (stopping || (observer && observer(frame)))
            return;
        auto message = nlohmann::json::parse(frame, nullptr, false);
        std::lock_guard lock(mutex);
        const auto* inner = message.is_object() && message.contains("d") && message["d"].is_object() ? &message["d"] : nullptr;
        auto kind = inner ? message.value("t", "") : "";
        if (kind == "c" && inner->value("t", "") == "h")
            hello = inner->value("d", nlohmann::json::object());
        else if (kind == "c")
            controls.push_back(*inner);
        else if (kind == "d" && inner->contains("r") && (*inner)["r"].is_number_integer())
            answers[(*inner)["r"].get<long long>()] = inner->value("b", nlohmann::json());
        else if (kind == "d" && inner->contains("a"))
            pushes.push_back(*inner);
        else
            unexpected.push_back(std::move(frame));
        changed.notify_all();
    }

    // Posts the frames as one batch, so the pieces of a split message stay together when several
    // threads send at once.
    void Queue(std::vector<std::string> frames)
    {
        net::post(strand, [self = shared_from_this(), frames = std::move(frames)]() mutable {
            if (self->closedOnStrand)
                return;
            for (auto& frame : frames)
                self->outbox.push_back(std::move(frame));
            self->Write();
        });
    }

    // `writing` keeps a single write pending, as the stream requires. The buffer points into the
    // front string, which is therefore popped only after the write; adding to the back of a deque
    // does not move its elements.
    void Write()
    {
        if (!open || writing || outbox.empty())
            return;
        writing = true;
        WithStream([&](auto& ws) {
            ws.async_write(net::buffer(outbox.front()), [self = shared_from_this()](boost::system::error_code failed, std::size_t) {
                self->writing = false;
                self->outbox.pop_front();
                if (failed || !self->open) {
                    self->outbox.clear();
                    return;
                }
                self->Write();
            });
        });
    }

    void CloseGently()
    {
        net::post(strand, [self = shared_from_this()] {
            if (!self->open)
                return;
            self->WithStream([&](auto& ws) { ws.async_close(websocket::close_code::normal, [self](boost::system::error_code) {}); });
        });
    }

    // `stopping` is set on the caller's thread, ahead of the posted work, so frames filed in
    // between no longer reach the observer. Closing the socket makes pending operations finish
    // with an error, which releases their hold on the session.
    void CloseAtOnce()
    {
        stopping = true;
        net::post(strand, [self = shared_from_this()] {
            self->closedOnStrand = true;
            self->observer = nullptr;
            self->WithStream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
        });
    }

    // Touched on the strand only.
    Strand strand;
    net::ssl::context tlsContext { net::ssl::context::tls_client };
    std::variant<std::unique_ptr<PlainStream>, std::unique_ptr<TlsStream>> stream;
    std::string host;
    std::string target;
    std::string bearerToken;
    beast::flat_buffer incoming;
    std::deque<std::string> outbox;
    bool open { false };
    bool reading { false };
    bool paused { false };
    bool writing { false };
    bool closedOnStrand { false };
    std::size_t piecesLeft { 0 };
    std::string joined;
    FrameObserver observer;
    std::atomic<bool> stopping { false };

    // Shared with the waiting threads, under the mutex.
    mutable std::mutex mutex;
    std::condition_variable changed;
    nlohmann::json hello;
    std::map<long long, nlohmann::json> answers;
    std::deque<nlohmann::json> pushes;
    std::deque<nlohmann::json> controls;
    std::vector<std::string> unexpected;
    bool closed { false };
    Closure closure;
    std::string connectError;

    // Atomic because it is taken on the calling threads, outside both the strand and the mutex.
    std::atomic<long long> nextRequest { 1 };
};

RealtimeTestClient::RealtimeTestClient()
    : _own(std::make_unique<OwnThread>())
    , _session(std::make_shared<Session>(_own->io))
{
}

RealtimeTestClient::RealtimeTestClient(boost::asio::io_context& io)
    : _session(std::make_shared<Session>(io)) { }

// The order matters: the socket is closed so that pending handlers finish, the work guard is
// released so that run() can return, and only then is the thread joined. Joining with the guard in
// place would wait forever.
RealtimeTestClient::~RealtimeTestClient()
{
    _session->CloseAtOnce();
    _session.reset();
    if (_own) {
        _own->work.reset();
        _own->thread.join();
    }
}

void RealtimeTestClient::SetFrameObserver(FrameObserver observer) { _session->observer = std::move(observer); }

bool RealtimeTestClient::Connect(const ConnectOptions& options, Deadline deadline)
{
    StartConnect(options);
    return WaitForHello(deadline);
}

void RealtimeTestClient::StartConnect(const ConnectOptions& options)
{
    net::post(_session->strand, [session = _session, options] { session->Start(options); });
}

// A failure or close wakes the wait early, and the second test turns that into false. A hello that
// has come still counts if the connection has closed since.
bool RealtimeTestClient::WaitForHello(Deadline deadline)
{
    std::unique_lock lock(_session->mutex);
    return _session->changed.wait_until(lock, deadline, [&] { return !_session->hello.is_null() || _session->closed; }) && !_session->hello.is_null();
}

nlohmann::json RealtimeTestClient::Hello() const
{
    std::lock_guard lock(_session->mutex);
    return _session->hello;
}

std::string RealtimeTestClient::ConnectError() const
{
    std::lock_guard lock(_session->mutex);
    return _session->connectError;
}

long long RealtimeTestClient::SendRequest(const std::string& action, const nlohmann::json& body)
{
    auto request = _session->nextRequest++;
    SendSplit(nlohmann::json { { "t", "d" }, { "d", { { "r", request }, { "a", action }, { "b", body } } } }.dump());
    return request;
}

// Looks in the map whatever ended the wait, so an answer that came before the close is still
// returned. It is removed on the way out, so a second wait for the same number finds nothing.
std::optional<nlohmann::json> RealtimeTestClient::WaitForAnswer(long long request, Deadline deadline)
{
    std::unique_lock lock(_session->mutex);
    _session->changed.wait_until(lock, deadline, [&] { return _session->answers.contains(request) || _session->closed; });
    auto found = _session->answers.find(request);
    if (found == _session->answers.end())
        return std::nullopt;
    auto answer = std::move(found->second);
    _session->answers.erase(found);
    return answer;
}

std::optional<nlohmann::json> RealtimeTestClient::Request(const std::string& action, const nlohmann::json& body, Deadline deadline)
{
    return WaitForAnswer(SendRequest(action, body), deadline);
}

std::string RealtimeTestClient::RequestStatus(const std::string& action, const nlohmann::json& body, Deadline deadline)
{
    auto answer = Request(action, body, deadline);
    if (!answer)
        return "no answer";
    // An answer without a string in "s" is returned as its JSON text, so a failed comparison shows
    // what came instead.
    return answer->is_object() && (*answer)["s"].is_string() ? (*answer)["s"].get<std::string>() : answer->dump();
}

// Pushes that came before the connection closed can still be taken; nullopt means that the queue
// is empty.
std::optional<nlohmann::json> RealtimeTestClient::NextPush(Deadline deadline)
{
    std::unique_lock lock(_session->mutex);
    _session->changed.wait_until(lock, deadline, [&] { return !_session->pushes.empty() || _session->closed; });
    if (_session->pushes.empty())
        return std::nullopt;
    auto push = std::move(_session->pushes.front());
    _session->pushes.pop_front();
    return push;
}

std::optional<nlohmann::json> RealtimeTestClient::NextControl(Deadline deadline)
{
    std::unique_lock lock(_session->mutex);
    _session->changed.wait_until(lock, deadline, [&] { return !_session->controls.empty() || _session->closed; });
    if (_session->controls.empty())
        return std::nullopt;
    auto control = std::move(_session->controls.front());
    _session->controls.pop_front();
    return control;
}

std::vector<std::string> RealtimeTestClient::UnexpectedFrames() const
{
    std::lock_guard lock(_session->mutex);
    return _session->unexpected;
}

void RealtimeTestClient::SendText(std::string text) { _session->Queue({ std::move(text) }); }

void RealtimeTestClient::SendSplit(std::string_view message, std::size_t pieceLength) { _session->Queue(SplitMessage(message, pieceLength)); }

void RealtimeTestClient::PauseReading() { _session->Pause(true); }

void RealtimeTestClient::ResumeReading() { _session->Pause(false); }

bool RealtimeTestClient::IsClosed() const
{
    std::lock_guard lock(_session->mutex);
    return _session->closed;
}

bool RealtimeTestClient::WaitForClose(Deadline deadline)
{
    std::unique_lock lock(_session->mutex);
    return _session->changed.wait_until(lock, deadline, [&] { return _session->closed; });
}

Closure RealtimeTestClient::ClosedWith() const
{
    std::lock_guard lock(_session->mutex);
    return _session->closure;
}

// The outcome of the wait is not returned; IsClosed and ClosedWith tell whether the connection
// ended in time and how.
void RealtimeTestClient::Close(Deadline deadline)
{
    _session->CloseGently();
    WaitForClose(deadline);
}

}
