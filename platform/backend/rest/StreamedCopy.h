#pragma once
// The client's copy of one streamed location (or of a query's window), kept exact
// by the stream's `put` and `patch` events, from which the snapshots handed to the
// listeners are built.
//
// Event data comes from the network: every value is normalised and checked with
// the tree's rules (keys, depth below the streamed location, text size) before it
// changes the copy, and an event that breaks them changes nothing.
#include "platform/backend/QueryParams.h"
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class StreamedCopy {
public:
    // `location` is the streamed path (normalised), which bounds how deep events may
    // reach.
    explicit StreamedCopy(std::string_view location);

    // Applies the data of a `put` or `patch` event ({"path": "/rel", "data": …}).
    // Returns why the event was refused; empty when it was applied.
    std::string ApplyPut(Json event);
    std::string ApplyPatch(Json event);
    // A first `put` after a reconnection replaces everything.
    void Clear() { _value = nullptr; }

    // The location's value (null when empty).
    const Json& Value() const { return _value; }
    // The snapshot's content for the query: children in its order, nullptr when
    // empty.
    std::shared_ptr<const Json> Window(const QueryParams& params) const;

private:
    // Replaces what is at `path` (below the location) by an already normalised value.
    void Replace(std::string_view path, Json value);
    std::string ReadEvent(Json& event, std::string& path, Json& data) const;
    // The child of an object under `key`, made (null) at its place by key if new.
    static Json& ChildInOrder(Json& object, std::string_view key);

    int _baseDepth { 0 };
    Json _value;
};

}
