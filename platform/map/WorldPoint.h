#pragma once

namespace Platform {

// A point in the world image of one zoom level, in pixels from its top-left corner
// (longitude -180, the northern Mercator limit). Doubles, because the world is 2^28
// pixels across at zoom 20, beyond what a float holds to the pixel.
struct WorldPoint {
    double x { 0 };
    double y { 0 };

    friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

}
