#pragma once
// The match-wide values the rules need and keep: settings read from the match,
// and the lives and drones that the game's services maintain.
#include <cstdint>
#include <string>

namespace ZELK::Sim {

struct SimMatch {
    std::string id;
    double centreLatitude { 0 };
    double centreLongitude { 0 };
    // Seconds a heal takes, and metres within which a medic heals.
    std::int32_t healTime { 10 };
    std::int32_t healDistance { 10 };
    // Seconds a drone stays up.
    std::int32_t droneTime { 30 };
    std::int32_t livesA { 0 };
    std::int32_t livesB { 0 };
    bool droneAActive { false };
    bool droneBActive { false };
    double droneAEnds { 0 };
    double droneBEnds { 0 };
};

}
