#pragma once
// One client of the SDKs' realtime protocol: its sign-in, its requests and its
// on-disconnect writes. The transport hands it whole messages on the connection's
// strand; everything it keeps about the client (account, listens, on-disconnect
// writes) lives on the store's thread, so requests take effect in the order they
// came and in the one commit order of the store.
//
// Every database request needs a verified ID token (`auth`/`gauth` with the token
// in "cred"); reads and writes are judged by the access rules against the tree they
// meet. A request the server does not know is answered "invalid_request".
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
struct TaskError;
class EmbeddedStore;
class MemoryTree;
}

namespace Server {

class DisconnectLedger;
class IdTokens;
class ListenHub;

// The sending side of a realtime connection; calls may come from any thread and
// frames go out in the order of the calls.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void SendFrame(std::shared_ptr<const std::string> frame) = 0;
    virtual void CloseSocket() = 0;
    // Answers came back after the session asked to wait for them (see ReadPause).
    virtual void ResumeReading() = 0;
    // The session moved on to another transport: this one sends `lastFrame` after
    // what it holds and then ends, without ending the session.
    virtual void EndTransmission(std::shared_ptr<const std::string> lastFrame) { SendFrame(std::move(lastFrame)); }
    // The session now sends through this transport, which receives for it from here on.
    virtual void Promoted() { }
};

class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
public:
    struct Services {
        std::shared_ptr<Platform::EmbeddedStore> store;
        const IdTokens* tokens { nullptr };
        ListenHub* listens { nullptr };
        // Where on-disconnect writes are kept until they run; none keeps them in
        // memory only.
        DisconnectLedger* ledger { nullptr };
    };

    RealtimeSession(Services services, std::weak_ptr<FrameSink> sink, boost::asio::any_io_executor strand);

    // The server's first frame, naming the host the client reached.
    std::string Hello(std::string_view host) const;
    // The id the hello gives the client, with which it asks to move the session from
    // long polling to a WebSocket.
    const std::string& Id() const { return _sessionId; }
    // Long polling: the client said it sends nothing more on this transport (the
    // control frame "n" of an upgrade). Called on the strand of the transport.
    void OnEndOfTransmission(std::function<void()> handler) { _onEndOfTransmission = std::move(handler); }
    // Moves every later frame to `next`; the current transport gets `lastFrame` after
    // every frame it was given before.
    void SwitchSink(std::weak_ptr<FrameSink> next, std::shared_ptr<const std::string> lastFrame);
    // One whole message from the client. False when the client broke the protocol
    // and the connection must close: a message that is not JSON closes it only when
    // its request number cannot be read (else it is answered "invalid_data").
    bool Receive(std::string_view message);
    // Whether the connection may read the next message now. A client that sends
    // faster than the request rate is read at that rate; one with too many
    // requests (or bytes of them) waiting for answers is not read until they are
    // answered, when the sink is told to resume. Backlogs a client sends after it
    // was offline are so slowed down, not lost.
    struct Pause {
        enum class Kind { None,
            ForTime,
            UntilAnswered };
        Kind kind { Kind::None };
        std::chrono::steady_clock::duration time {};
    };
    Pause ReadPause();
    // Held to the request rate without a break for longer than a backlog can take.
    bool Flooding() const;
    // The socket is gone: the on-disconnect writes run and the listens end.
    void Closed();

    // Store's thread.
    void Push(std::shared_ptr<const std::string> frame);
    const std::string& UserId() const { return _userId; }
    // Whether its account may read there now; a connection not signed in reads nothing.
    bool MayRead(const Platform::MemoryTree& tree, std::string_view path) const;
    // One of its listens was ended by the server.
    void ForgetListen();

private:
    struct Request;
    struct Ticket {
        std::int64_t number { 0 };
        std::size_t bytes { 0 };
    };
    struct DisconnectWrite {
        bool merge { false };
        std::string path;
        Platform::Json value;
        // Its entry in the ledger.
        std::string id {};
    };

    bool TooMuchWaiting() const;
    // A request taken from the client, until its answer goes out.
    void Count(const Ticket& ticket);
    void Dispatch(Request request);
    void Answer(const Ticket& ticket, std::string_view status, std::string_view dataJson);
    void Authenticate(Request& request);
    void SignOut(Request& request);
    void Listen(Request& request, bool listen);
    void Get(Request& request);
    void Write(Request& request, bool merge);
    void OnDisconnect(Request& request, bool merge);
    void CancelOnDisconnect(Request& request);
    std::function<std::optional<Platform::TaskError>(const Platform::MemoryTree&, const std::vector<std::pair<std::string, Platform::Json>>&)> AccessGuard();
    void ScheduleExpiry(std::int64_t expiresAtSeconds);
    void Expire(std::int64_t expiresAtSeconds);

    std::shared_ptr<FrameSink> Sink() const;

    Services _services;
    // Frames are handed to the sink under the lock, so a switch of transports keeps
    // their order.
    mutable std::mutex _sinkLock;
    std::weak_ptr<FrameSink> _sink;
    std::function<void()> _onEndOfTransmission;
    boost::asio::steady_timer _expiry;
    std::string _sessionId;

    // Strand only.
    double _requestBudget;
    std::chrono::steady_clock::time_point _budgetTime;
    std::optional<std::chrono::steady_clock::time_point> _throttledSince;
    // Answered on the store's thread.
    std::atomic<std::size_t> _waiting { 0 };
    std::atomic<std::size_t> _waitingBytes { 0 };
    std::atomic<bool> _pausedForAnswers { false };

    // Store's thread only.
    std::string _userId;
    std::int64_t _expiresAt { 0 };
    std::size_t _listens { 0 };
    std::vector<DisconnectWrite> _disconnectWrites;
};

}
