#pragma once
// What a value listener receives on the main thread: the whole content of its
// location (the query's window for a query), or an error after which the listener
// receives nothing more. `changedPaths` names, when the client library knows them,
// the paths below the location (relative to it) whose values changed since the
// listener's last event; a listener may read just those from the snapshot. It is
// empty on the first event and whenever any part may have changed.
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/DatabaseError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct ValueChangedEvent {
    DataSnapshot snapshot;
    std::optional<DatabaseError> error;
    std::optional<std::vector<std::string>> changedPaths;

    bool HasError() const { return error.has_value(); }
};

using ValueChangedCallback = std::function<void(const ValueChangedEvent&)>;
// Listeners are held by shared pointer so that the same handler can be removed
// again by identity (see Query::RemoveValueListener).
using ValueChangedHandler = std::shared_ptr<ValueChangedCallback>;

inline ValueChangedHandler MakeValueChangedHandler(ValueChangedCallback callback)
{
    return std::make_shared<ValueChangedCallback>(std::move(callback));
}

}
