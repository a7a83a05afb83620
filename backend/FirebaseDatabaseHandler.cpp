// The handler's connection to the tree and the live match service.
#include "backend/FirebaseDatabaseHandler.h"

#include "backend/DatabaseContinuation.h"
#include "backend/FirebaseConstants.h"
#include "backend/schema/DatabasePaths.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/Database.h"
#include "platform/core/Log.h"

namespace ZELK {

// The record exists before any service starts, so screens can hold it early, and StartService
// passes this same object to GetMatch to be filled.
FirebaseDatabaseHandler::FirebaseDatabaseHandler()
    : currentMatch(std::make_shared<Schema::Match>())
{
}

void FirebaseDatabaseHandler::OnFirstFrame()
{
    Platform::Log::Info("Initializing Firebase Database");
    // Only the default app is noted here; the handler's own reads and writes go through dbRef,
    // which uses the console's app.
    DefaultInstance = Platform::BackendApp::DefaultInstance();
}

void FirebaseDatabaseHandler::OnDestroyed()
{
    // Once the handler is gone nobody could remove the service's listener any more.
    if (MatchUpdateUnsubscribe)
        MatchUpdateUnsubscribe();
}

Platform::DatabaseReference FirebaseDatabaseHandler::dbRef()
{
    if (!_dbRef)
        _dbRef = FirebaseConstants::app()->GetDatabase().RootReference();
    return *_dbRef;
}

ProfileCache& FirebaseDatabaseHandler::profiles()
{
    // Listen runs on every access, not just the first, so it has to accept repeated calls with the
    // same root.
    _profiles.Listen(dbRef());
    return _profiles;
}

void FirebaseDatabaseHandler::Update(Platform::DatabaseUpdate updates, Callback onComplete, Callback onError)
{
    DatabaseContinuation::Write(dbRef().UpdateChildrenAsync(std::move(updates)), std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::StartService(const std::string& matchId)
{
    Platform::Log::Info("starting service for " + matchId);
    currentMatchId = matchId;
    // The listener can outlive the component, so the callback checks this reference before it
    // touches the handler.
    Platform::Ref<FirebaseDatabaseHandler> self(this);
    // The assignment replaces the only callback that removes the earlier listener, so a running
    // service has to be stopped before another is started.
    MatchUpdateUnsubscribe = GetMatch(
        matchId,
        [self](const std::shared_ptr<Schema::Match>& match, const Schema::MatchChanges& changes) {
            if (self)
                self->OnMatchUpdate(match, changes);
        },
        currentMatch);
}

void FirebaseDatabaseHandler::StopService()
{
    Platform::Log::Info("stopping service for " + currentMatchId);
    if (MatchUpdateUnsubscribe)
        MatchUpdateUnsubscribe();
}

void FirebaseDatabaseHandler::OnMatchUpdate(const std::shared_ptr<Schema::Match>& match, const Schema::MatchChanges& changes)
{
    currentMatch = match;
    // The pointer refers to the caller's object and is valid only while the event is raised, so it
    // is cleared right afterwards and a screen must not keep the reference from matchChanges.
    _matchChanges = &changes;
    if (!onMatchUpdate.Empty())
        onMatchUpdate.Raise(*match);
    _matchChanges = nullptr;
}

const Schema::MatchChanges& FirebaseDatabaseHandler::matchChanges() const
{
    static const Schema::MatchChanges everything;
    return _matchChanges ? *_matchChanges : everything;
}

FirebaseDatabaseHandler::Unsubscribe FirebaseDatabaseHandler::GetMatch(
    const std::string& matchId, MatchCallback onValueChanged, std::shared_ptr<Schema::Match> match)
{
    Platform::DatabaseReference reference = dbRef().Child(DatabasePaths::Match(matchId));
    // The extra pointer level lets a record made on the first event be found again by the later
    // ones.
    auto record = std::make_shared<std::shared_ptr<Schema::Match>>(std::move(match));
    auto updater = std::make_shared<Schema::MatchUpdater>();
    auto handler = Platform::MakeValueChangedHandler(
        [record, updater, matchId, onValueChanged = std::move(onValueChanged)](const Platform::ValueChangedEvent& event) {
            if (event.HasError()) {
                // After an error the record keeps its last state and onValueChanged is not called.
                Platform::Log::Error(event.error->message);
                return;
            }
            if (!onValueChanged)
                return;
            if (!*record)
                *record = std::make_shared<Schema::Match>();
            (*record)->id = matchId;
            onValueChanged(*record, updater->Apply(**record, event.snapshot, event.changedPaths));
        });
    reference.AddValueListener(handler);
    // Removal needs the very handler that was added, so the callback holds it together with the
    // reference.
    return [reference, handler] { reference.RemoveValueListener(handler); };
}

}
