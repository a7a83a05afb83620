/*
 * Walks a value about to be written and replaces its server values in place. ResolveWrite reads
 * the clock once and chooses: a Set is one value at `path`, an update is resolved entry by entry,
 * each at its own location. Both end in Resolve, which recurses through objects and hands each
 * match to ResolveOne. The first error stops the walk, and the value may then be partly resolved,
 * so it must not be stored.
 */
#include "server/ServerValues.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/embedded/MemoryTree.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>

namespace Server {
namespace {
using Platform::DatabaseError;
using Platform::Json;

// Replaces the server value `value` written at `path`; an error when it is none.
std::optional<DatabaseError> ResolveOne(const Platform::MemoryTree& tree, const std::string& path, Json& value, std::int64_t now)
{
    // `kind` lies inside `value`, so it is gone once `value` is assigned. The caller has made sure
    // there is exactly one member.
    const Json& kind = value.begin().value();
    if (kind == "timestamp") {
        value = now;
        return std::nullopt;
    }
    if (kind.is_object() && kind.size() == 1 && kind.contains("increment") && kind["increment"].is_number()) {
        // The sum uses what the tree holds, not other values in the same write.
        value = tree.Incremented(path, kind["increment"]);
        return std::nullopt;
    }
    return DatabaseError { DatabaseError::InvalidData, "The server value at \"" + path.substr(0, 200) + "\" is not \"timestamp\" or an increment." };
}

// The value's nesting is bounded by the request reader before it gets here.
std::optional<DatabaseError> Resolve(const Platform::MemoryTree& tree, const std::string& path, Json& value, std::int64_t now)
{
    if (!value.is_object())
        return std::nullopt;
    // An object with a second key beside .sv is walked as ordinary data.
    if (value.size() == 1 && value.begin().key() == ".sv")
        return ResolveOne(tree, path, value, now);
    for (auto it = value.begin(); it != value.end(); ++it)
        if (auto error = Resolve(tree, Platform::DatabasePath::Join(path, it.key()), it.value(), now))
            return error;
    return std::nullopt;
}
}

std::optional<Platform::TaskError> ServerValues::ResolveWrite(Platform::EmbeddedStore::WriteKind kind, const Platform::MemoryTree& tree, const std::string& path, Json& value)
{
    // One reading serves the whole write, so its timestamps are all equal.
    auto now = NowMilliseconds();
    auto error = kind == Platform::EmbeddedStore::WriteKind::UpdateJson ? ResolveUpdate(tree, path, value, now) : ResolveSet(tree, path, value, now);
    if (error)
        return Platform::TaskError { error->code, error->message };
    return std::nullopt;
}

std::int64_t ServerValues::NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<DatabaseError> ServerValues::ResolveSet(const Platform::MemoryTree& tree, const std::string& path, Json& value, std::int64_t now)
{
    return Resolve(tree, path, value, now);
}

std::optional<DatabaseError> ServerValues::ResolveUpdate(const Platform::MemoryTree& tree, const std::string& path, Json& value, std::int64_t now)
{
    if (!value.is_object())
        return std::nullopt;
    // In an update at "scores", the key "ann/best" with an increment of 2 is resolved against the
    // number at scores/ann/best.
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::string relative;
        // A path the store will refuse is left for it to refuse.
        if (!Platform::DatabasePath::Normalize(it.key(), relative).empty())
            continue;
        if (auto error = Resolve(tree, Platform::DatabasePath::Join(path, relative), it.value(), now))
            return error;
    }
    return std::nullopt;
}

}
