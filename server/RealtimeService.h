#pragma once
// The SDKs' realtime protocol at "/.ws": takes over the connections the HTTP front
// end upgrades and keeps the listens of all of them (see ListenHub), on the same
// store, tokens and access rules as REST.
#include "server/ListenHub.h"
#include "server/SocketAcceptor.h"

#include <functional>
#include <memory>

namespace Platform {
class EmbeddedStore;
}

namespace Server {

class DisconnectLedger;
class IdTokens;

class RealtimeService : public SocketAcceptor {
public:
    RealtimeService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, DisconnectLedger* ledger);

    void Adopt(boost::beast::tcp_stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot) override;
    void Adopt(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot) override;

    // Store's thread: the listens' part of every committed write.
    std::function<void()> OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write) { return _listens.OnWrite(tree, write); }

private:
    std::shared_ptr<Platform::EmbeddedStore> _store;
    const IdTokens& _tokens;
    DisconnectLedger* _ledger;
    // Store's thread only.
    ListenHub _listens;
};

}
