#pragma once
// One realtime session served over HTTP long polling, the SDKs' fallback in a
// browser whose WebSocket failed. The session itself (RealtimeSession) is the one
// a WebSocket has; only the framing differs: every answer is a script that calls
// the page's callbacks, the client's messages arrive as numbered base64 pieces in
// the query of its polls, and frames to the client go out in numbered packets in
// the answers to the polls it keeps open.
//
// The server holds at most one poll; a newer one releases the older (with what is
// waiting, or empty), and a held poll is answered empty after 20 s. A session with
// no poll for 45 s is gone: its on-disconnect writes run. Messages are read at the
// session's pace (RealtimeSession::ReadPause), so long polling has the limits of a
// socket; a client whose pieces or messages pile up beyond them is closed.
//
// When a WebSocket takes the session over, the client sends "n" last on long
// polling; the session's later frames go to the socket, and this transport sends
// "n" after everything it was given, then the close command, and ends.
#include "server/http/ConnectionSlots.h"
#include "server/http/ServerExchange.h"
#include "server/realtime/RealtimeSession.h"

#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Server {

struct RequestTarget;

class LongPollSession : public FrameSink, public std::enable_shared_from_this<LongPollSession> {
public:
    // `forget` takes the session out of the server's list once it has ended;
    // `callback` is the number the page's callbacks are named with.
    // `slot` is the start request's: the session counts as one of its address's
    // connections and queues its output within the address's share.
    static std::shared_ptr<LongPollSession> Create(RealtimeSession::Services services, boost::asio::any_io_executor strand, std::string callback,
        std::shared_ptr<const ConnectionSlot> slot, std::function<void(const std::string&)> forget);
    LongPollSession(
        boost::asio::any_io_executor strand, std::string callback, std::shared_ptr<const ConnectionSlot> slot, std::function<void(const std::string&)> forget);

    // Answers the start request with the session's id, password and hello.
    void Start(std::string_view host, std::shared_ptr<Exchange> exchange);
    void Poll(const RequestTarget& target, std::shared_ptr<Exchange> exchange);
    bool HasPassword(std::string_view password) const;
    const std::string& Id() const { return _session->Id(); }
    std::shared_ptr<RealtimeSession> Session() const { return _session; }
    // A WebSocket asks to take the session over; while an earlier one is open, it is
    // closed instead.
    void OfferUpgrade(std::weak_ptr<FrameSink> socket);

    void SendFrame(std::shared_ptr<const std::string> frame) override;
    void CloseSocket() override;
    void ResumeReading() override;
    void EndTransmission(std::shared_ptr<const std::string> lastFrame) override;

private:
    struct Queued {
        std::shared_ptr<const std::string> frame;
        std::shared_ptr<void> claim;
    };
    struct Piece {
        std::size_t count { 0 };
        std::string text;
    };

    void OnPoll(std::vector<std::pair<std::string, std::string>> fields, std::shared_ptr<Exchange> exchange);
    bool TakePieces(const std::vector<std::pair<std::string, std::string>>& fields);
    bool Assemble();
    void Feed();
    void Hold(std::shared_ptr<Exchange> exchange);
    void Answer(const std::shared_ptr<Exchange>& exchange);
    void Close();
    void End();
    void Upgrade();
    void KeepAlive();
    std::string Call(std::string_view function, std::string_view arguments) const;

    std::shared_ptr<RealtimeSession> _session;
    boost::asio::any_io_executor _strand;
    std::string _callback;
    std::string _password;
    std::shared_ptr<const ConnectionSlot> _slot;
    std::function<void(const std::string&)> _forget;

    // Strand only.
    boost::asio::steady_timer _holdTimer;
    boost::asio::steady_timer _idleTimer;
    boost::asio::steady_timer _throttle;
    std::shared_ptr<Exchange> _held;
    std::deque<Queued> _outbox;
    std::size_t _outboxBytes { 0 };
    std::int64_t _nextPacket { 1 };
    std::map<std::int64_t, Piece> _pieces;
    std::size_t _pieceBytes { 0 };
    std::int64_t _nextPiece { 0 };
    std::deque<std::string> _inbox;
    std::size_t _inboxBytes { 0 };
    bool _paused { false };
    bool _flushPosted { false };
    std::weak_ptr<FrameSink> _upgrade;
    // The session ended (or moved to a socket); the close command goes out next.
    bool _closing { false };
    bool _upgraded { false };
    bool _ended { false };
};

}
