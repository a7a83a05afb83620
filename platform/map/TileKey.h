#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace Platform {

// One 256-pixel tile of the XYZ scheme: x to the east and y to the south, both from
// 0 to 2^zoom - 1.
struct TileKey {
    int zoom { 0 };
    int x { 0 };
    int y { 0 };

    bool IsValid() const
    {
        if (zoom < 0 || zoom > 30)
            return false;
        long long across = 1LL << zoom;
        return x >= 0 && y >= 0 && x < across && y < across;
    }
    std::string ToString() const { return std::to_string(zoom) + "/" + std::to_string(x) + "/" + std::to_string(y); }
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& key) const
    {
        std::size_t value = static_cast<std::size_t>(key.zoom);
        value = value * 1000003u ^ static_cast<std::size_t>(key.x);
        value = value * 1000003u ^ static_cast<std::size_t>(key.y);
        return value;
    }
};

}
