/*
 * Turns each upgraded stream, plain or TLS, into a SocketConnection on the shared store, tokens,
 * listens and ledger, and starts it with the upgrade request. The two overloads differ only in the
 * stream type.
 */
#include "server/RealtimeService.h"

#include "server/SocketConnection.h"

namespace Server {

RealtimeService::RealtimeService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, DisconnectLedger* ledger)
    : _store(std::move(store))
    , _tokens(tokens)
    , _ledger(ledger)
{
}

void RealtimeService::Adopt(boost::beast::tcp_stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot)
{
    // The service keeps no pointer to the connection but lends it pointers to its own members, so
    // it must outlive the connections it starts.
    std::make_shared<SocketConnection<boost::beast::tcp_stream>>(std::move(stream), RealtimeSession::Services { _store, &_tokens, &_listens, _ledger }, std::move(slot))
        ->Start(std::move(request));
}

void RealtimeService::Adopt(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot)
{
    std::make_shared<SocketConnection<boost::beast::ssl_stream<boost::beast::tcp_stream>>>(std::move(stream),
        RealtimeSession::Services { _store, &_tokens, &_listens, _ledger }, std::move(slot))
        ->Start(std::move(request));
}

}
