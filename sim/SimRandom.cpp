/*
 * Steps the state by a constant, mixes a copy, and derives fractions and bounded integers from it.
 */
#include "sim/SimRandom.h"

namespace ZELK::Sim {

std::uint64_t SimRandom::Next()
{
    std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly, so the result cannot round up to 1.
double SimRandom::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

std::uint32_t SimRandom::Below(std::uint32_t count) { return count == 0 ? 0 : static_cast<std::uint32_t>(Unit() * count); }

}
