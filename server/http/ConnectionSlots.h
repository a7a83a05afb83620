#pragma once
// Counts the open connections of each remote address and refuses one beyond the
// limit, so one host cannot take every socket of the server. A slot is given back
// when the last holder of it lets it go; it carries the connection's address and
// its address's share of the output budget.
#include "server/OutputBudget.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Server {

struct ConnectionSlot {
    std::string address;
    bool loopback { false };
    std::shared_ptr<OutputBudget> output;

    // See OutputBudget: null when this address may queue no more.
    std::shared_ptr<void> ClaimOutput(std::shared_ptr<const std::string> frame) const { return output->Claim(address, std::move(frame)); }
    std::shared_ptr<void> ClaimOutput(std::size_t bytes) const { return output->Claim(address, bytes); }
};

class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
public:
    // Limits of 0 allow any number.
    ConnectionSlots(int perAddress, int perLoopbackAddress, std::shared_ptr<OutputBudget> output);

    // Held for as long as the connection lives; null when the address has all its
    // slots in use.
    std::shared_ptr<const ConnectionSlot> Take(const std::string& address, bool loopback);

private:
    void Give(const std::string& address);

    const int _perAddress;
    const int _perLoopbackAddress;
    const std::shared_ptr<OutputBudget> _output;
    std::mutex _mutex;
    std::map<std::string, int> _open;
};

}
