#pragma once
// The simulator's own random numbers (splitmix64): the same seed gives the same
// sequence on every machine and standard library, which std::uniform_*_distribution
// does not promise.
#include <cstdint>

namespace ZELK::Sim {

class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed)
        : _state(seed) { }

    std::uint64_t Next();
    // Uniform in [0, 1).
    double Unit();
    // Uniform in [low, high).
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    // Uniform in [0, count); 0 when count is 0.
    std::uint32_t Below(std::uint32_t count);
    // True with the given probability.
    bool Chance(double probability) { return Unit() < probability; }

private:
    std::uint64_t _state;
};

}
