#pragma once
// One realtime WebSocket of the server, over plain TCP or TLS. Everything runs on
// the connection's strand. It puts split messages back together (the SDKs send a
// frame holding the number of pieces, then the pieces), ignores the keep-alive
// "0", hands whole messages to its RealtimeSession, reads the next one when the
// session allows (see RealtimeSession::ReadPause) and writes the session's frames
// in order. It closes on a message or split beyond the limits, a client too slow to
// read what it is sent (a write that takes longer than the write timeout, or
// output beyond its address's share of the output budget), one that floods
// requests, an upgrade that does not finish in time and a client that has been
// quiet too long.
//
// A socket that takes over a long-polling session (the SDKs' upgrade) first only
// answers pings, and keeps the client's requests until the session has moved to it
// (Promoted); it ends the session only once that happened.
#include "server/ServerLimits.h"
#include "server/http/ConnectionSlots.h"
#include "server/http/RequestJson.h"
#include "server/realtime/RealtimeFrames.h"
#include "server/realtime/RealtimeSession.h"
#include "server/realtime/SocketAcceptor.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Server {

template <class Stream>
class SocketConnection : public FrameSink, public std::enable_shared_from_this<SocketConnection<Stream>> {
public:
    SocketConnection(Stream stream, RealtimeSession::Services services, std::shared_ptr<const ConnectionSlot> slot,
        std::shared_ptr<RealtimeSession> upgrading = nullptr)
        : _socket(std::move(stream))
        , _throttle(_socket.get_executor())
        , _writeDeadline(_socket.get_executor())
        , _services(std::move(services))
        , _slot(std::move(slot))
        , _session(std::move(upgrading))
        , _held(_session != nullptr)
    {
    }

    void Start(UpgradeRequest request)
    {
        boost::asio::dispatch(_socket.get_executor(), [self = this->shared_from_this(), request = std::move(request)]() mutable { self->Accept(std::move(request)); });
    }

    void SendFrame(std::shared_ptr<const std::string> frame) override
    {
        boost::asio::post(_socket.get_executor(), [self = this->shared_from_this(), frame = std::move(frame)]() mutable { self->Queue(std::move(frame)); });
    }

    void CloseSocket() override
    {
        boost::asio::post(_socket.get_executor(), [self = this->shared_from_this()] { self->Close(); });
    }

    void ResumeReading() override
    {
        boost::asio::post(_socket.get_executor(), [self = this->shared_from_this()] {
            auto held = std::move(self->_heldWhileWaiting);
            if (self->_open && std::exchange(self->_waitingForAnswers, false))
                self->Read();
        });
    }

    void Promoted() override
    {
        boost::asio::post(_socket.get_executor(), [self = this->shared_from_this()] {
            self->_held = false;
            auto messages = std::move(self->_heldMessages);
            if (!self->_open)
                return self->_session->Closed();
            for (const auto& message : messages)
                if (!self->_session->Receive(message))
                    return self->Close();
        });
    }

private:
    using Request = UpgradeRequest;

    void Accept(Request request)
    {
        namespace websocket = boost::beast::websocket;
        boost::beast::get_lowest_layer(_socket).expires_never();
        websocket::stream_base::timeout timeouts {};
        timeouts.handshake_timeout = ServerLimits::SocketUpgradeTimeout;
        timeouts.idle_timeout = ServerLimits::SocketIdleTimeout;
        timeouts.keep_alive_pings = false;
        _socket.set_option(timeouts);
        _socket.set_option(websocket::stream_base::decorator([](websocket::response_type& response) { response.set(boost::beast::http::field::server, "quorvane-server"); }));
        _socket.read_message_max(ServerLimits::MaxBodyBytes);
        _socket.text(true);
        _host = std::string(request[boost::beast::http::field::host]);
        _socket.async_accept(request, [self = this->shared_from_this()](boost::beast::error_code error) { self->OnAccepted(error); });
    }

    void OnAccepted(boost::beast::error_code error)
    {
        if (error)
            return Close();
        if (_held) {
            Queue(std::make_shared<const std::string>(RealtimeFrames::SwitchAck()));
            return Read();
        }
        _session = std::make_shared<RealtimeSession>(_services, this->weak_from_this(), _socket.get_executor());
        Queue(std::make_shared<const std::string>(_session->Hello(_host)));
        Read();
    }

    void Read()
    {
        _socket.async_read(_buffer, [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(boost::beast::error_code error)
    {
        if (error || !_open)
            return Close();
        std::string text = boost::beast::buffers_to_string(_buffer.data());
        _buffer.consume(_buffer.size());
        if (!Take(std::move(text)))
            return Close();
        ReadNext();
    }

    void ReadNext()
    {
        using Kind = RealtimeSession::Pause::Kind;
        // While held, the long-polling side still reads for the session.
        if (_held)
            return Read();
        auto pause = _session->ReadPause();
        if (pause.kind == Kind::None)
            return Read();
        if (pause.kind == Kind::UntilAnswered) {
            // Nothing else holds the connection while no read, write or timer is
            // pending: without this it would be gone before the answers come.
            _waitingForAnswers = true;
            _heldWhileWaiting = this->shared_from_this();
            return;
        }
        if (_session->Flooding())
            return Close();
        _throttle.expires_after(pause.time);
        _throttle.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
            if (!error && self->_open)
                self->ReadNext();
        });
    }

    // False when the client must go.
    bool Take(std::string text)
    {
        if (_piecesLeft > 0) {
            if (_assembled.size() + text.size() > ServerLimits::MaxBodyBytes)
                return false;
            _assembled += text;
            if (--_piecesLeft > 0)
                return true;
            std::string message = std::move(_assembled);
            _assembled.clear();
            return Deliver(std::move(message));
        }
        if (!text.empty() && text.size() <= 6 && text.find_first_not_of("0123456789") == std::string::npos) {
            auto pieces = std::stoul(text);
            if (pieces > ServerLimits::MaxMessagePieces)
                return false;
            // "0" is the SDKs' keep-alive.
            _piecesLeft = pieces;
            return true;
        }
        return Deliver(std::move(text));
    }

    bool Deliver(std::string message)
    {
        if (!_held)
            return _session->Receive(message);
        Platform::Json frame;
        if (!RequestJson::ReadMessage(message, frame) || !frame.is_object())
            return false;
        if (auto type = frame.find("t"); type != frame.end() && *type == "c") {
            auto data = frame.find("d");
            if (data != frame.end() && data->is_object() && data->contains("t") && (*data)["t"] == "p")
                Queue(std::make_shared<const std::string>(RealtimeFrames::Pong()));
            return true;
        }
        _heldBytes += message.size();
        _heldMessages.push_back(std::move(message));
        return _heldMessages.size() <= ServerLimits::MaxWaitingRequests && _heldBytes <= ServerLimits::MaxWaitingBytes;
    }

    void Queue(std::shared_ptr<const std::string> frame)
    {
        if (!_open)
            return;
        auto claim = _slot->ClaimOutput(frame);
        _queuedBytes += frame->size();
        if (!claim || _queuedBytes > ServerLimits::MaxQueuedBytesPerConnection)
            return Close();
        _outbox.push_back({ std::move(frame), std::move(claim) });
        Pump();
    }

    void Pump()
    {
        if (_writing || _outbox.empty() || !_session)
            return;
        _writing = true;
        _writeStarted = std::chrono::steady_clock::now();
        WatchWrite();
        _socket.async_write(boost::asio::buffer(*_outbox.front().frame), [self = this->shared_from_this()](boost::beast::error_code error, std::size_t) {
            self->_writing = false;
            self->_queuedBytes -= self->_outbox.front().frame->size();
            self->_outbox.pop_front();
            if (error)
                return self->Close();
            self->Pump();
        });
    }

    // One timer watches the writes, armed once for a run of them rather than per
    // frame: a write still not done a write timeout after it began closes the socket.
    void WatchWrite()
    {
        if (_watchingWrites)
            return;
        _watchingWrites = true;
        _writeDeadline.expires_at(_writeStarted + ServerLimits::WriteTimeout);
        _writeDeadline.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
            self->_watchingWrites = false;
            if (error || !self->_open || !self->_writing)
                return;
            if (std::chrono::steady_clock::now() - self->_writeStarted >= ServerLimits::WriteTimeout)
                return self->Close();
            self->WatchWrite();
        });
    }

    void Close()
    {
        if (!_open)
            return;
        _open = false;
        _throttle.cancel();
        _writeDeadline.cancel();
        _heldWhileWaiting.reset();
        if (_session && !_held)
            _session->Closed();
        // A write in progress keeps its frame until it ends; the rest go at once.
        _outbox.erase(_outbox.begin() + (_writing && !_outbox.empty() ? 1 : 0), _outbox.end());
        boost::beast::error_code ignored;
        auto& socket = boost::beast::get_lowest_layer(_socket).socket();
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    boost::beast::websocket::stream<Stream> _socket;
    boost::asio::steady_timer _throttle;
    // A client that takes longer than this to read one frame is closed.
    boost::asio::steady_timer _writeDeadline;
    RealtimeSession::Services _services;
    std::shared_ptr<const ConnectionSlot> _slot;
    std::shared_ptr<RealtimeSession> _session;
    // Taking over a long-polling session that has not moved here yet.
    bool _held { false };
    std::vector<std::string> _heldMessages;
    std::size_t _heldBytes { 0 };
    boost::beast::flat_buffer _buffer;
    std::string _host;
    std::string _assembled;
    std::size_t _piecesLeft { 0 };
    struct Queued {
        std::shared_ptr<const std::string> frame;
        std::shared_ptr<void> claim;
    };
    std::deque<Queued> _outbox;
    std::size_t _queuedBytes { 0 };
    std::chrono::steady_clock::time_point _writeStarted {};
    bool _watchingWrites { false };
    bool _writing { false };
    bool _waitingForAnswers { false };
    std::shared_ptr<SocketConnection> _heldWhileWaiting;
    bool _open { true };
};

}
