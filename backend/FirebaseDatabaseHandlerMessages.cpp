// The handler's operations on team chat messages and stored notifications.
#include "backend/DatabaseContinuation.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/DatabasePaths.h"
#include "backend/schema/RecordJson.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace ZELK {

namespace {

// The id comes from the node's key. A node that holds no record still gives a message, with
// default fields and that id, so the caller can page by it.
Schema::Message MessageFromSnapshot(const Platform::DataSnapshot& snapshot)
{
    Schema::Message message = Schema::FromSnapshot<Schema::Message>(snapshot).value_or(Schema::Message {});
    message.id = snapshot.Key();
    return message;
}

}

FirebaseDatabaseHandler::Unsubscribe FirebaseDatabaseHandler::GetMessages(
    const std::string& matchId, Schema::Team team, ResultCallback<Schema::Message> onValueAdded, int limit)
{
    Platform::Query query = dbRef().Child(DatabasePaths::Channel(matchId, team)).OrderByKey().LimitToLast(limit);
    // An event with an error is logged and not passed on; the subscriber only ever sees messages.
    auto handler = Platform::MakeChildAddedHandler([onValueAdded = std::move(onValueAdded)](const Platform::ChildAddedEvent& event) {
        if (event.HasError()) {
            Platform::Log::Error(event.error->message);
            return;
        }
        if (!onValueAdded)
            return;
        onValueAdded(MessageFromSnapshot(event.snapshot));
    });
    query.AddChildAddedListener(handler);
    // The callback keeps copies of the limited query and the handler, because the listener is
    // removed from the same query it was added to.
    return [query, handler] { query.RemoveChildAddedListener(handler); };
}

// With both flags false the update has no entries, but it is still sent and its end is reported
// through the callbacks.
void FirebaseDatabaseHandler::SaveMessage(
    const std::string& matchId, bool sendTeamA, bool sendTeamB, const Schema::Message& message, Callback onComplete, Callback onError)
{
    Platform::DatabaseUpdate updates;
    AddMessage(updates, matchId, sendTeamA, sendTeamB, message);
    DatabaseContinuation::Write(dbRef().UpdateChildrenAsync(std::move(updates)), std::move(onComplete), std::move(onError), "Error");
}

// Only adds entries to the caller's update and sends nothing, so SaveBroadcast can combine them
// with notifications. With both flags true it adds eight entries: four fields for each of two
// channels. The id in the given message is not used.
void FirebaseDatabaseHandler::AddMessage(
    Platform::DatabaseUpdate& updates, const std::string& matchId, bool sendTeamA, bool sendTeamB, const Schema::Message& message)
{
    // One key for both channels, so that the same message has the same id in each.
    std::string key = dbRef().Child(DatabasePaths::Messages(matchId)).Push().Key();
    auto add = [&](Schema::Team team) {
        std::string path = DatabasePaths::ChannelMessage(matchId, team, key);
        updates.emplace_back(path + "/name", Platform::DatabaseValue(message.name));
        // The stored team is Unassigned whatever the message says; the channel in the path is what
        // tells the teams apart.
        updates.emplace_back(path + "/team", Platform::DatabaseValue(static_cast<std::int32_t>(Schema::Team::Unassigned)));
        updates.emplace_back(path + "/userId", Platform::DatabaseValue(message.userId));
        updates.emplace_back(path + "/message", Platform::DatabaseValue(message.message));
    };
    if (sendTeamA)
        add(Schema::Team::A);
    if (sendTeamB)
        add(Schema::Team::B);
}

void FirebaseDatabaseHandler::LoadOlderMessages(const std::string& matchId, Schema::Team team, const std::string& oldestKey, int limit,
    ResultCallback<std::vector<Schema::Message>> onComplete, Callback onError)
{
    // EndAt includes oldestKey, so one more message than wanted is requested. With a limit of 20
    // the query asks for 21: oldestKey and the 20 before it.
    Platform::Query query = dbRef()
                                .Child(DatabasePaths::Channel(matchId, team))
                                .OrderByKey()
                                .EndAt(Platform::DatabaseValue(oldestKey))
                                .LimitToLast(limit + 1);
    DatabaseContinuation::Read<std::vector<Schema::Message>>(
        query.GetValueAsync(), std::move(onComplete), std::move(onError),
        [oldestKey, limit](const Platform::DataSnapshot& snapshot) {
            // The page ends at oldestKey itself, which the caller already shows. When
            // that message is gone the page holds one more older message instead, and
            // only the newest `limit` of them are kept.
            std::vector<Platform::DataSnapshot> older;
            for (auto& child : snapshot.Children()) {
                if (child.Key() != oldestKey)
                    older.push_back(std::move(child));
            }
            // With a limit of 20 and oldestKey still stored, 20 messages are left and none is
            // skipped. If it was deleted, 21 are left and skip is 1, which drops the oldest. When
            // fewer than the limit remain, skip is 0 and all are returned.
            std::size_t skip = older.size() > static_cast<std::size_t>(std::max(limit, 0)) ? older.size() - limit : 0;
            std::vector<Schema::Message> messages;
            messages.reserve(older.size() - skip);
            // Children come in key order, so going forward from skip returns the page oldest
            // first.
            for (std::size_t i = skip; i < older.size(); ++i)
                messages.push_back(MessageFromSnapshot(older[i]));
            return messages;
        },
        "Error");
}

// An empty list of users gives an empty update, which is still sent.
void FirebaseDatabaseHandler::SaveNotification(const std::string& matchId, const std::vector<std::string>& userIds,
    const Schema::Notification& notif, Callback onComplete, Callback onError)
{
    Platform::DatabaseUpdate updates;
    AddNotifications(updates, matchId, userIds, notif);
    Update(std::move(updates), std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::AddNotifications(
    Platform::DatabaseUpdate& updates, const std::string& matchId, const std::vector<std::string>& userIds, const Schema::Notification& notif)
{
    // Each user takes two entries, title and body. The present size is counted too because
    // SaveBroadcast has already added its eight message entries: for 10 users it reserves 8 + 20 =
    // 28.
    updates.reserve(updates.size() + userIds.size() * 2);
    for (const auto& userId : userIds) {
        // Unlike a chat message, which shares one key between channels, each user's notification
        // gets a key of its own under that user's node.
        std::string key = dbRef().Child(DatabasePaths::Notifications(matchId, userId)).Push().Key();
        std::string path = DatabasePaths::Notification(matchId, userId, key);
        updates.emplace_back(path + "/title", Platform::DatabaseValue(notif.title));
        updates.emplace_back(path + "/body", Platform::DatabaseValue(notif.body));
    }
}

// The messages and notifications are gathered in one update, so a single result covers both and
// onComplete is not called for a half-sent call. With no user ids the chat messages are still
// sent.
void FirebaseDatabaseHandler::SaveBroadcast(const std::string& matchId, const std::vector<std::string>& userIds,
    const Schema::Message& message, Callback onComplete, Callback onError)
{
    Platform::DatabaseUpdate updates;
    AddMessage(updates, matchId, true, true, message);
    Schema::Notification notif;
    notif.title = broadcastTitle;
    notif.body = message.message;
    AddNotifications(updates, matchId, userIds, notif);
    DatabaseContinuation::Write(dbRef().UpdateChildrenAsync(std::move(updates)), std::move(onComplete), std::move(onError), "Error");
}

}
