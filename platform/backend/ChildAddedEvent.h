#pragma once
// What a child-added listener receives on the main thread: one child that entered
// the location (or the query's window), with the key of the child before it in the
// query's order; or an error after which the listener receives nothing more.
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/DatabaseError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

struct ChildAddedEvent {
    DataSnapshot snapshot;
    // Empty for the first child in order.
    std::string previousChildKey;
    std::optional<DatabaseError> error;

    bool HasError() const { return error.has_value(); }
};

using ChildAddedCallback = std::function<void(const ChildAddedEvent&)>;
using ChildAddedHandler = std::shared_ptr<ChildAddedCallback>;

inline ChildAddedHandler MakeChildAddedHandler(ChildAddedCallback callback)
{
    return std::make_shared<ChildAddedCallback>(std::move(callback));
}

}
