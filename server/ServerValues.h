#pragma once
// Values the server fills in when a write arrives: {".sv":"timestamp"} becomes the
// server's time in milliseconds since 1970, {".sv":{"increment":n}} the number
// stored at that location plus n (n alone when none is stored there).
#include "platform/backend/DatabaseError.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {
class MemoryTree;
}

namespace Server {

class ServerValues {
public:
    // Resolves every server value inside `value`, a value written at `path`, or for
    // an update an object of paths relative to `path`. Refuses an unknown one.
    static std::optional<Platform::DatabaseError> ResolveSet(const Platform::MemoryTree& tree, const std::string& path, Platform::Json& value, std::int64_t nowMilliseconds);
    static std::optional<Platform::DatabaseError> ResolveUpdate(const Platform::MemoryTree& tree, const std::string& path, Platform::Json& value, std::int64_t nowMilliseconds);

    // The store's resolver for a Set or an UpdateJson: every server value resolved
    // now, or the refusal.
    static std::optional<Platform::TaskError> ResolveWrite(Platform::EmbeddedStore::WriteKind kind, const Platform::MemoryTree& tree, const std::string& path, Platform::Json& value);

    static std::int64_t NowMilliseconds();
};

}
