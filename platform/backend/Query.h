#pragma once
// A location of the realtime tree with an optional query: an order (by key, by
// value or by a child), bounds (equalTo, startAt, endAt, all inclusive) and a
// limit (limitToFirst, limitToLast). Each call returns a new query; the original
// is unchanged. A chain that breaks a rule (a second order, a bound without an
// order, equalTo with startAt or endAt, two limits, a limit below 1) gives a query
// whose reads fault and whose listeners receive an error with code
// DatabaseError::InvalidQuery.
//
// Snapshots list children in the query's order: by the child (absent first, then
// false, true, numbers, strings, objects; ties by key), by key (see QueryOrdering),
// by key when there is no query.
#include "platform/backend/ChildAddedEvent.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/ListenerRegistration.h"
#include "platform/backend/QueryParams.h"
#include "platform/backend/ValueChangedEvent.h"
#include "platform/core/Task.h"

#include <memory>
#include <string>

namespace Platform {

class DatabaseCore;
class DatabaseReference;

class Query {
public:
    Query() = default;
    Query(std::shared_ptr<DatabaseCore> core, std::string path, QueryParams params);

    Query OrderByChild(std::string_view childPath) const;
    Query OrderByKey() const;
    Query OrderByValue() const;
    Query EqualTo(DatabaseValue value) const;
    Query StartAt(DatabaseValue value) const;
    Query EndAt(DatabaseValue value) const;
    Query LimitToFirst(int count) const;
    Query LimitToLast(int count) const;

    // Reads the location once. The snapshot's key is the location's last key.
    Task<DataSnapshot> GetValueAsync() const;

    // Called on the main thread once with the current content after registration,
    // then after every change at or below the location that changes the content.
    ListenerRegistration AddValueListener(ValueChangedHandler handler) const;
    // Removes the registration made with this handler on this same location and
    // query; nothing happens when there is none.
    void RemoveValueListener(const ValueChangedHandler& handler) const;

    // Called on the main thread once per existing child in the query's order, then
    // once per child that enters later.
    ListenerRegistration AddChildAddedListener(ChildAddedHandler handler) const;
    void RemoveChildAddedListener(const ChildAddedHandler& handler) const;

    // Slash-separated path without leading or trailing slash; empty for the root.
    const std::string& Path() const { return _path; }
    const QueryParams& Params() const { return _params; }
    // The location without the query.
    DatabaseReference Reference() const;
    bool IsValid() const { return _core != nullptr; }

protected:
    Query WithParams(QueryParams params) const;

    std::shared_ptr<DatabaseCore> _core;
    std::string _path;
    QueryParams _params;
    // Set when the path itself breaks the key rules; every use faults with it.
    std::string _pathError;

    friend class DatabaseReference;
};

}
