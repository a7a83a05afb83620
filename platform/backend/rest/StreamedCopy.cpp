#include "platform/backend/rest/StreamedCopy.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/TreeValue.h"
#include "platform/json/JsonObjects.h"

#include <algorithm>
#include <vector>

namespace Platform {

StreamedCopy::StreamedCopy(std::string_view location) : _baseDepth(DatabasePath::Depth(location)) { }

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
    if (_baseDepth + DatabasePath::Depth(path) > DatabasePath::MaxDepth)
        return "the event path is deeper than 31 levels";
    data = std::move(*foundData);
    return {};
}

std::string StreamedCopy::ApplyPut(Json event)
{
    std::string path;
    Json data;
    if (auto problem = ReadEvent(event, path, data); !problem.empty())
        return problem;
    if (auto error = TreeValue::Normalize(data, _baseDepth + DatabasePath::Depth(path)))
        return error->message;
    Replace(path, QueryOrdering::SortedByKey(data));
    return {};
}

std::string StreamedCopy::ApplyPatch(Json event)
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
        if (auto problem = DatabasePath::Normalize(it.key(), relative); !problem.empty() || relative.empty())
            return "a patch key is refused: " + (problem.empty() ? std::string("it is empty") : problem);
        auto full = DatabasePath::Join(path, relative);
        Json value = std::move(it.value());
        if (auto error = TreeValue::Normalize(value, _baseDepth + DatabasePath::Depth(full)))
            return error->message;
        children.emplace_back(std::move(full), QueryOrdering::SortedByKey(value));
    }
    for (auto& [full, value] : children)
        Replace(full, std::move(value));
    return {};
}

void StreamedCopy::Replace(std::string_view path, Json value)
{
    auto segments = DatabasePath::Segments(path);
    if (segments.empty()) {
        _value = std::move(value);
        return;
    }
    if (value.is_null()) {
        // Walks down as far as the path exists, then removes the last key and every
        // object that this leaves empty.
        std::vector<Json*> nodes { &_value };
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            auto& node = *nodes.back();
            if (!node.is_object())
                return;
            auto found = node.find(std::string(segments[i]));
            if (found == node.end())
                return;
            nodes.push_back(&*found);
        }
        if (!nodes.back()->is_object())
            return;
        nodes.back()->erase(std::string(segments.back()));
        for (std::size_t i = nodes.size(); i-- > 0;) {
            if (!nodes[i]->is_object() || !nodes[i]->empty())
                break;
            if (i == 0) {
                _value = nullptr;
                break;
            }
            nodes[i - 1]->erase(std::string(segments[i - 1]));
        }
        return;
    }
    Json* node = &_value;
    for (auto segment : segments) {
        // A leaf on the way becomes an object: writing below a scalar replaces it.
        if (!node->is_object())
            *node = Json::object();
        node = &ChildInOrder(*node, segment);
    }
    *node = std::move(value);
}

Json& StreamedCopy::ChildInOrder(Json& object, std::string_view key)
{
    // The copy keeps every object's children by key, so a window without a query is
    // a plain copy and needs no sorting.
    using Children = JsonObjects::Entries;
    auto find = [key](Children& children) {
        return std::lower_bound(children.begin(), children.end(), key, [](const auto& child, std::string_view wanted) { return QueryOrdering::KeyLess(child.first, wanted); });
    };
    auto& children = JsonObjects::Of(object);
    auto position = find(children);
    if (position != children.end() && position->first == key)
        return position->second;
    if (position == children.end()) {
        // New keys mostly come last (push keys grow).
        children.emplace_back(std::string(key), Json());
        return children.back().second;
    }
    // The entries hold constant keys and cannot be shifted: the object is rebuilt
    // around the new key, moving the values.
    Json rebuilt = Json::object();
    JsonObjects::Of(rebuilt).reserve(children.size() + 1);
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it == position)
            QueryOrdering::AppendChild(rebuilt, std::string(key), Json());
        QueryOrdering::AppendChild(rebuilt, it->first, std::move(it->second));
    }
    object = std::move(rebuilt);
    auto& placed = JsonObjects::Of(object);
    return find(placed)->second;
}

std::shared_ptr<const Json> StreamedCopy::Window(const QueryParams& params) const
{
    if (params.order == QueryOrder::None)
        return _value.is_null() ? nullptr : std::make_shared<const Json>(_value);
    return QueryOrdering::Apply(&_value, params);
}

}
