#include "server/HashingQueue.h"

namespace Server {

HashingQueue::HashingQueue(int capacity, int perAddress)
    : _capacity(capacity)
    , _perAddress(perAddress)
{
}

std::shared_ptr<void> HashingQueue::Enter(const std::string& address, bool loopback)
{
    {
        std::lock_guard lock(_mutex);
        auto& mine = _byAddress[address];
        if (mine >= _perAddress || (!loopback && _waiting >= _capacity)) {
            if (mine == 0)
                _byAddress.erase(address);
            return nullptr;
        }
        ++mine;
        if (!loopback)
            ++_waiting;
    }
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
