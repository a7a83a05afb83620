/*
 * Hands out places as shared pointers whose release gives the place back. Enter and Leave keep
 * both counts under one mutex; loopback calls count only towards their address.
 */
#include "server/identity/HashingQueue.h"

namespace Server {

HashingQueue::HashingQueue(Shares shares)
    : _shares(shares)
{
}

std::shared_ptr<void> HashingQueue::Enter(const std::string& address, bool loopback)
{
    {
        std::lock_guard lock(_mutex);
        auto& mine = _byAddress[address];
        if (mine >= (loopback ? _shares.perLoopbackAddress : _shares.perAddress) || (!loopback && _waiting >= _shares.capacity)) {
            // The lookup above may just have made this entry; a refused call must not leave an
            // empty one behind.
            if (mine == 0)
                _byAddress.erase(address);
            return nullptr;
        }
        ++mine;
        if (!loopback)
            ++_waiting;
    }
    // The pointer owns no memory: its deleter calls Leave, and the captured owner keeps the queue
    // alive until the last place is returned.
    return std::shared_ptr<void>(static_cast<void*>(this), [owner = shared_from_this(), address, loopback](void*) { owner->Leave(address, loopback); });
}

void HashingQueue::Leave(const std::string& address, bool loopback)
{
    std::lock_guard lock(_mutex);
    if (!loopback)
        --_waiting;
    auto found = _byAddress.find(address);
    if (found != _byAddress.end() && --found->second <= 0)
        _byAddress.erase(found);
}

}
