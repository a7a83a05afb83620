#pragma once
// The SDKs' realtime protocol at "/.ws", and over long polling at "/.lp": takes
// over the connections the HTTP front end upgrades, serves the long-polling
// sessions (see LongPollService) and keeps the listens of all of them (see
// ListenHub), on the same store, tokens and access rules as REST. A socket whose
// address names a long-polling session (`s=`) takes that session over.
#include "server/realtime/ListenHub.h"
#include "server/realtime/LongPollService.h"
#include "server/realtime/SocketAcceptor.h"

#include <boost/asio/any_io_executor.hpp>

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
    RealtimeService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, DisconnectLedger* ledger, boost::asio::any_io_executor executor);

    void Adopt(boost::beast::tcp_stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot) override;
    void Adopt(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot) override;

    LongPollService& LongPolls() { return _longPolls; }

    // Store's thread: the listens' part of every committed write.
    std::function<void()> OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write) { return _listens.OnWrite(tree, write); }

private:
    template <class Stream>
    void AdoptSocket(Stream stream, UpgradeRequest request, std::shared_ptr<const ConnectionSlot> slot);

    std::shared_ptr<Platform::EmbeddedStore> _store;
    const IdTokens& _tokens;
    DisconnectLedger* _ledger;
    // Store's thread only.
    ListenHub _listens;
    LongPollService _longPolls;
};

}
