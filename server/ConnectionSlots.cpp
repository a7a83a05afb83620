/*
 * Lends slots as tokens: Take counts one up under the mutex, and the token's deleter calls Give on
 * an object it keeps alive itself, on whatever thread drops the token.
 */
#include "server/ConnectionSlots.h"

namespace Server {

ConnectionSlots::ConnectionSlots(int perAddress, int perLoopbackAddress)
    : _perAddress(perAddress)
    , _perLoopbackAddress(perLoopbackAddress)
{
}

std::shared_ptr<void> ConnectionSlots::Take(const std::string& address, bool loopback)
{
    int limit = loopback ? _perLoopbackAddress : _perAddress;
    {
        std::lock_guard lock(_mutex);
        auto& open = _open[address];
        if (limit > 0 && open >= limit)
            return nullptr;
        ++open;
    }
    // The pointer only makes the token non-null; the deleter gives the slot back.
    return std::shared_ptr<void>(static_cast<void*>(this), [owner = shared_from_this(), address](void*) { owner->Give(address); });
}

void ConnectionSlots::Give(const std::string& address)
{
    std::lock_guard lock(_mutex);
    auto found = _open.find(address);
    // The entry goes with its last connection, so the map holds only addresses that are connected
    // now.
    if (found != _open.end() && --found->second <= 0)
        _open.erase(found);
}

}
