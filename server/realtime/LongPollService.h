#pragma once
// The SDKs' long-polling transport at "/.lp": starts sessions, routes each poll to
// its session by id and password, serves the empty page the SDK loads beside its
// polls, and finds the session a WebSocket upgrade names. The number of sessions
// is bounded; a start beyond it is refused and the client tries again later.
#include "server/realtime/LongPollSession.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Server {

class LongPollService {
public:
    LongPollService(RealtimeSession::Services services, boost::asio::any_io_executor executor);

    void Handle(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange);
    // The session a WebSocket asks to take over (the `s` of its address), if any.
    std::shared_ptr<LongPollSession> Find(const std::string& sessionId) const;
    std::size_t Count() const;

private:
    void StartSession(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange);
    void Forget(const std::string& sessionId);

    RealtimeSession::Services _services;
    boost::asio::any_io_executor _executor;
    mutable std::mutex _lock;
    std::unordered_map<std::string, std::shared_ptr<LongPollSession>> _sessions;
};

}
