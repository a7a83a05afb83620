#pragma once
// The one place where the console touches the realtime database.
//
// Every operation is called on the main thread and returns at once. Operations with
// onComplete and onError hand their backend task to the task bridge; on the main
// thread a faulted task calls onError and any other end onComplete, with the result
// for reads. Absent callbacks are skipped; nothing throws to the caller. Single
// fields are written by one multi-path update sent to the root; whole records by
// storing their JSON at their path, where no record removes the node. Operations
// that keep a listener open return a callback that removes it.
//
// The live match service keeps one value listener on the match it was started for
// and updates `currentMatch` in place on every change, then raises onMatchUpdate.
// It reads again only the members, zones and waypoints the change named (see
// MatchUpdater), and tells the screens which during onMatchUpdate
// (matchChanges), so that a screen that draws per record may touch only those;
// the record is whole after every update. `currentMatch` is the same object for
// the whole run, also across restarts for other matches, so screens may keep a
// reference to it (but not to the member, zone or waypoint records inside it,
// which an update may move or replace).
#include "backend/CallbackList.h"
#include "backend/ProfileCache.h"
#include "backend/Singleton.h"
#include "backend/schema/Match.h"
#include "backend/schema/MatchUpdater.h"
#include "backend/schema/Message.h"
#include "backend/schema/Notification.h"
#include "backend/schema/RecordMap.h"
#include "backend/schema/User.h"
#include "backend/schema/Zone.h"
#include "platform/backend/DatabaseReference.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class BackendApp;
}

namespace ZELK {

class FirebaseDatabaseHandler final : public Singleton<FirebaseDatabaseHandler> {
    PLATFORM_COMPONENT(FirebaseDatabaseHandler)

public:
    using Callback = std::function<void()>;
    template <class Result>
    using ResultCallback = std::function<void(Result)>;
    using MatchCallback = std::function<void(const std::shared_ptr<Schema::Match>&, const Schema::MatchChanges&)>;
    using Unsubscribe = std::function<void()>;

    // The default backend app, taken when the handler starts. Not owning, for the
    // same reason as FirebaseConstants' app: the app registry owns it.
    static inline std::weak_ptr<Platform::BackendApp> DefaultInstance;

    // The match kept live by the service.
    std::shared_ptr<Schema::Match> currentMatch;
    // The match the service was last started for.
    std::string currentMatchId;
    // Removes the service's listener; kept after StopService.
    Unsubscribe MatchUpdateUnsubscribe;
    // Raised after every update of the live match.
    CallbackList<const Schema::Match&> onMatchUpdate;
    // What the update being raised changed; outside onMatchUpdate, everything.
    const Schema::MatchChanges& matchChanges() const;

    FirebaseDatabaseHandler();

    // The root of the console's app's tree, made on first use.
    Platform::DatabaseReference dbRef();

    // Live match service.
    void StartService(const std::string& matchId);
    void StopService();
    // A value listener on the match that sets the record's id, updates it from
    // every event and hands it on with what changed. Without a record one is made on
    // the first call and reused for the following ones.
    Unsubscribe GetMatch(const std::string& matchId, MatchCallback onValueChanged, std::shared_ptr<Schema::Match> match);

    // One-time reads of matches. A match that does not exist still gives a record
    // with its id set.
    void GetMatchOnce(const std::string& matchId, ResultCallback<Schema::Match> onComplete, Callback onError);
    void GetMatchesOnce(ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError);
    void GetOngoingMatchesOnce(ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError);
    // The matches the user joined, in the order their reads finish; a match that
    // cannot be read is left out. onComplete is called exactly once.
    void GetJoinedMatches(const std::string& userId, ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError);
    // An empty text when the match has no name.
    void GetMatchName(const std::string& matchId, ResultCallback<std::string> onComplete, Callback onError);

    // Stores a new match under a new pushed key and returns the record at once,
    // without an id.
    Schema::Match CreateNewMatch(const std::string& name, Callback onComplete, Callback onError);

    // Per-member changes.
    void SetRole(const std::string& matchId, const std::string& userId, Schema::Role role, Callback onComplete, Callback onError);
    void SetTeam(const std::string& matchId, const std::string& userId, Schema::Team team, Callback onComplete, Callback onError);
    void SetDeaths(const std::string& matchId, const std::string& userId, std::int32_t deaths, Callback onComplete, Callback onError);
    void SetStatus(const std::string& matchId, const std::string& userId, Schema::Status status, Callback onComplete, Callback onError);
    // Removes the member and the user's joined-match entry in one write.
    void RemoveUserFromMatch(const std::string& matchId, const std::string& userId, Callback onComplete, Callback onError);

    // Match state and settings.
    void StartMatch(const std::string& matchId, std::int32_t startLives, Callback onComplete, Callback onError);
    void SetMatchStatus(const std::string& matchId, Schema::MatchStatus status, Callback onComplete, Callback onError);
    // Writes the name and the eight settings fields, nothing else.
    void UpdateMatchSettings(const std::string& matchId, const Schema::Match& match, Callback onComplete, Callback onError);

    // Positions: sent and forgotten; a failed write is lost.
    void UpdateLocationInMatch(const std::string& userId, const std::string& matchId, float longitude, float latitude);
    // Also moves the member in the match when matchId is not empty.
    void UpdateLocation(const std::string& userId, float longitude, float latitude, const std::string& matchId);

    // Zones of a match. The records' ids stay empty; the map key is the id.
    void GetZonesOnce(const std::string& matchId, ResultCallback<Schema::RecordMap<Schema::Match::MatchZone>> onComplete, Callback onError);
    void CreateZone(const std::string& matchId, const std::string& name, Callback onComplete, Callback onError);
    // Replaces the zone's node; no zone removes it.
    void UpdateZone(const std::string& matchId, const std::string& zoneId, const std::optional<Schema::Match::MatchZone>& zone,
        Callback onComplete, Callback onError);

    // Writes the six fields the zone editor edits in one update, so that the capture
    // state the game's services keep in the same node stays as they wrote it.
    void UpdateZoneSettings(const std::string& matchId, const std::string& zoneId, const Schema::Match::MatchZone& zone,
        Callback onComplete, Callback onError);

    // Zone templates outside any match.
    void GetZonesOnce(ResultCallback<Schema::RecordMap<Schema::Zone>> onComplete, Callback onError);
    void CreateZone(const std::string& name, Callback onComplete, Callback onError);
    void UpdateZone(const std::string& zoneId, const std::optional<Schema::Zone>& zone, Callback onComplete, Callback onError);

    // Waypoints of a match. A waypoint without an id gets a new pushed key, which the
    // caller's record keeps.
    void CreateOrUpdateWaypoint(const std::string& matchId, Schema::Match::MatchWaypoint& waypoint, Callback onComplete, Callback onError);
    void DeleteWaypoint(const std::string& matchId, const std::string& waypointId, Callback onComplete, Callback onError);

    // The profiles the screens list, read once and kept exact; starts listening on
    // first use.
    ProfileCache& profiles();

    // User profiles. A missing profile completes with no user.
    void GetUserOnce(const std::string& userId, ResultCallback<std::optional<Schema::User>> onComplete, Callback onError);
    void SetCurrentUser(std::optional<Schema::User> user);
    // The signed-in administrator's profile; none until a screen sets it.
    const std::optional<Schema::User>& currentUser() const { return _currentUser; }
    // Stores the signed-in administrator's name in its profile (users/{uid}/name
    // alone); once stored, the current user's record has it too.
    void RenameCurrentUser(const std::string& userId, const std::string& name, Callback onComplete, Callback onError);
    // Raised when the current user's record is set or renamed. Static, as the
    // authentication events are, so that the bar can subscribe before the
    // handler exists.
    inline static CallbackList<> onCurrentUserChange;
    // Stores a new profile joined now, without waiting for the write, and returns it.
    Schema::User CreateNewUser(const std::string& userId);

    // The map centre, longitude first; 0, 0 when there is no centre node.
    void GetMapCenter(std::function<void(float longitude, float latitude)> onComplete, Callback onError);

    // Chat. The listener first receives the last `limit` messages of the team's
    // channel in key order, then each message added later.
    Unsubscribe GetMessages(const std::string& matchId, Schema::Team team, ResultCallback<Schema::Message> onValueAdded, int limit);
    // One pushed key, written into the channel of each chosen team in one update.
    void SaveMessage(const std::string& matchId, bool sendTeamA, bool sendTeamB, const Schema::Message& message, Callback onComplete,
        Callback onError);
    // At most `limit` messages directly before oldestKey, oldest first.
    void LoadOlderMessages(const std::string& matchId, Schema::Team team, const std::string& oldestKey, int limit,
        ResultCallback<std::vector<Schema::Message>> onComplete, Callback onError);

    // Notifications: title and body under a new pushed key for each addressed user,
    // all in one update.
    void SaveNotification(const std::string& matchId, const std::vector<std::string>& userIds, const Schema::Notification& notif,
        Callback onComplete, Callback onError);
    // A safety call to everyone in one update: the message in both teams' channels
    // as SaveMessage stores it, and a notification titled "All players" with the
    // message as its body for every user id given (members of neither team too).
    void SaveBroadcast(const std::string& matchId, const std::vector<std::string>& userIds, const Schema::Message& message,
        Callback onComplete, Callback onError);

    static constexpr const char* broadcastTitle = "All players";

protected:
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void OnMatchUpdate(const std::shared_ptr<Schema::Match>& match, const Schema::MatchChanges& changes);
    void Update(Platform::DatabaseUpdate updates, Callback onComplete, Callback onError);
    void AddMessage(Platform::DatabaseUpdate& updates, const std::string& matchId, bool sendTeamA, bool sendTeamB, const Schema::Message& message);
    void AddNotifications(Platform::DatabaseUpdate& updates, const std::string& matchId, const std::vector<std::string>& userIds,
        const Schema::Notification& notif);
    void ReadMatches(const Platform::Query& query, ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError);

    std::optional<Platform::DatabaseReference> _dbRef;
    std::optional<Schema::User> _currentUser;
    const Schema::MatchChanges* _matchChanges { nullptr };
    ProfileCache _profiles;
};

}
