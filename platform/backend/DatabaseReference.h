#pragma once
// A location of the realtime tree without a query, and the writes at it.
//
// Every write returns a task that completes on the library's thread once the write
// is durable (the embedded store: after its transaction committed) or faults with
// a DatabaseError code and message, in which case nothing was written. Listeners
// hear about a write after it is durable, in the order writes were made durable.
#include "platform/backend/Query.h"

#include <string>
#include <string_view>

namespace Platform {

class DatabaseReference : public Query {
public:
    DatabaseReference() = default;
    DatabaseReference(std::shared_ptr<DatabaseCore> core, std::string path);

    // The last key of the path; empty for the root.
    std::string Key() const;
    // A slash-separated relative path below this location ("members/u1/team").
    // A path that breaks the key rules gives a reference whose uses fault.
    DatabaseReference Child(std::string_view relativePath) const;
    DatabaseReference Parent() const;
    DatabaseReference Root() const;
    // A new child under a push key made on this client (20 characters, increasing
    // in creation order). Nothing is written.
    DatabaseReference Push() const;

    // Replaces the node with the JSON text; an empty text (or "null") removes it.
    Task<> SetRawJsonValueAsync(std::string_view jsonText) const;
    Task<> SetValueAsync(DatabaseValue value) const;
    Task<> RemoveValueAsync() const;
    // One atomic multi-path update below this location: every pair is applied or
    // none. Paths must not overlap ("a" and "a/b"); a null value removes.
    Task<> UpdateChildrenAsync(DatabaseUpdate updates) const;

    bool operator==(const DatabaseReference& other) const { return _core == other._core && _path == other._path; }
};

}
