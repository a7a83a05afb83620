#pragma once
// Splits a Server-Sent Events byte stream into events as it arrives in chunks of
// any size. Lines may end in LF, CR LF or CR; `data:` lines of one event are joined
// with line feeds; comments and the fields this client does not use (`id:`,
// `retry:`) are skipped. The stream comes from the network, so one event may not
// grow past a limit: Feed reports it and the caller drops the connection.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct ServerEvent {
    std::string name;
    std::string data;

    bool operator==(const ServerEvent&) const = default;
};

class EventStreamParser {
public:
    // The largest event accepted: a whole location's value arrives as one event.
    static constexpr std::size_t DefaultMaxEventBytes = 256u * 1024 * 1024;

    explicit EventStreamParser(std::size_t maxEventBytes = DefaultMaxEventBytes)
        : _maxEventBytes(maxEventBytes) { }

    // Appends the events this chunk completes. False when an event is too large;
    // the parser is then unusable until Reset.
    bool Feed(std::string_view chunk, std::vector<ServerEvent>& events);
    // Forgets a partial event (a new connection starts clean).
    void Reset();

private:
    void EndLine(std::vector<ServerEvent>& events);

    std::size_t _maxEventBytes;
    std::string _line;
    std::string _name;
    std::string _data;
    bool _hasData { false };
    bool _afterCarriageReturn { false };
    bool _failed { false };
};

}
