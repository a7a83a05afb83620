#pragma once
// The places of the calls that hash a password (sign-in, sign-up, a new password):
// hashing is slow on purpose, so only so many calls may wait for it, and each
// address only a share of them. A call without a place is answered
// TOO_MANY_ATTEMPTS_TRY_LATER at once. This machine's own addresses are held only
// to a share of their own (larger: a simulator signs up its players at once), so a
// flood from elsewhere never keeps the organiser out.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Server {

class HashingQueue : public std::enable_shared_from_this<HashingQueue> {
public:
    struct Shares {
        // Calls of other machines waiting, in all and from one address.
        int capacity { 32 };
        int perAddress { 4 };
        int perLoopbackAddress { 256 };
    };
    explicit HashingQueue(Shares shares);

    // Held until the call is answered; null when the queue or the address's share is full.
    std::shared_ptr<void> Enter(const std::string& address, bool loopback);

private:
    void Leave(const std::string& address, bool loopback);

    const Shares _shares;
    std::mutex _mutex;
    int _waiting { 0 };
    std::map<std::string, int> _byAddress;
};

}
