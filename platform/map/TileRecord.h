#pragma once
#include <chrono>
#include <string>

namespace Platform {

// A tile as the disk cache keeps it: the bytes the server sent, until when they are
// fresh, and the validators for asking the server whether a stale copy still holds.
struct TileRecord {
    std::string bytes {};
    std::chrono::system_clock::time_point expires {};
    std::string entityTag {};
    std::string lastModified {};

    bool IsFresh(std::chrono::system_clock::time_point now) const { return now < expires; }
};

}
