/*
 * Carries changes from the transport's threads to handlers on the main thread. Subscribe stores a
 * Listener under an id and gives the transport a sink that calls OnWindow; from there a value
 * listener merges changes into one pending slot that DeliverValue empties, while a child listener
 * compares keys and posts a batch of events. Errors go through PostError, which ends the listener.
 * The listener map is guarded by _mutex, which is released before the transport is called, and
 * each listener's active flag stops work that is already queued when it is removed.
 */
#include "platform/backend/DatabaseCore.h"

#include "platform/backend/DatabasePath.h"
#include "platform/core/DeferredRelease.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform {

// One registered listener. The transport's sink holds it (not the core), so a
// transport thread never keeps the database alive; the core holds it to remove it.
struct DatabaseCore::Listener {
    std::uint64_t id { 0 };
    std::string path;
    std::string queryIdentity;
    std::string snapshotKey;
    ValueChangedHandler valueHandler;
    ChildAddedHandler childHandler;
    std::uint64_t subscription { 0 };
    // Set together with subscription under the core's _mutex; until then there is no subscription
    // number to end.
    bool subscribed { false };
    std::atomic<bool> active { true };
    // Weak, since the core already owns the listener: a strong pointer back would keep both alive
    // for good.
    std::weak_ptr<DatabaseCore> core;

    // Touched only by the transport's calls for this subscription, which never
    // overlap; the mutex makes that explicit.
    std::mutex windowMutex;
    // Keys of the last window heard; a key that leaves drops out of the set and is reported again
    // if it returns.
    std::unordered_set<std::string> previousKeys;

    // A value listener's news waits here for the main thread, which builds one
    // snapshot from the latest window however many changes came before, so a
    // listener hears at most one value per frame, the latest.
    struct PendingValue {
        std::shared_ptr<const LiveWindow> window;
        std::vector<std::string> paths;
        bool everything { false };
    };
    std::mutex pendingMutex;
    std::optional<PendingValue> pendingValue;
    bool firstValue { true };
    // For a query, whose window may stay the same when its location changes: the
    // last window heard, compared on the main thread.
    std::shared_ptr<const Json> previousWindow;
    bool comparesWindows { false };

    // The address of the shared callback object stands for the handler, because two std::function
    // objects cannot be compared; removal must therefore pass the same handler that was
    // registered.
    const void* HandlerIdentity() const { return valueHandler ? static_cast<const void*>(valueHandler.get()) : childHandler.get(); }

    void OnWindow(const std::shared_ptr<Listener>& self, const WindowChange* change, const DatabaseError* error)
    {
        if (!active.load())
            return;
        if (error || !change) {
            PostError(self, error ? *error : DatabaseError { DatabaseError::InternalError, "The subscription ended without a reason." });
            return;
        }
        std::lock_guard lock(windowMutex);
        if (valueHandler)
            OnValueChange(self, *change);
        else
            OnChildWindow(self, change->window ? change->window->Build() : nullptr);
    }

    void OnValueChange(const std::shared_ptr<Listener>& self, const WindowChange& change)
    {
        // Beyond this many changed paths in one frame the listener is told that
        // everything may have changed, which it reads from the whole snapshot anyway.
        constexpr std::size_t mostPaths = 4096;
        bool post;
        {
            std::lock_guard lock(pendingMutex);
            // Only the change that fills an empty slot posts a delivery; later ones join it until
            // DeliverValue takes the slot, so one queued call serves them all.
            post = !pendingValue.has_value();
            if (post)
                pendingValue.emplace();
            auto& pending = *pendingValue;
            pending.window = change.window;
            // With 4,000 paths waiting, 96 more make 4,096 and are kept; 97 more exceed the limit,
            // drop the list and set everything, which then stays set until delivery.
            pending.everything = pending.everything || change.everything || pending.paths.size() + change.paths.size() > mostPaths;
            if (pending.everything)
                pending.paths.clear();
            else
                pending.paths.insert(pending.paths.end(), change.paths.begin(), change.paths.end());
        }
        if (post)
            MainThreadQueue::Main().Post([self] { self->DeliverValue(); });
    }

    // On the main thread.
    void DeliverValue()
    {
        std::optional<PendingValue> latest;
        {
            std::lock_guard lock(pendingMutex);
            // Emptying the slot under the lock lets the next change post a new delivery, and
            // building the window afterwards keeps the transport's thread from waiting on it.
            latest.swap(pendingValue);
        }
        if (!latest || !active.load())
            return;
        auto window = latest->window ? latest->window->Build() : nullptr;
        bool first = std::exchange(firstValue, false);
        if (comparesWindows) {
            // Compares the trees by value; two missing windows also count as equal, yet the first
            // delivery goes out regardless, so a listener on an empty query still hears once.
            bool unchanged = (!previousWindow && !window) || (previousWindow && window && *previousWindow == *window);
            DeferredRelease::Post(std::exchange(previousWindow, window));
            if (unchanged && !first)
                return;
        }
        {
            // The inner scope destroys the event, and with it the snapshot's share of the tree,
            // before the tree is handed to DeferredRelease.
            ValueChangedEvent event { DataSnapshot(snapshotKey, window), std::nullopt, std::nullopt };
            // changedPaths stays unset for the first value and when everything may have changed,
            // since no list would be complete then.
            if (!first && !latest->everything)
                event.changedPaths = std::move(latest->paths);
            try {
                (*valueHandler)(event);
            } catch (const std::exception& exception) {
                Log::Exception("A value listener at \"" + path + "\" threw: " + exception.what());
            } catch (...) {
                Log::Exception("A value listener at \"" + path + "\" threw.");
            }
        }
        DeferredRelease::Post(std::move(window));
    }

    void OnChildWindow(const std::shared_ptr<Listener>& self, std::shared_ptr<const Json> window)
    {
        std::unordered_set<std::string> keys;
        std::vector<ChildAddedEvent> events;
        if (window && window->is_object()) {
            keys.reserve(window->size());
            std::string previousKey;
            for (auto it = window->begin(); it != window->end(); ++it) {
                keys.insert(it.key());
                // If a and c were known and the window now holds a, b, c, only b is reported, with
                // a as previousChildKey: the previous key follows the whole window, not just the
                // new children.
                if (!previousKeys.contains(it.key()))
                    events.push_back({ DataSnapshot(it.key(), window, &it.value()), previousKey, std::nullopt });
                previousKey = it.key();
            }
        }
        previousKeys = std::move(keys);
        if (events.empty())
            return;
        MainThreadQueue::Main().Post([self, events = std::move(events)] {
            for (const auto& event : events) {
                // A handler may remove its own listener part-way through a batch.
                if (!self->active.load())
                    return;
                try {
                    (*self->childHandler)(event);
                } catch (const std::exception& exception) {
                    Log::Exception("A child-added listener at \"" + self->path + "\" threw: " + exception.what());
                } catch (...) {
                    Log::Exception("A child-added listener at \"" + self->path + "\" threw.");
                }
            }
        });
    }

    void PostError(const std::shared_ptr<Listener>& self, DatabaseError error)
    {
        MainThreadQueue::Main().Post([self, error = std::move(error)] {
            // The exchange lets one error at most reach the handler and turns the listener off
            // first, so events queued behind it are dropped.
            if (!self->active.exchange(false))
                return;
            try {
                if (self->valueHandler)
                    (*self->valueHandler)(ValueChangedEvent { DataSnapshot(), error, std::nullopt });
                else
                    (*self->childHandler)(ChildAddedEvent { DataSnapshot(), {}, error });
            } catch (const std::exception& exception) {
                Log::Exception("A listener at \"" + self->path + "\" threw on an error: " + exception.what());
            } catch (...) {
                Log::Exception("A listener at \"" + self->path + "\" threw on an error.");
            }
            // The lock fails when the database is already gone, and RemoveListener ignores an id
            // that the handler itself removed.
            if (auto core = self->core.lock())
                core->RemoveListener(self->id);
        });
    }
};

DatabaseCore::DatabaseCore(std::shared_ptr<DatabaseTransport> transport)
    : _transport(std::move(transport)) { }

DatabaseCore::~DatabaseCore()
{
    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(_mutex);
        listeners.swap(_listeners);
    }
    for (auto& [id, listener] : listeners) {
        // Cleared first, so that events still queued for the main thread do nothing once they run.
        listener->active.store(false);
        if (listener->subscribed)
            _transport->Unsubscribe(listener->subscription);
    }
}

std::uint64_t DatabaseCore::Register(std::shared_ptr<Listener> listener)
{
    std::lock_guard lock(_mutex);
    listener->id = _nextId++;
    listener->core = weak_from_this();
    _listeners.emplace(listener->id, listener);
    return listener->id;
}

ListenerRegistration DatabaseCore::AddValueListener(const std::string& path, const QueryParams& params, ValueChangedHandler handler)
{
    // Refuses both a null handler and one that holds an empty std::function, which would throw
    // std::bad_function_call when called.
    if (!handler || !*handler) {
        Log::Warning("A value listener without a handler was not registered at \"" + path + "\".");
        return {};
    }
    auto listener = std::make_shared<Listener>();
    listener->valueHandler = std::move(handler);
    return Subscribe(std::move(listener), path, params);
}

ListenerRegistration DatabaseCore::AddChildAddedListener(const std::string& path, const QueryParams& params, ChildAddedHandler handler)
{
    if (!handler || !*handler) {
        Log::Warning("A child-added listener without a handler was not registered at \"" + path + "\".");
        return {};
    }
    auto listener = std::make_shared<Listener>();
    listener->childHandler = std::move(handler);
    return Subscribe(std::move(listener), path, params);
}

ListenerRegistration DatabaseCore::Subscribe(std::shared_ptr<Listener> listener, const std::string& path, const QueryParams& params)
{
    listener->path = path;
    listener->queryIdentity = params.Identity();
    listener->snapshotKey = std::string(DatabasePath::LastKey(path));
    auto id = Register(listener);
    // Must be set before Subscribe is called, because the first window can arrive before that call
    // returns.
    listener->comparesWindows = !params.IsDefault();
    auto subscription = _transport->Subscribe(path, params, [listener](const WindowChange* change, const DatabaseError* error) { listener->OnWindow(listener, change, error); });
    bool removed;
    {
        // The lock decides who ends the subscription: a removal that came first is seen here as a
        // missing id, a later one sees subscribed and ends it itself.
        std::lock_guard lock(_mutex);
        listener->subscription = subscription;
        listener->subscribed = true;
        removed = !_listeners.contains(id);
    }
    // A removal that came while the transport was subscribing (from its first window
    // or from another thread) could not end a subscription it did not know yet.
    if (removed)
        _transport->Unsubscribe(subscription);
    return ListenerRegistration(weak_from_this(), id);
}

ListenerRegistration DatabaseCore::AddFailedValueListener(ValueChangedHandler handler, DatabaseError error)
{
    if (!handler || !*handler)
        return {};
    auto listener = std::make_shared<Listener>();
    listener->valueHandler = std::move(handler);
    // Registered without a transport subscription: subscribed stays false, so the removal after
    // the error has nothing to unsubscribe.
    auto id = Register(listener);
    listener->PostError(listener, std::move(error));
    return ListenerRegistration(weak_from_this(), id);
}

ListenerRegistration DatabaseCore::AddFailedChildAddedListener(ChildAddedHandler handler, DatabaseError error)
{
    if (!handler || !*handler)
        return {};
    auto listener = std::make_shared<Listener>();
    listener->childHandler = std::move(handler);
    auto id = Register(listener);
    listener->PostError(listener, std::move(error));
    return ListenerRegistration(weak_from_this(), id);
}

void DatabaseCore::RemoveListener(const std::string& path, const QueryParams& params, const void* handler)
{
    if (!handler)
        return;
    auto identity = params.Identity();
    std::uint64_t found = 0;
    {
        std::lock_guard lock(_mutex);
        // The map is ordered by id, so a handler registered twice for the same place loses its
        // oldest registration first, one per call.
        for (const auto& [id, listener] : _listeners) {
            if (listener->HandlerIdentity() == handler && listener->path == path && listener->queryIdentity == identity) {
                found = id;
                break;
            }
        }
    }
    if (found)
        RemoveListener(found);
}

void DatabaseCore::RemoveListener(std::uint64_t id)
{
    std::shared_ptr<Listener> listener;
    std::optional<std::uint64_t> subscription;
    {
        std::lock_guard lock(_mutex);
        auto it = _listeners.find(id);
        if (it == _listeners.end())
            return;
        listener = it->second;
        _listeners.erase(it);
        if (listener->subscribed)
            subscription = listener->subscription;
    }
    // Unsubscribe stops new calls from the transport; this flag also silences events already
    // waiting on the main thread.
    listener->active.store(false);
    if (subscription)
        _transport->Unsubscribe(*subscription);
}

bool DatabaseCore::IsActive(std::uint64_t id) const
{
    std::lock_guard lock(_mutex);
    auto it = _listeners.find(id);
    // An error clears active before the listener leaves the map, so being in the map is not
    // enough.
    return it != _listeners.end() && it->second->active.load();
}

int DatabaseCore::ListenerCount() const
{
    std::lock_guard lock(_mutex);
    return static_cast<int>(_listeners.size());
}

}
