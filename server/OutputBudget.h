#pragma once
// The memory that output waiting for slow clients may take: realtime frames, event
// stream events and answers not yet written to their sockets. Each remote address
// has a share and the server a total, so that clients that stop reading (from one
// address or from many) cannot pin more than that. A frame queued on several
// connections of one address (a push shared by their listens) counts once.
//
// Every transport that queues output claims its bytes here before queueing them
// and holds the claim until they are written; a refused claim means the connection
// takes more than its share and is closed (its client reconnects and starts from
// the current value) or answered "busy".
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Server {

class OutputBudget : public std::enable_shared_from_this<OutputBudget> {
public:
    OutputBudget(std::size_t perAddress, std::size_t total);

    // A claim for one queued frame, released when the last holder lets it go; null
    // when the frame would take its address or the server over budget.
    std::shared_ptr<void> Claim(const std::string& address, std::shared_ptr<const std::string> frame);
    // The same for bytes no other connection shares (an answer's body).
    std::shared_ptr<void> Claim(const std::string& address, std::size_t bytes);

    std::size_t Queued() const;
    std::size_t QueuedFor(const std::string& address) const;

private:
    struct Share {
        std::size_t bytes { 0 };
        // How many queues hold each shared frame.
        std::map<const std::string*, std::size_t> frames;
    };
    bool Fits(const Share& share, std::size_t bytes) const;
    void Release(const std::string& address, const std::string* frame, std::size_t bytes);

    const std::size_t _perAddress;
    const std::size_t _total;
    mutable std::mutex _mutex;
    std::size_t _queued { 0 };
    std::map<std::string, Share> _shares;
};

}
