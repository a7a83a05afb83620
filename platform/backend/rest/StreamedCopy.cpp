/*
 * Applies put and patch events to a LiveWindow. Both entry points take the event apart with
 * ReadEvent, normalise the value with TreeValue, sort it by key and pass it to Replace, which
 * records the path if the window reports a change. A refusal travels back as text before the first
 * Replace runs, so callers need only test for an empty string.
 */
#include "platform/backend/rest/StreamedCopy.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/TreeValue.h"

#include <vector>

namespace Platform {

StreamedCopy::StreamedCopy(std::string_view location, const QueryParams& params)
    : _baseDepth(DatabasePath::Depth(location))
    , _window(std::make_shared<LiveWindow>(params))
{
}

std::string StreamedCopy::ReadEvent(Json& event, std::string& path, Json& data) const
{
    if (!event.is_object())
        return "the event data is not an object";
    auto foundPath = event.find("path");
    auto foundData = event.find("data");
    if (foundPath == event.end() || !foundPath->is_string())
        return "the event names no path";
    if (foundData == event.end())
        return "the event carries no data";
    if (auto problem = DatabasePath::Normalize(foundPath->get_ref<const std::string&>(), path); !problem.empty())
        return "the event path is refused: " + problem;
    // Depth counts from the database root: a location 3 levels deep and an event path of 2 make 5.
    if (_baseDepth + DatabasePath::Depth(path) > DatabasePath::MaxDepth)
        return "the event path is deeper than 31 levels";
    // Moving the value out spares a copy of a possibly large tree; it leaves the event hollow,
    // which is why the callers take theirs by value.
    data = std::move(*foundData);
    return {};
}

std::string StreamedCopy::ApplyPut(Json event, std::vector<std::string>& changed, PutScope scope)
{
    std::string path;
    Json data;
    if (auto problem = ReadEvent(event, path, data); !problem.empty())
        return problem;
    if (auto error = TreeValue::Normalize(data, _baseDepth + DatabasePath::Depth(path)))
        return error->message;
    // The extra Replace empties the root, so that siblings left over from before do not survive
    // beside the new path. A put at the root needs no such step, since it overwrites everything
    // itself.
    if (scope == PutScope::Everything && !path.empty())
        Replace({}, nullptr, changed);
    Replace(std::move(path), QueryOrdering::SortedByKey(data), changed);
    return {};
}

std::string StreamedCopy::ApplyPatch(Json event, std::vector<std::string>& changed)
{
    std::string path;
    Json data;
    if (auto problem = ReadEvent(event, path, data); !problem.empty())
        return problem;
    if (!data.is_object())
        return "the data of a patch is not an object";
    // Every child is checked before any is applied, so a refused patch changes nothing.
    std::vector<std::pair<std::string, Json>> children;
    children.reserve(data.size());
    for (auto it = data.begin(); it != data.end(); ++it) {
        std::string relative;
        // An empty relative path would address the patch's own location instead of a child.
        if (auto problem = DatabasePath::Normalize(it.key(), relative); !problem.empty() || relative.empty())
            return "a patch key is refused: " + (problem.empty() ? std::string("it is empty") : problem);
        auto full = DatabasePath::Join(path, relative);
        Json value = std::move(it.value());
        if (auto error = TreeValue::Normalize(value, _baseDepth + DatabasePath::Depth(full)))
            return error->message;
        children.emplace_back(std::move(full), QueryOrdering::SortedByKey(value));
    }
    for (auto& [full, value] : children)
        Replace(std::move(full), std::move(value), changed);
    return {};
}

void StreamedCopy::Replace(std::string path, Json value, std::vector<std::string>& changed)
{
    if (_window->Replace(path, std::move(value)))
        changed.push_back(std::move(path));
}

}
