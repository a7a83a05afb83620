#pragma once
#include <cstddef>

namespace Platform {

// What the map component keeps with a tile in memory, such as its decoded texture.
// The memory cache owns it from Attach on, counts its size against its limit and
// destroys it when the tile leaves memory, on the main thread.
class TileAttachment {
public:
    virtual ~TileAttachment() = default;
    virtual std::size_t ByteSize() const = 0;
};

}
