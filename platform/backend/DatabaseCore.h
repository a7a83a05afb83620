#pragma once
// The shared part of one app's database: its transport and its listeners. Query and
// DatabaseReference hold it; it turns the transport's subscription changes into
// value and child-added events and posts them to the main thread. A value
// listener's snapshot is built on the main thread, once a frame at most and only
// after a change, and freed elsewhere (DeferredRelease). Not for direct
// use by the console.
#include "platform/backend/ChildAddedEvent.h"
#include "platform/backend/DatabaseTransport.h"
#include "platform/backend/ListenerRegistration.h"
#include "platform/backend/QueryParams.h"
#include "platform/backend/ValueChangedEvent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Platform {

class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
public:
    explicit DatabaseCore(std::shared_ptr<DatabaseTransport> transport);
    ~DatabaseCore();
    DatabaseCore(const DatabaseCore&) = delete;
    DatabaseCore& operator=(const DatabaseCore&) = delete;

    DatabaseTransport& Transport() { return *_transport; }

    ListenerRegistration AddValueListener(const std::string& path, const QueryParams& params, ValueChangedHandler handler);
    ListenerRegistration AddChildAddedListener(const std::string& path, const QueryParams& params, ChildAddedHandler handler);
    // Removes the registration of this handler at this location and query.
    void RemoveListener(const std::string& path, const QueryParams& params, const void* handler);
    void RemoveListener(std::uint64_t id);
    bool IsActive(std::uint64_t id) const;
    // A listener on a path or query that cannot be watched: the error arrives on the
    // main thread like any event.
    ListenerRegistration AddFailedValueListener(ValueChangedHandler handler, DatabaseError error);
    ListenerRegistration AddFailedChildAddedListener(ChildAddedHandler handler, DatabaseError error);

    int ListenerCount() const;

private:
    struct Listener;

    std::uint64_t Register(std::shared_ptr<Listener> listener);
    // Registers the listener for this location and query and subscribes it.
    ListenerRegistration Subscribe(std::shared_ptr<Listener> listener, const std::string& path, const QueryParams& params);

    std::shared_ptr<DatabaseTransport> _transport;
    mutable std::mutex _mutex;
    std::map<std::uint64_t, std::shared_ptr<Listener>> _listeners;
    std::uint64_t _nextId { 1 };
};

}
