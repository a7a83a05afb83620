#pragma once
// How the simulated players behave: rates of events and human speeds. The match's
// own settings (heal time and distance, drone time, lives, capture times) come
// from the match; these are the parts a real match leaves to its players.
namespace ZELK::Sim {

// Where the players are when the simulation starts: at their team's spawn point,
// as at the start of a match, or anywhere in the play area, as in a match that
// has been going for a while.
enum class SimStart { AtSpawnPoints,
    Spread };

// When the players report: each on its own beat, spread over the interval, as real
// phones do; or all in the same instant, as a field does after a Wi-Fi outage (the
// worst case for whoever follows the match).
enum class SimSchedule { Staggered,
    Burst };
struct SimSettings {
    SimStart start { SimStart::AtSpawnPoints };
    SimSchedule schedule { SimSchedule::Staggered };
    // Position reports per player per second.
    double positionRate { 1.0 };
    double walkSpeed { 1.4 };
    double runSpeed { 3.8 };
    // Share of new legs walked, run, or spent standing still.
    double walkShare { 0.6 };
    double runShare { 0.25 };
    double minStopSeconds { 4 };
    double maxStopSeconds { 15 };
    // Share of legs that head for a zone rather than anywhere in the play area.
    double zoneShare { 0.6 };
    // Radius of the play area around the map centre; 0 takes the zones' extent.
    double playAreaRadius { 0 };

    // Mean events per player per hour.
    double woundsPerHour { 40 };
    double chatPerHour { 20 };
    // Every player reads its notifications this often.
    double notificationReadSeconds { 15 };
    // Drones launched per team per hour.
    double dronesPerHour { 12 };

    // Mean times per player per hour that a phone loses its signal, and how long it
    // stays silent: it reports no position and sends nothing meanwhile.
    double signalLossesPerHour { 0 };
    double minSignalLossSeconds { 40 };
    double maxSignalLossSeconds { 480 };

    // A wounded player nobody heals dies after this long; the dead respawn after this.
    double bleedOutSeconds { 40 };
    double respawnSeconds { 15 };
    // How far a medic looks for wounded teammates to walk to.
    double medicSearchRadius { 200 };
};

}
