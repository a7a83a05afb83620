#pragma once
// What a value listener receives on the main thread: the whole content of its
// location (the query's window for a query), or an error after which the listener
// receives nothing more.
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/DatabaseError.h"

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

struct ValueChangedEvent {
    DataSnapshot snapshot;
    std::optional<DatabaseError> error;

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
