/*
 * Derives locations from one another and passes the writes at them to the transport. Making a
 * reference does not fail: a bad path is remembered in _pathError, handed on to children and
 * parents, and turned into a faulted task when a write is tried.
 */
#include "platform/backend/DatabaseReference.h"

#include "platform/backend/DatabaseCore.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/PushKeyGenerator.h"
#include "platform/backend/TreeValue.h"

#include <variant>

namespace Platform {
namespace {
const TaskError noDatabase { DatabaseError::InternalError, "The reference belongs to no database." };
}

DatabaseReference::DatabaseReference(std::shared_ptr<DatabaseCore> core, std::string path)
    : Query(std::move(core), std::move(path), QueryParams {})
{
}

std::string DatabaseReference::Key() const { return std::string(DatabasePath::LastKey(_path)); }

DatabaseReference DatabaseReference::Child(std::string_view relativePath) const
{
    std::string normalized;
    auto error = DatabasePath::Normalize(relativePath, normalized);
    DatabaseReference child(_core, DatabasePath::Join(_path, normalized));
    child._pathError = _pathError;
    // The first error wins, so a child of a refused path reports the original reason.
    if (child._pathError.empty() && !error.empty())
        child._pathError = error;
    // Normalize counted the levels of the relative part alone: 20 levels here and 12 below pass
    // it, but make 32 together.
    if (child._pathError.empty() && DatabasePath::Depth(child._path) > DatabasePath::MaxDepth)
        child._pathError = "The path is deeper than 31 levels.";
    return child;
}

DatabaseReference DatabaseReference::Parent() const
{
    DatabaseReference parent(_core, std::string(DatabasePath::Parent(_path)));
    parent._pathError = _pathError;
    return parent;
}

// Starts afresh from the root, without taking over _pathError as Parent does.
DatabaseReference DatabaseReference::Root() const { return DatabaseReference(_core, {}); }

// Goes through Child, so pushing below a location already 31 levels deep gives a reference whose
// writes fault.
DatabaseReference DatabaseReference::Push() const { return Child(PushKeyGenerator::Shared().Next()); }

Task<> DatabaseReference::SetRawJsonValueAsync(std::string_view jsonText) const
{
    if (!_core)
        return Task<>::FromError(noDatabase);
    if (!_pathError.empty())
        return Task<>::FromError({ DatabaseError::InvalidPath, _pathError });
    // The text is copied, so the caller's view need not outlive this call. The JSON itself is
    // checked by the transport.
    return _core->Transport().Set(_path, std::string(jsonText));
}

Task<> DatabaseReference::SetValueAsync(DatabaseValue value) const
{
    // The JSON text of a string that is not UTF-8 would carry U+FFFD instead; refuse
    // it as every other way into the tree does.
    if (const auto* text = std::get_if<std::string>(&value.Value())) {
        if (auto error = TreeValue::TextError(*text))
            return Task<>::FromError({ error->code, error->message });
    }
    return SetRawJsonValueAsync(value.ToJsonText());
}

Task<> DatabaseReference::RemoveValueAsync() const { return SetRawJsonValueAsync({}); }

Task<> DatabaseReference::UpdateChildrenAsync(DatabaseUpdate updates) const
{
    if (!_core)
        return Task<>::FromError(noDatabase);
    if (!_pathError.empty())
        return Task<>::FromError({ DatabaseError::InvalidPath, _pathError });
    // The relative paths in the update are passed on as they are; only this location's own path
    // has been checked here.
    return _core->Transport().Update(_path, std::move(updates));
}

}
