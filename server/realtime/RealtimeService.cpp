/*
 * Takes over an upgraded connection, plain or TLS, through one template that wraps the stream in a
 * SocketConnection and starts it. If the request target has an `s` field naming a long-polling
 * session that is found, the connection is built on that session and offered to it before the
 * start; otherwise it is given none.
 */
#include "server/realtime/RealtimeService.h"

#include "server/http/RequestTarget.h"
#include "server/realtime/SocketConnection.h"

namespace Server {

// The services copy the `_store` member, since the parameter has been moved from. `_listens` is
// declared before `_longPolls`, so the hub outlives the service that points to it.
RealtimeService::RealtimeService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, DisconnectLedger* ledger, boost::asio::any_io_executor executor)
    : _store(std::move(store))
    , _tokens(tokens)
    , _ledger(ledger)
    , _longPolls(RealtimeSession::Services { _store, &_tokens, &_listens, _ledger }, std::move(executor))
{
}

template <class Stream>
void RealtimeService::AdoptSocket(Stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot)
{
    RealtimeSession::Services services { _store, &_tokens, &_listens, _ledger };
    std::shared_ptr<LongPollSession> upgrading;
    if (auto target = RequestTarget::Parse(std::string_view(request.target())))
        if (const std::string* sessionId = target->Field("s"))
            upgrading = _longPolls.Find(*sessionId);
    auto connection = std::make_shared<SocketConnection<Stream>>(std::move(stream), services, std::move(slot), upgrading ? upgrading->Session() : nullptr);
    if (upgrading)
        upgrading->OfferUpgrade(connection);
    connection->Start(std::move(request));
}

void RealtimeService::Adopt(boost::beast::tcp_stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot)
{
    AdoptSocket(std::move(stream), std::move(request), std::move(slot));
}

void RealtimeService::Adopt(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot)
{
    AdoptSocket(std::move(stream), std::move(request), std::move(slot));
}

}
