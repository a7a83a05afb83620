#pragma once
// A subscription's own copy of its location, which the transport patches as
// writes and events arrive and from which a listener builds its snapshot when it
// wants one. Patching costs what the change costs; only Build copies the whole.
//
// The copy keeps every object's children by key (the tree's order), so a window
// without a query is a plain copy. One writer at a time (the transport's thread for
// this subscription); Build and Value may be called from any thread.
#include "platform/backend/QueryParams.h"
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string_view>

namespace Platform {

class LiveWindow {
public:
    explicit LiveWindow(QueryParams params = {})
        : _params(std::move(params)) { }
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // Replaces what is at `path` (relative, normalised; empty for the whole) by a
    // normalised value whose objects are ordered by key; null removes it, and the
    // objects this leaves empty. Returns whether the content changed.
    bool Replace(std::string_view path, Json value);

    // The snapshot's content for the query: children in its order, nullptr when
    // empty.
    std::shared_ptr<const Json> Build() const;
    // The location's value as it is now (null when empty).
    Json Value() const;

private:
    bool Remove(std::string_view path);
    // The child of an object under `key`, made (null) at its place by key if new.
    static Json& ChildInOrder(Json& object, std::string_view key);

    QueryParams _params;
    mutable std::mutex _mutex;
    Json _value;
};

}
