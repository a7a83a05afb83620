#pragma once
// The players' side of one match as rules over a simulated clock: movement at human
// speeds inside a play area, wounds, heals by medics, deaths with the team's lives,
// respawns at the team's spawn point, zone captures, team chat, reading
// notifications and drones. Step() advances to a time and returns the actions that
// the tree must see; it touches no backend, reads no wall clock, and draws every
// random number from its own seeded generator, so a seed and a sequence of times
// always give the same actions.
//
// Zone codes: 0 free, 1/2 held by A/B, -1/-2 being captured by A/B (with startTime
// and lastUpdate; held once lastUpdate - startTime reaches captureTime), and
// 100 + the holder (100, 101, 102) while both teams are inside. previousTeam keeps
// the holder while a capture or a contest is under way, so that a zone left alone
// goes back to it.
#include "sim/SimAction.h"
#include "sim/SimMatch.h"
#include "sim/SimPlayer.h"
#include "sim/SimRandom.h"
#include "sim/SimSettings.h"
#include "sim/SimZone.h"

#include <cstdint>
#include <vector>

namespace ZELK::Sim {

class SimRules {
public:
    static constexpr std::int32_t contestedBase = 100;

    SimRules(SimMatch match, std::vector<SimZone> zones, std::vector<SimPlayer> players, SimSettings settings, std::uint64_t seed);

    // Places every player at its team's spawn point and schedules its first reports;
    // `now` is the simulated clock in Unix seconds.
    void Start(double now);
    std::vector<SimAction> Step(double now);

    // The match is over: players keep their phones on and walk, but nobody is hit,
    // healed, respawned, captures a zone, launches a drone or chats any more.
    void End() { _ended = true; }
    bool Ended() const { return _ended; }

    // Makes a player wounded at once, as a hit would.
    void Wound(std::size_t player, double now, std::vector<SimAction>& actions);

    const SimMatch& Match() const { return _match; }
    std::vector<SimPlayer>& Players() { return _players; }
    const std::vector<SimPlayer>& Players() const { return _players; }
    std::vector<SimZone>& Zones() { return _zones; }
    const SimSettings& Settings() const { return _settings; }
    double PlayAreaRadius() const { return _playAreaRadius; }
    SimPoint SpawnPoint(Schema::Team team) const;

private:
    void Move(SimPlayer& player, double now, double seconds);
    void ChooseLeg(SimPlayer& player, double now);
    SimPoint RandomPointInPlayArea();
    SimPoint KeepInside(SimPoint point) const;
    void ReportPosition(std::size_t index, double now, std::vector<SimAction>& actions);
    // Whether the player's phone has signal now; it may lose it for a while.
    bool HasSignal(SimPlayer& player, double now, double seconds);
    void ReportStatus(std::size_t index, std::vector<SimAction>& actions);
    void UpdateWounds(double now, double seconds, std::vector<SimAction>& actions);
    void UpdateWounded(std::size_t index, double now, std::vector<SimAction>& actions);
    void UpdateHealing(std::size_t index, double now, std::vector<SimAction>& actions);
    void Die(std::size_t index, double now, std::vector<SimAction>& actions);
    void Respawn(std::size_t index, double now, std::vector<SimAction>& actions);
    int NearestMedic(const SimPlayer& wounded, double within) const;
    void SendMedics();
    void UpdateZones(double now, std::vector<SimAction>& actions);
    void UpdateZone(SimZone& zone, double now, std::vector<SimAction>& actions);
    void WriteZone(const SimZone& zone, std::vector<SimAction>& actions) const;
    void UpdateDrones(double now, double seconds, std::vector<SimAction>& actions);
    void UpdateDrone(Schema::Team team, double now, double seconds, std::vector<SimAction>& actions);
    void MaybeChat(std::size_t index, double seconds, std::vector<SimAction>& actions);
    void MaybeReadNotifications(std::size_t index, double now, std::vector<SimAction>& actions);
    std::string MemberPath(const SimPlayer& player, const char* field) const;

    SimMatch _match;
    std::vector<SimZone> _zones;
    std::vector<SimPlayer> _players;
    SimSettings _settings;
    SimRandom _random;
    double _playAreaRadius { 0 };
    double _lastStep { 0 };
    bool _started { false };
    bool _ended { false };
};

}
