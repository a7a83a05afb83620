/*
 * Counts open connections per address. Take hands out a slot whose deleter calls Give when the
 * last holder lets go; that deleter keeps this object alive, so the object must itself be owned by
 * a shared_ptr.
 */
#include "server/http/ConnectionSlots.h"

namespace Server {

ConnectionSlots::ConnectionSlots(int perAddress, int perLoopbackAddress, std::shared_ptr<OutputBudget> output)
    : _perAddress(perAddress)
    , _perLoopbackAddress(perLoopbackAddress)
    , _output(std::move(output))
{
}

std::shared_ptr<const ConnectionSlot> ConnectionSlots::Take(const std::string& address, bool loopback)
{
    int limit = loopback ? _perLoopbackAddress : _perAddress;
    {
        std::lock_guard lock(_mutex);
        auto& open = _open[address];
        // A limit of 0 or less allows any number.
        if (limit > 0 && open >= limit)
            return nullptr;
        ++open;
    }
    return std::shared_ptr<const ConnectionSlot>(new ConnectionSlot { address, loopback, _output }, [owner = shared_from_this()](const ConnectionSlot* slot) {
        owner->Give(slot->address);
        delete slot;
    });
}

void ConnectionSlots::Give(const std::string& address)
{
    std::lock_guard lock(_mutex);
    auto found = _open.find(address);
    // An address leaves the map with its last connection, so old addresses do not pile up.
    if (found != _open.end() && --found->second <= 0)
        _open.erase(found);
}

}
