#pragma once
// The on-disconnect writes of realtime clients, kept in the store's file beside
// the sessions that registered them, so that none is lost when the server stops or
// crashes before the client's connection ends (a player would stay "online" for
// good). A session records each write it accepts and forgets it once it ran or was
// cancelled. What is left when the server stops gracefully runs before the store
// closes; what a crash left runs at the next start, before any connection is
// accepted. Each write is judged by the access rules as they stand when it runs.
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class EmbeddedStore;
}

namespace Server {

class DisconnectLedger {
public:
    struct Entry {
        std::string id;
        std::string userId;
        bool merge { false };
        std::string path;
        Platform::Json value;
    };

    explicit DisconnectLedger(std::shared_ptr<Platform::EmbeddedStore> store);

    // A new entry's id, unique across runs of the server.
    std::string NextId();
    // Both keep the store's order: call them on the store's thread, or from anywhere
    // when the order of other writes does not matter.
    // `recorded` runs on the store's thread once the entry is in the file.
    void Record(const Entry& entry, std::function<void()> recorded);
    // `forgotten`, when given, runs on the store's thread once the entries are gone
    // from the file.
    void Forget(std::vector<std::string> ids, std::function<void()> forgotten = {});
    // Runs every entry left and forgets them; false when the store did not finish in
    // time. Used at start, before connections are accepted, and at a stop once none
    // are left.
    bool RunLeftOver();

private:
    std::shared_ptr<Platform::EmbeddedStore> _store;
    const std::string _run;
    std::atomic<std::uint64_t> _next { 0 };
};

}
