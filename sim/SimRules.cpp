/*
 * Plays the match in memory, one Step at a time, and returns what happened as a list of actions
 * for the caller to carry out; nothing is written from here. A step first moves the living, then
 * settles wounds, zones and drones, and last lets the players who have signal report, chat and
 * read. State is changed before the action that describes it is built, so the actions carry the
 * new values and their order in the list is the order of events. Chance comes from one seeded
 * generator, so adding, dropping or reordering a draw changes the rest of the match for a given
 * seed.
 */
#include "sim/SimRules.h"

#include "backend/schema/DatabasePaths.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ZELK::Sim {
namespace {
using Schema::Status;
using Schema::Team;

// Seconds in an hour, used to turn a rate per hour into the chance for one step: 6 per hour over a
// step of 0.5 seconds gives 6 / 3600 * 0.5, about 0.0008.
constexpr double hour = 3600.0;
// Steps longer than this (a paused process) are not played out in one go.
constexpr double longestStep = 5.0;

constexpr std::array chatLines {
    "Moving up on the left.",
    "Need a medic here!",
    "Zone is clear, holding.",
    "Two of them behind the trees.",
    "Regrouping at spawn.",
    "Cover me, going in.",
    "Drone overhead!",
    "Who has eyes on the bridge?",
    "Low on time, push now.",
    "Nice work, team.",
};

// Whole seconds, rounded down, as times are stored in the tree: 12.9 becomes 12.
std::int64_t Seconds(double time) { return static_cast<std::int64_t>(std::floor(time)); }

std::int32_t Code(Team team) { return static_cast<std::int32_t>(team); }

// A team other than B is given A's zones, here and in HomeType.
Schema::ZoneType SpawnType(Team team) { return team == Team::B ? Schema::ZoneType::SpawnPointB : Schema::ZoneType::SpawnPointA; }
Schema::ZoneType HomeType(Team team) { return team == Team::B ? Schema::ZoneType::HomeBaseB : Schema::ZoneType::HomeBaseA; }

// The team that holds a zone while its code says it is captured or contested.
std::int32_t Holder(const SimZone& zone)
{
    // A zone's code holds its state: 1 or 2 is the team that owns it, a negative value the team
    // now capturing it, and contestedBase plus the holder a contest. In the last two the owner
    // survives only in previousTeam. Other values mean that nobody holds the zone.
    if (zone.team == 1 || zone.team == 2)
        return zone.team;
    if (zone.team < 0 || zone.team >= SimRules::contestedBase)
        return zone.previousTeam;
    return 0;
}
}

SimRules::SimRules(SimMatch match, std::vector<SimZone> zones, std::vector<SimPlayer> players, SimSettings settings, std::uint64_t seed)
    : _match(std::move(match))
    , _zones(std::move(zones))
    , _players(std::move(players))
    , _settings(settings)
    , _random(seed)
{
    // A radius of 0 or less asks for one derived from the zones: at least 250 metres, and enough
    // to leave 60 metres beyond the far edge of the outermost zone. A zone 300 metres out with a
    // radius of 20 gives 380.
    _playAreaRadius = _settings.playAreaRadius;
    if (_playAreaRadius <= 0) {
        _playAreaRadius = 250;
        for (const auto& zone : _zones)
            _playAreaRadius = std::max(_playAreaRadius, SimGeo::Distance({}, zone.centre) + zone.radius + 60);
    }
}

SimPoint SimRules::SpawnPoint(Team team) const
{
    // The type is the outer loop, so a spawn point anywhere in the list wins over a home base that
    // comes before it.
    for (auto type : { SpawnType(team), HomeType(team) })
        for (const auto& zone : _zones)
            if (zone.type == type)
                return zone.centre;
    // Without either zone the teams start on opposite sides of the centre, 175 metres east or west
    // for a radius of 250.
    return { (team == Team::B ? 0.7 : -0.7) * _playAreaRadius, 0 };
}

void SimRules::Start(double now)
{
    // Makes the first step zero seconds long, so nobody moves and no chance per hour can strike in
    // it.
    _lastStep = now;
    _started = true;
    // The floor keeps a rate of 0 from dividing by zero; it then means one report in 100 seconds.
    // ReportPosition uses the same formula.
    double interval = 1.0 / std::max(0.01, _settings.positionRate);
    for (auto& player : _players) {
        SimPoint spawn = SpawnPoint(player.team);
        player.position = KeepInside({ spawn.east + _random.Between(-8, 8), spawn.north + _random.Between(-8, 8) });
        if (_settings.start == SimStart::Spread)
            player.position = RandomPointInPlayArea();
        // Drawn under both schedules, so choosing Burst does not shift the random numbers that
        // follow. At one report per second it spreads the players' beats over the first second.
        double offset = _random.Between(0, interval);
        player.nextPositionReport = now + (_settings.schedule == SimSchedule::Burst ? 0 : offset);
        player.nextNotificationRead = now + _random.Between(0, _settings.notificationReadSeconds);
        ChooseLeg(player, now);
    }
}

// Call it with a clock in seconds that moves forward; the first call also places the players. Once
// the match has ended they still walk, report positions and read notifications, but wounds, zones,
// drones and chat stand still.
std::vector<SimAction> SimRules::Step(double now)
{
    std::vector<SimAction> actions;
    if (!_started)
        Start(now);
    // A clock that goes back counts as 0 seconds, and a pause of 60 seconds is played as 5. This
    // limits movement and chances only: deadlines such as bleeding out or the end of a heal are
    // compared with the time itself and may all fall due in one step.
    double seconds = std::clamp(now - _lastStep, 0.0, longestStep);
    _lastStep = now;

    // Runs before the movement below, so that a medic heads for its patient within this same step
    // instead of following its old leg.
    if (!_ended)
        SendMedics();
    // The wounded, the healing and the dead stay where they are.
    for (auto& player : _players)
        if (player.status == Status::Alive)
            Move(player, now, seconds);
    if (!_ended) {
        UpdateWounds(now, seconds, actions);
        UpdateZones(now, actions);
        UpdateDrones(now, seconds, actions);
    }
    for (std::size_t i = 0; i < _players.size(); ++i) {
        // Lost signal holds back a player's position reports, chat and reads. Changes of status
        // were already added above and go out regardless. The call may draw a random number and
        // begin a silence, so it is made once per player and step.
        if (!HasSignal(_players[i], now, seconds))
            continue;
        ReportPosition(i, now, actions);
        if (!_ended)
            MaybeChat(i, seconds, actions);
        MaybeReadNotifications(i, now, actions);
    }
    return actions;
}

bool SimRules::HasSignal(SimPlayer& player, double now, double seconds)
{
    if (now < player.silentUntil)
        return false;
    // With losses switched off the test stops before the draw. Otherwise the chance grows with the
    // length of the step.
    if (_settings.signalLossesPerHour <= 0 || !_random.Chance(_settings.signalLossesPerHour / hour * seconds))
        return true;
    player.silentUntil = now + _random.Between(_settings.minSignalLossSeconds, _settings.maxSignalLossSeconds);
    return false;
}

void SimRules::Move(SimPlayer& player, double now, double seconds)
{
    if (now < player.stopUntil)
        return;
    double east = player.target.east - player.position.east;
    double north = player.target.north - player.position.north;
    double distance = std::hypot(east, north);
    double step = player.speed * seconds;
    // Arriving ends the leg and drops what is left of the step: 1.5 metres of walking with 1 metre
    // to go stops at the target. The comparison also catches a distance of 0, which the division
    // below could not take.
    if (step >= distance) {
        player.position = player.target;
        ChooseLeg(player, now);
        return;
    }
    player.position.east += east / distance * step;
    player.position.north += north / distance * step;
}

void SimRules::ChooseLeg(SimPlayer& player, double now)
{
    // One draw decides among three kinds by cumulative share. With shares of 0.6 for walking and
    // 0.2 for running, 0.5 walks, 0.7 runs and 0.9 stops.
    double kind = _random.Unit();
    if (kind < _settings.walkShare) {
        player.speed = _settings.walkSpeed * _random.Between(0.85, 1.15);
    } else if (kind < _settings.walkShare + _settings.runShare) {
        player.speed = _settings.runSpeed * _random.Between(0.85, 1.15);
    } else {
        // A stop is a delayed walk: the target chosen below stays set, and Move sets off for it
        // once the time is over.
        player.stopUntil = now + _random.Between(_settings.minStopSeconds, _settings.maxStopSeconds);
        player.speed = _settings.walkSpeed;
    }
    // An empty list is ruled out first, since there would be no zone to index. Zones of all types
    // are candidates, spawn points and home bases too.
    bool toZone = !_zones.empty() && _random.Chance(_settings.zoneShare);
    if (toZone) {
        const SimZone& zone = _zones[_random.Below(static_cast<std::uint32_t>(_zones.size()))];
        double angle = _random.Between(0, 2 * M_PI);
        // The square root spreads the targets evenly over the disc instead of crowding them at the
        // centre, and 0.8 keeps them off the rim. For a radius of 20 and a draw of 0.25 the reach
        // is 16 * 0.5 = 8 metres.
        double reach = zone.radius * 0.8 * std::sqrt(_random.Unit());
        player.target = KeepInside({ zone.centre.east + reach * std::cos(angle), zone.centre.north + reach * std::sin(angle) });
    } else {
        player.target = RandomPointInPlayArea();
    }
}

SimPoint SimRules::RandomPointInPlayArea()
{
    // Even over the area, by the same square root as in ChooseLeg.
    double reach = _playAreaRadius * std::sqrt(_random.Unit());
    double angle = _random.Between(0, 2 * M_PI);
    return { reach * std::cos(angle), reach * std::sin(angle) };
}

// Pulls a point outside the play area straight back towards the centre until it lies on the edge.
// With a radius of 250, (300, 400) is 500 metres out, is scaled by 0.5 and becomes (150, 200).
SimPoint SimRules::KeepInside(SimPoint point) const
{
    double distance = SimGeo::Distance({}, point);
    if (distance <= _playAreaRadius || distance == 0)
        return point;
    double scale = _playAreaRadius / distance;
    return { point.east * scale, point.north * scale };
}

std::string SimRules::MemberPath(const SimPlayer& player, const char* field) const { return DatabasePaths::MemberField(_match.id, player.userId, field); }

void SimRules::ReportPosition(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    if (now < player.nextPositionReport)
        return;
    double interval = 1.0 / std::max(0.01, _settings.positionRate);
    // Counted from the time that was due, not from now, so small delays in stepping do not add up
    // and shift the player's beat.
    player.nextPositionReport += interval;
    if (player.nextPositionReport <= now) {
        // A player that fell behind (a late first step, a stalled clock) keeps its
        // own beat; only a burst schedule lets everyone who is late report together.
        double behind = now - player.nextPositionReport;
        // However many beats were missed, one report is made. With an interval of 1, a report due
        // at 10.3 and a step at 13.5, the next would be 11.3, which is 2.2 behind; adding
        // floor(2.2) + 1 = 3 intervals gives 14.3, still on the beat. A burst schedule gives 14.5.
        player.nextPositionReport = _settings.schedule == SimSchedule::Burst ? now + interval
                                                                             : player.nextPositionReport + interval * (std::floor(behind / interval) + 1);
    }
    SimGeo geo(_match.centreLatitude, _match.centreLongitude);
    SimAction action;
    action.actor = static_cast<int>(index);
    action.update = {
        { MemberPath(player, "longitude"), Platform::DatabaseValue(static_cast<float>(geo.Longitude(player.position))) },
        { MemberPath(player, "latitude"), Platform::DatabaseValue(static_cast<float>(geo.Latitude(player.position))) },
        { MemberPath(player, "lastUpdate"), Platform::DatabaseValue(Seconds(now)) },
    };
    actions.push_back(std::move(action));
}

// Writes the status that the player has now, as that player, so the caller has to change it first.
void SimRules::ReportStatus(std::size_t index, std::vector<SimAction>& actions)
{
    SimAction action;
    action.actor = static_cast<int>(index);
    action.update = { { MemberPath(_players[index], "status"), Platform::DatabaseValue(static_cast<std::int32_t>(_players[index].status)) } };
    actions.push_back(std::move(action));
}

void SimRules::Wound(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    player.status = Status::Wounded;
    player.woundedAt = now;
    ReportStatus(index, actions);
}

// Takes each player through at most one change per step, since the status is looked at once: a
// player wounded here is not considered for healing until the next step. Changes apply at once, so
// a medic wounded early in the loop no longer counts for the players after it.
void SimRules::UpdateWounds(double now, double seconds, std::vector<SimAction>& actions)
{
    double woundChance = _settings.woundsPerHour / hour * seconds;
    for (std::size_t i = 0; i < _players.size(); ++i) {
        switch (_players[i].status) {
        case Status::Alive:
            if (_random.Chance(woundChance))
                Wound(i, now, actions);
            break;
        case Status::Wounded:
            UpdateWounded(i, now, actions);
            break;
        case Status::Healing:
            UpdateHealing(i, now, actions);
            break;
        case Status::Dead:
            if (now - _players[i].diedAt >= _settings.respawnSeconds)
                Respawn(i, now, actions);
            break;
        }
    }
}

// Returns an index into the players, or -1 when no living medic of the same team is near enough. A
// medic exactly at the limit counts, and of two equally near the later one is taken.
int SimRules::NearestMedic(const SimPlayer& wounded, double within) const
{
    int nearest = -1;
    double best = within;
    for (std::size_t i = 0; i < _players.size(); ++i) {
        const SimPlayer& medic = _players[i];
        if (&medic == &wounded || medic.role != Schema::Role::Medic || medic.team != wounded.team || medic.status != Status::Alive)
            continue;
        double distance = SimGeo::Distance(medic.position, wounded.position);
        if (distance <= best) {
            best = distance;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

void SimRules::UpdateWounded(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    // Looked at before the bleeding, so a medic who arrives in the very step in which time runs
    // out still saves the player.
    if (NearestMedic(player, _match.healDistance) >= 0) {
        player.status = Status::Healing;
        player.healStartedAt = now;
        ReportStatus(index, actions);
        // The start time goes out as a second action under the default actor, the game's services,
        // while the status above is the player's own write.
        SimAction services;
        services.update = { { MemberPath(player, "healStartTime"), Platform::DatabaseValue(Seconds(now)) } };
        actions.push_back(std::move(services));
        return;
    }
    if (now - player.woundedAt >= _settings.bleedOutSeconds)
        Die(index, now, actions);
}

void SimRules::UpdateHealing(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    // Healing, once begun, runs its full time: the medic is not checked again, and a healing
    // player does not bleed out.
    if (now - player.healStartedAt < _match.healTime)
        return;
    player.status = Status::Alive;
    ++player.healCount;
    ReportStatus(index, actions);
    SimAction services;
    services.update = { { MemberPath(player, "healCount"), Platform::DatabaseValue(player.healCount) } };
    actions.push_back(std::move(services));
}

void SimRules::Die(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    player.status = Status::Dead;
    player.diedAt = now;
    ++player.deaths;
    ReportStatus(index, actions);
    // Picks the team's count by reference, so the line below changes the match itself. This copy
    // stops at 0.
    std::int32_t& lives = player.team == Team::B ? _match.livesB : _match.livesA;
    lives = std::max(0, lives - 1);
    // The tree's count is taken down by one where it stands: the rules' own copy was
    // read when they started, and an administrator may have changed the lives since.
    SimAction services;
    services.update = {
        { MemberPath(player, "deaths"), Platform::DatabaseValue(player.deaths) },
        { DatabasePaths::MatchField(_match.id, player.team == Team::B ? "livesB" : "livesA"), Platform::DatabaseValue::Increment(-1) },
    };
    actions.push_back(std::move(services));
}

void SimRules::Respawn(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    SimPoint spawn = SpawnPoint(player.team);
    player.position = KeepInside({ spawn.east + _random.Between(-8, 8), spawn.north + _random.Between(-8, 8) });
    player.status = Status::Alive;
    // Clears a stop left over from before the wound. It has to precede ChooseLeg, which may set a
    // new one.
    player.stopUntil = 0;
    ChooseLeg(player, now);
    SimGeo geo(_match.centreLatitude, _match.centreLongitude);
    SimAction action;
    action.actor = static_cast<int>(index);
    // Status and place go out in one update, so no reader sees the player alive again at the spot
    // where it died. The regular position beat is not touched.
    action.update = {
        { MemberPath(player, "status"), Platform::DatabaseValue(static_cast<std::int32_t>(Status::Alive)) },
        { MemberPath(player, "longitude"), Platform::DatabaseValue(static_cast<float>(geo.Longitude(player.position))) },
        { MemberPath(player, "latitude"), Platform::DatabaseValue(static_cast<float>(geo.Latitude(player.position))) },
        { MemberPath(player, "lastUpdate"), Platform::DatabaseValue(Seconds(now)) },
    };
    actions.push_back(std::move(action));
}

// Sends each living medic to its nearest teammate in need, overriding the leg it was on. The
// choice is made afresh in every step and medics do not consult each other, so two may run to the
// same patient.
void SimRules::SendMedics()
{
    for (auto& medic : _players) {
        if (medic.role != Schema::Role::Medic || medic.status != Status::Alive)
            continue;
        const SimPlayer* patient = nullptr;
        double best = _settings.medicSearchRadius;
        for (const auto& other : _players) {
            // Players already healing count as well, which keeps the medic beside them until they
            // are up.
            if (other.team != medic.team || (other.status != Status::Wounded && other.status != Status::Healing))
                continue;
            double distance = SimGeo::Distance(medic.position, other.position);
            if (distance <= best) {
                best = distance;
                patient = &other;
            }
        }
        if (!patient)
            continue;
        // Close enough to heal: stay; otherwise run to the patient.
        medic.stopUntil = 0;
        // Healing begins at the full distance, but the medic runs on to half of it: with 10 metres
        // it stops within 5.
        if (best <= _match.healDistance * 0.5) {
            // Move takes this as an arrival and picks a new leg, but without moving the medic in
            // that step. The next call here replaces that leg while there is still a patient, so
            // the medic stays put.
            medic.target = medic.position;
            medic.speed = 0;
        } else {
            medic.target = { patient->position.east + 1, patient->position.north };
            medic.speed = _settings.runSpeed;
        }
    }
}

void SimRules::UpdateZones(double now, std::vector<SimAction>& actions)
{
    for (auto& zone : _zones)
        if (zone.type == Schema::ZoneType::CapturePoint)
            UpdateZone(zone, now, actions);
}

// Advances one capture point by who stands in it. Both teams inside make a contest, nobody inside
// returns it to its holder, and one team alone keeps it, takes it back or captures it over time. A
// write is added only when the state changes or a running capture enters a new second.
void SimRules::UpdateZone(SimZone& zone, double now, std::vector<SimAction>& actions)
{
    int inside[3] = { 0, 0, 0 };
    // Only the living count. The clamp keeps a code other than 1 and 2 within the array.
    for (const auto& player : _players)
        if (player.status == Status::Alive && SimGeo::Distance(player.position, zone.centre) <= zone.radius)
            ++inside[std::clamp(Code(player.team), 0, 2)];
    // Worked out before the code is changed below, because the new code may no longer tell who the
    // holder was.
    std::int32_t holder = Holder(zone);
    std::int64_t time = Seconds(now);
    auto write = [&] {
        zone.lastUpdate = time;
        WriteZone(zone, actions);
    };
    if (inside[1] > 0 && inside[2] > 0) {
        // A contest is written once, when it begins. It replaces the code of a running capture, so
        // an attacker left alone afterwards starts its capture from the beginning.
        if (zone.team != contestedBase + holder) {
            zone.previousTeam = holder;
            zone.team = contestedBase + holder;
            write();
        }
        return;
    }
    if (inside[1] == 0 && inside[2] == 0) {
        // Left alone, a capture or a contest falls back to the holder.
        if (zone.team < 0 || zone.team >= contestedBase) {
            zone.team = holder;
            write();
        }
        return;
    }
    std::int32_t team = inside[1] > 0 ? 1 : 2;
    if (zone.team == team)
        return;
    // The capture by this team is already running. It is written at most once per whole second,
    // however often Step is called. Started at 100 with a capture time of 30, it refreshes
    // lastUpdate until 130 and then the zone changes hands.
    if (zone.team == -team) {
        if (time == zone.lastUpdate)
            return;
        if (time - zone.startTime >= zone.captureTime) {
            zone.previousTeam = holder;
            zone.team = team;
        }
        write();
        return;
    }
    // The holder, alone again after a contest or an enemy's attempt, regains the zone at once:
    // held by 1 with code -2, it goes straight back to 1.
    if (holder == team) {
        zone.team = team;
        write();
        return;
    }
    // A new capture begins, whether the zone was free, held by the other team, contested or being
    // captured by it. Keeping the holder in previousTeam is what lets Holder give the zone back if
    // the attempt is abandoned.
    zone.previousTeam = holder;
    zone.team = -team;
    zone.startTime = time;
    write();
}

// Puts the four fields in one update by the game's services, so a reader does not see a new code
// with an old start time.
void SimRules::WriteZone(const SimZone& zone, std::vector<SimAction>& actions) const
{
    std::string path = DatabasePaths::MatchZone(_match.id, zone.id);
    SimAction action;
    action.update = {
        { path + "/team", Platform::DatabaseValue(zone.team) },
        { path + "/previousTeam", Platform::DatabaseValue(zone.previousTeam) },
        { path + "/startTime", Platform::DatabaseValue(zone.startTime) },
        { path + "/lastUpdate", Platform::DatabaseValue(zone.lastUpdate) },
    };
    actions.push_back(std::move(action));
}

void SimRules::UpdateDrones(double now, double seconds, std::vector<SimAction>& actions)
{
    UpdateDrone(Team::A, now, seconds, actions);
    UpdateDrone(Team::B, now, seconds, actions);
}

void SimRules::UpdateDrone(Team team, double now, double seconds, std::vector<SimAction>& actions)
{
    bool& active = team == Team::A ? _match.droneAActive : _match.droneBActive;
    double& ends = team == Team::A ? _match.droneAEnds : _match.droneBEnds;
    const char* activeKey = team == Team::A ? "droneAActive" : "droneBActive";
    SimAction action;
    // A drone launched at 100 with 30 seconds to run comes down in the first step at or after 130.
    // Landing and launching are alternatives, so a team's next drone can go up in a later step at
    // the earliest.
    if (active && now >= ends) {
        active = false;
        action.update = { { DatabasePaths::MatchField(_match.id, activeKey), Platform::DatabaseValue(false) } };
    } else if (!active && _random.Chance(_settings.dronesPerHour / hour * seconds)) {
        active = true;
        ends = now + _match.droneTime;
        action.update = {
            { DatabasePaths::MatchField(_match.id, activeKey), Platform::DatabaseValue(true) },
            { DatabasePaths::MatchField(_match.id, team == Team::A ? "droneATimestamp" : "droneBTimestamp"), Platform::DatabaseValue(Seconds(now)) },
        };
    } else {
        // Nothing changed, so no empty update is added.
        return;
    }
    actions.push_back(std::move(action));
}

void SimRules::MaybeChat(std::size_t index, double seconds, std::vector<SimAction>& actions)
{
    const SimPlayer& player = _players[index];
    // The dead are silent, and no random number is drawn for them.
    if (player.status == Status::Dead || !_random.Chance(_settings.chatPerHour / hour * seconds))
        return;
    const char* line = chatLines[_random.Below(static_cast<std::uint32_t>(chatLines.size()))];
    // The key of the message is not known yet, so the paths carry the placeholder, and keyParent
    // names the channel under which the real key is pushed when the action is carried out.
    std::string message = DatabasePaths::ChannelMessage(_match.id, player.team, SimAction::pushedKey);
    SimAction action;
    action.actor = static_cast<int>(index);
    action.keyParent = DatabasePaths::Channel(_match.id, player.team);
    action.update = {
        { message + "/name", Platform::DatabaseValue(player.name) },
        { message + "/team", Platform::DatabaseValue(Code(player.team)) },
        { message + "/userId", Platform::DatabaseValue(player.userId) },
        { message + "/message", Platform::DatabaseValue(line) },
    };
    actions.push_back(std::move(action));
}

void SimRules::MaybeReadNotifications(std::size_t index, double now, std::vector<SimAction>& actions)
{
    SimPlayer& player = _players[index];
    if (now < player.nextNotificationRead)
        return;
    // Counted from now, unlike the position beat: a read delayed by lost signal puts off the
    // following ones, and missed reads are not made up for.
    player.nextNotificationRead = now + _settings.notificationReadSeconds;
    SimAction action;
    action.kind = SimAction::Kind::Read;
    action.actor = static_cast<int>(index);
    action.readPath = DatabasePaths::Notifications(_match.id, player.userId);
    actions.push_back(std::move(action));
}

}
