/*
 * Admits queued output against two limits and hands out each admission as a shared_ptr, so a
 * caller returns its bytes just by dropping the claim. Both Claim overloads test with Fits and add
 * to the address's share and the server's sum in one locked step; Release later takes the same
 * amount from both. An address has an entry in the map only while something of it is counted.
 */
#include "server/OutputBudget.h"

namespace Server {

OutputBudget::OutputBudget(std::size_t perAddress, std::size_t total)
    : _perAddress(perAddress)
    , _total(total)
{
}

// Reads _queued, so the caller holds _mutex. Reaching a limit exactly still fits: with 100 per
// address and 60 taken, 40 more pass and 41 do not.
bool OutputBudget::Fits(const Share& share, std::size_t bytes) const { return share.bytes + bytes <= _perAddress && _queued + bytes <= _total; }

std::shared_ptr<void> OutputBudget::Claim(const std::string& address, std::shared_ptr<const std::string> frame)
{
    // Frames are told apart by object, not by text: two equal strings in separate objects count
    // twice.
    const std::string* key = frame.get();
    std::size_t bytes = frame->size();
    {
        std::lock_guard lock(_mutex);
        auto& share = _shares[address];
        auto& holders = share.frames[key];
        if (holders == 0) {
            if (!Fits(share, bytes)) {
                // The lookups above made an entry for the frame and perhaps for the address; a
                // refusal takes them out again.
                share.frames.erase(key);
                if (share.frames.empty() && share.bytes == 0)
                    _shares.erase(address);
                return nullptr;
            }
            share.bytes += bytes;
            _queued += bytes;
        }
        ++holders;
    }
    // The claim keeps the frame alive, so no other frame can take its address
    // while it is counted.
    return std::shared_ptr<void>(static_cast<void*>(this), [owner = shared_from_this(), address, frame = std::move(frame), bytes](void*) {
        owner->Release(address, frame.get(), bytes);
    });
}

std::shared_ptr<void> OutputBudget::Claim(const std::string& address, std::size_t bytes)
{
    {
        std::lock_guard lock(_mutex);
        auto& share = _shares[address];
        if (!Fits(share, bytes)) {
            if (share.frames.empty() && share.bytes == 0)
                _shares.erase(address);
            return nullptr;
        }
        share.bytes += bytes;
        _queued += bytes;
    }
    // The pointer only marks success; its deleter destroys no object and just gives the bytes
    // back. Holding the owner keeps the budget alive until the last claim goes, so the budget
    // itself must be held by a shared_ptr.
    return std::shared_ptr<void>(static_cast<void*>(this), [owner = shared_from_this(), address, bytes](void*) { owner->Release(address, nullptr, bytes); });
}

void OutputBudget::Release(const std::string& address, const std::string* frame, std::size_t bytes)
{
    std::lock_guard lock(_mutex);
    auto found = _shares.find(address);
    if (found == _shares.end())
        return;
    auto& share = found->second;
    if (frame) {
        auto holders = share.frames.find(frame);
        // With three holders the first two releases stop here and the third gives the bytes back.
        if (holders == share.frames.end() || --holders->second > 0)
            return;
        share.frames.erase(holders);
    }
    share.bytes -= bytes;
    _queued -= bytes;
    if (share.frames.empty() && share.bytes == 0)
        _shares.erase(found);
}

std::size_t OutputBudget::Queued() const
{
    std::lock_guard lock(_mutex);
    return _queued;
}

std::size_t OutputBudget::QueuedFor(const std::string& address) const
{
    std::lock_guard lock(_mutex);
    auto found = _shares.find(address);
    return found == _shares.end() ? 0 : found->second.bytes;
}

}
