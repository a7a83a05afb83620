/*
 * Reads HTTP requests from one client, passes each to the handler and writes back what the
 * services send through the Exchange interface. Requests go one at a time: ReadRequest, OnHeader,
 * ReadBody and OnRequest lead to the handler, and the next read starts only when WriteResponse has
 * finished. StartEvents turns the connection into a stream for good, after which Queue and Pump
 * send frames in order until Close. A WebSocket upgrade leaves this path and gives the socket
 * away. The public methods only post to the stream's executor, so the private ones can use the
 * shared state without locks.
 */
#pragma once
// One client connection of the server, over plain TCP or TLS. Everything it does
// runs on its own strand, so a connection never needs a lock and never holds a
// thread while it waits: reading a request, writing an answer or an event each
// has a time limit, and a stream whose client reads too slowly (or whose events
// waiting for it take more than its address's share of the output budget) is
// closed; an answer that does not fit that share is refused with 503.
#include "server/ServerLimits.h"
#include "server/http/ConnectionSlots.h"
#include "server/http/CrossOrigin.h"
#include "server/http/ServerExchange.h"
#include "server/realtime/SocketAcceptor.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <type_traits>

namespace Server {

using RequestHandler = std::function<void(ServerRequest request, std::shared_ptr<Exchange> exchange)>;

// Stream is a plain Beast TCP stream or a TLS stream on top of one. Each pending operation holds a
// shared pointer to the connection, so it lives until its last handler has run and needs no other
// owner.
template <class Stream>
class HttpConnection : public Exchange, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    static constexpr bool isTls = !std::is_same_v<Stream, boost::beast::tcp_stream>;

    // The sockets pointer may be null, in which case upgrades are answered with 404. Both timers
    // use the stream's executor, so their handlers run in turn with the reads and writes.
    template <class... StreamArguments>
    HttpConnection(const RequestHandler& handler, SocketAcceptor* sockets, std::shared_ptr<const CrossOrigin> crossOrigin,
        std::shared_ptr<const ConnectionSlot> slot, StreamArguments&&... arguments)
        : _handler(handler)
        , _sockets(sockets)
        , _crossOrigin(std::move(crossOrigin))
        , _slot(std::move(slot))
        , _stream(std::forward<StreamArguments>(arguments)...)
        , _keepAlive(_stream.get_executor())
        , _authExpiry(_stream.get_executor())
    {
    }

    void Start()
    {
        boost::asio::dispatch(_stream.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
    }

    void Respond(ServerResponse response) override
    {
        // Posted rather than run in place, so a service may call it from its own thread. An answer
        // that comes after the connection has closed is dropped by WriteResponse.
        boost::asio::post(_stream.get_executor(), [self = this->shared_from_this(), response = std::move(response)]() mutable { self->WriteResponse(std::move(response)); });
    }

    void BeginEvents(std::int64_t tokenExpiresAtSeconds) override
    {
        boost::asio::post(_stream.get_executor(), [self = this->shared_from_this(), tokenExpiresAtSeconds] { self->StartEvents(tokenExpiresAtSeconds); });
    }

    void SendEvent(std::shared_ptr<const std::string> event) override
    {
        boost::asio::post(_stream.get_executor(), [self = this->shared_from_this(), event = std::move(event)]() mutable { self->Queue(std::move(event), false); });
    }

    void EndEvents(std::shared_ptr<const std::string> event) override
    {
        // The true marks this event as the last one: the connection closes once it has been
        // written, and later events are dropped.
        boost::asio::post(_stream.get_executor(), [self = this->shared_from_this(), event = std::move(event)]() mutable { self->Queue(std::move(event), true); });
    }

    // Atomic because services ask from other threads. The answer can be out of date at once, so
    // the private methods check again when they run.
    bool IsOpen() const override { return _open.load(std::memory_order_acquire); }

private:
    using Self = HttpConnection<Stream>;

    auto& Socket() { return boost::beast::get_lowest_layer(_stream).socket(); }

    void Begin()
    {
        // Without this, small events could be held back while the system waits to fill a packet.
        Socket().set_option(boost::asio::ip::tcp::no_delay(true));
        if constexpr (isTls) {
            boost::beast::get_lowest_layer(_stream).expires_after(ServerLimits::RequestTimeout);
            _stream.async_handshake(boost::asio::ssl::stream_base::server, [self = this->shared_from_this()](boost::beast::error_code error) {
                if (error)
                    return self->Close();
                self->ReadRequest();
            });
        } else {
            ReadRequest();
        }
    }

    void ReadRequest()
    {
        // A parser serves one message, so each request gets a new one. The buffer is kept, as it
        // may already hold the start of the next request.
        _parser.emplace();
        _parser->header_limit(ServerLimits::MaxHeaderBytes);
        _parser->body_limit(ServerLimits::MaxBodyBytes);
        // This one limit runs on through OnHeader and ReadBody, so header, "100 Continue" and body
        // share it. It also ends a kept-open connection that stays idle after an answer.
        boost::beast::get_lowest_layer(_stream).expires_after(ServerLimits::RequestTimeout);
        boost::beast::http::async_read_header(_stream, _buffer, *_parser, [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
            self->OnHeader(error);
        });
    }

    // A client that asks before it sends a large body (libcurl does above 1 MB) is
    // told to go on at once instead of waiting for its own timeout.
    void OnHeader(boost::beast::error_code error)
    {
        namespace http = boost::beast::http;
        // A request without a body is complete once its header is read, so there is nothing to
        // wait for.
        if (error || _parser->is_done())
            return OnRequest(error);
        if (!boost::beast::iequals(_parser->get()[http::field::expect], "100-continue"))
            return ReadBody();
        // The message is held by the handler because async_write only refers to it.
        auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        http::async_write(_stream, *proceed, [self = this->shared_from_this(), proceed](boost::beast::error_code written, std::size_t) {
            if (written)
                return self->Close();
            self->ReadBody();
        });
    }

    void ReadBody()
    {
        boost::beast::http::async_read(_stream, _buffer, *_parser, [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) { self->OnRequest(error); });
    }

    void OnRequest(boost::beast::error_code error)
    {
        namespace http = boost::beast::http;
        // The client has left or fallen silent, so there is nobody to answer.
        if (error == http::error::end_of_stream || error == boost::beast::error::timeout || error == boost::asio::error::operation_aborted
            || error == boost::asio::error::eof || error == boost::asio::error::connection_reset)
            return Close();
        // Taken before the errors are answered, so that a page can also read a 413. Without a full
        // header the origin is empty, which also clears the one of the request before.
        _origin = _parser->is_header_done() ? std::string(_parser->get()[http::field::origin]) : std::string();
        if (error) {
            // After a broken or cut-off request nobody can tell where the next one starts, so the
            // connection ends with this answer.
            _keepOpen = false;
            if (error == http::error::body_limit)
                return WriteResponse({ 413, ServerLimits::ErrorBody("The request body is larger than 16 MB.") });
            if (error == http::error::header_limit)
                return WriteResponse({ 431, ServerLimits::ErrorBody("The request header is larger than 16 KB.") });
            if (!_parser->is_header_done() && _buffer.size() == 0)
                return Close();
            return WriteResponse({ 400, ServerLimits::ErrorBody("The request is not valid HTTP.") });
        }
        auto& message = _parser->get();
        if (IsSocketUpgrade(message))
            return HandOver(_parser->release());
        // Remembered now, because the message is gone by the time WriteResponse needs it.
        _keepOpen = message.keep_alive();
        ServerRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.body = std::move(message.body());
        request.contentType = std::string(message[http::field::content_type]);
        request.wantsEvents = std::string_view(message[http::field::accept]).find("text/event-stream") != std::string_view::npos;
        request.remoteAddress = _slot->address;
        request.fromLoopback = _slot->loopback;
        // The request shares the slot, so the address keeps it in use while a service still holds
        // a copy of the request.
        request.connection = _slot;
        for (const auto& field : message) {
            std::string name(field.name_string());
            // Names are kept in lower case, the form the services look them up in, such as
            // "if-match".
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        // Done only after the loop, since message refers into the parser.
        _parser.reset();
        // No time limit while the services work on the answer; each write has its own.
        boost::beast::get_lowest_layer(_stream).expires_never();
        _handler(std::move(request), this->shared_from_this());
    }

    bool IsSocketUpgrade(const UpgradeRequest& message) const
    {
        namespace http = boost::beast::http;
        auto target = std::string_view(message.target());
        // "/.ws" and "/.ws?v=5" match, while "/.wsx" does not.
        bool socketPath = target == "/.ws" || target.starts_with("/.ws?");
        return socketPath && message.method() == http::verb::get && boost::beast::iequals(message[http::field::upgrade], "websocket");
    }

    // The realtime side owns the connection from here on; this object only ends.
    void HandOver(UpgradeRequest message)
    {
        _parser.reset();
        if (!_sockets) {
            _keepOpen = false;
            return WriteResponse({ 404, ServerLimits::ErrorBody("Realtime connections are not served here.") });
        }
        // Once _open is false, a late Close, answer or event returns before it touches the stream
        // or slot that is moved away below. The slot goes along, so the connection still counts
        // for its address.
        _open.store(false, std::memory_order_release);
        _keepAlive.cancel();
        _authExpiry.cancel();
        _sockets->Adopt(std::move(_stream), std::move(message), std::move(_slot));
    }

    void WriteResponse(ServerResponse response)
    {
        namespace http = boost::beast::http;
        // After StartEvents the socket carries an event stream, and a second response head would
        // corrupt it.
        if (!IsOpen() || _streaming)
            return;
        auto message = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status), 11);
        message->set(http::field::server, "quorvane-server");
        if (!response.body.empty() || response.status != 204)
            message->set(http::field::content_type, response.contentType);
        for (auto& [name, value] : _crossOrigin->HeadersFor(_origin))
            message->set(name, value);
        // Set after the cross-origin headers, so a header of the same name from the service
        // replaces theirs.
        for (auto& [name, value] : response.headers)
            message->set(name, value);
        // The claim is captured by the write's handler and so counts against the address until the
        // body has been sent or has failed.
        auto claim = _slot->ClaimOutput(response.body.size());
        // The refusal reuses the message, so it keeps the cross-origin headers and a page can read
        // the 503. Its own short body is sent without a claim.
        if (!claim) {
            _keepOpen = false;
            response = { 503, ServerLimits::ErrorBody("The server has too much output waiting for this address; read it, then try again.") };
            message->result(http::status::service_unavailable);
            message->set(http::field::content_type, response.contentType);
        }
        message->body() = std::move(response.body);
        message->keep_alive(_keepOpen);
        // Works out Content-Length from the body, so it must come after the body is set.
        message->prepare_payload();
        boost::beast::get_lowest_layer(_stream).expires_after(ServerLimits::WriteTimeout);
        http::async_write(_stream, *message, [self = this->shared_from_this(), message, claim](boost::beast::error_code error, std::size_t) {
            if (error || !self->_keepOpen)
                return self->Close();
            self->ReadRequest();
        });
    }

    void StartEvents(std::int64_t tokenExpiresAtSeconds)
    {
        if (!IsOpen() || _streaming)
            return;
        // Must be set before the head is queued, because Queue drops everything while it is false.
        _streaming = true;
        std::string head = "HTTP/1.1 200 OK\r\nServer: quorvane-server\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache\r\n";
        for (const auto& [name, value] : _crossOrigin->HeadersFor(_origin))
            head += name + ": " + value + "\r\n";
        // The head goes through the outbox like an event, which puts it ahead of all of them. It
        // gives no length: the end of the connection is the end of the stream.
        Queue(std::make_shared<const std::string>(head + "Connection: close\r\n\r\n"), false);
        ScheduleKeepAlive();
        auto now = std::chrono::system_clock::now();
        auto expiry = std::chrono::system_clock::time_point(std::chrono::seconds(tokenExpiresAtSeconds));
        // Turns a wall-clock time into a wait: with 60 seconds left on the token the timer runs
        // for 60 seconds. An expiry already past gives a negative wait, which ends at once.
        _authExpiry.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(expiry - now));
        _authExpiry.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
            if (!error)
                self->Queue(std::make_shared<const std::string>(ServerLimits::Event("auth_revoked", "\"Auth token is expired\"")), true);
        });
        WatchForHangUp();
    }

    // A stream's client sends nothing more, so the socket turns readable when the
    // client goes away. The reactor may also report it readable without cause.
    void WatchForHangUp()
    {
        Socket().async_wait(boost::asio::ip::tcp::socket::wait_read, boost::asio::bind_executor(_stream.get_executor(), [self = this->shared_from_this()](boost::beast::error_code error) {
            if (error || !self->IsOpen())
                return self->Close();
            char peek[256];
            // Looks at the bytes without taking them and without blocking. A result of 0 means the
            // client has closed its side, which falls through to Close.
            auto got = ::recv(self->Socket().native_handle(), peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return self->WatchForHangUp();
            // Bytes after a plain request are dropped; over TLS they can only end it.
            if (got > 0 && !isTls && ::recv(self->Socket().native_handle(), peek, static_cast<std::size_t>(got), MSG_DONTWAIT) == got)
                return self->WatchForHangUp();
            self->Close();
        }));
    }

    void ScheduleKeepAlive()
    {
        _keepAlive.expires_after(ServerLimits::KeepAliveInterval);
        _keepAlive.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
            // An error here means that Close or HandOver cancelled the timer; not arming it again
            // lets the connection go.
            if (error || !self->IsOpen())
                return;
            static const auto keepAlive = std::make_shared<const std::string>(ServerLimits::Event("keep-alive", "null"));
            self->Queue(keepAlive, false);
            self->ScheduleKeepAlive();
        });
    }

    void Queue(std::shared_ptr<const std::string> event, bool last)
    {
        // Nothing may follow the event that ends the stream.
        if (!IsOpen() || _ending)
            return;
        if (!_streaming) {
            // Events for a request that was answered without a stream.
            return;
        }
        auto claim = _slot->ClaimOutput(event);
        // Counts frames waiting and frames being written; Pump takes them off when their write
        // ends. Passing the limit closes the stream instead of skipping an event, which would
        // leave the client with a wrong picture of the data.
        _queuedBytes += event->size();
        if (!claim || _queuedBytes > ServerLimits::MaxQueuedBytesPerConnection)
            return Close();
        _outbox.push_back({ std::move(event), std::move(claim) });
        _ending = last;
        Pump();
    }

    void Pump()
    {
        // Only one write may run on a stream at a time. Frames that arrive meanwhile stay in the
        // outbox, and the write's handler calls Pump again for them.
        if (_writing || _outbox.empty())
            return;
        _writing = true;
        _sending.clear();
        _sendingBuffers.clear();
        // Joins up to 64 frames into one write: 100 waiting frames go out as 64, then 36. The
        // buffers point into the strings, so the frames move to _sending, which keeps them alive
        // until the write is done.
        while (!_outbox.empty() && _sending.size() < 64) {
            _sendingBuffers.emplace_back(_outbox.front().frame->data(), _outbox.front().frame->size());
            _sending.push_back(std::move(_outbox.front()));
            _outbox.pop_front();
        }
        boost::beast::get_lowest_layer(_stream).expires_after(ServerLimits::WriteTimeout);
        boost::asio::async_write(_stream, _sendingBuffers, [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
            self->_writing = false;
            for (const auto& sent : self->_sending)
                self->_queuedBytes -= sent.frame->size();
            // Letting the frames go also gives their claims back to the output budget.
            self->_sending.clear();
            if (error)
                return self->Close();
            if (self->_outbox.empty() && self->_ending)
                return self->Close();
            self->Pump();
        });
    }

    void Close()
    {
        // Several handlers may fail one after another when the socket goes; only the first call
        // does the work.
        if (!_open.exchange(false))
            return;
        boost::beast::error_code ignored;
        _keepAlive.cancel();
        _authExpiry.cancel();
        Socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        // Closing makes the pending operations finish with an error, and their handlers then drop
        // the last references to this object.
        Socket().close(ignored);
        // Gives back the claims of unsent frames. _sending is left alone, since a write still
        // under way may be using its strings until its handler runs.
        _outbox.clear();
    }

    RequestHandler _handler;
    SocketAcceptor* _sockets;
    std::shared_ptr<const CrossOrigin> _crossOrigin;
    std::shared_ptr<const ConnectionSlot> _slot;
    Stream _stream;
    // The Origin of the request being answered.
    std::string _origin;
    boost::beast::flat_buffer _buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> _parser;
    boost::asio::steady_timer _keepAlive;
    boost::asio::steady_timer _authExpiry;
    std::atomic<bool> _open { true };
    bool _keepOpen { true };
    bool _streaming { false };
    bool _ending { false };
    bool _writing { false };
    struct Queued {
        std::shared_ptr<const std::string> frame;
        std::shared_ptr<void> claim;
    };
    // Each entry pairs a frame with its claim on the address's output budget, so dropping the
    // entry releases both.
    std::deque<Queued> _outbox;
    std::size_t _queuedBytes { 0 };
    std::vector<Queued> _sending;
    std::vector<boost::asio::const_buffer> _sendingBuffers;
};

}
