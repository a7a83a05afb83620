#pragma once
// Counts the open connections of each remote address and refuses one beyond the
// limit, so one host cannot take every socket of the server. A slot is given back
// when the last holder of its token lets it go.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Server {

class ConnectionSlots : public std::enable_shared_from_this<ConnectionSlots> {
public:
    // Limits of 0 allow any number.
    ConnectionSlots(int perAddress, int perLoopbackAddress);

    // A token held for as long as the connection lives; null when the address has
    // all its slots in use.
    std::shared_ptr<void> Take(const std::string& address, bool loopback);

private:
    void Give(const std::string& address);

    const int _perAddress;
    const int _perLoopbackAddress;
    std::mutex _mutex;
    std::map<std::string, int> _open;
};

}
