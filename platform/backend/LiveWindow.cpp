#include "platform/backend/LiveWindow.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/json/JsonObjects.h"

#include <algorithm>
#include <vector>

namespace Platform {

bool LiveWindow::Replace(std::string_view path, Json value)
{
    std::lock_guard lock(_mutex);
    if (value.is_null())
        return Remove(path);
    Json* node = &_value;
    for (auto segment : DatabasePath::Segments(path)) {
        // A leaf on the way becomes an object: writing below a scalar replaces it.
        if (!node->is_object())
            *node = Json::object();
        node = &ChildInOrder(*node, segment);
    }
    if (*node == value)
        return false;
    *node = std::move(value);
    return true;
}

bool LiveWindow::Remove(std::string_view path)
{
    auto segments = DatabasePath::Segments(path);
    if (segments.empty()) {
        bool had = !_value.is_null();
        _value = nullptr;
        return had;
    }
    // Walks down as far as the path exists, then removes the last key and every
    // object that this leaves empty.
    std::vector<Json*> nodes { &_value };
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        auto& node = *nodes.back();
        if (!node.is_object())
            return false;
        auto found = node.find(std::string(segments[i]));
        if (found == node.end())
            return false;
        nodes.push_back(&*found);
    }
    if (!nodes.back()->is_object() || nodes.back()->erase(std::string(segments.back())) == 0)
        return false;
    for (std::size_t i = nodes.size(); i-- > 0;) {
        if (!nodes[i]->is_object() || !nodes[i]->empty())
            break;
        if (i == 0) {
            _value = nullptr;
            break;
        }
        nodes[i - 1]->erase(std::string(segments[i - 1]));
    }
    return true;
}

Json& LiveWindow::ChildInOrder(Json& object, std::string_view key)
{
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

std::shared_ptr<const Json> LiveWindow::Build() const
{
    std::lock_guard lock(_mutex);
    if (_params.order == QueryOrder::None)
        return _value.is_null() ? nullptr : std::make_shared<const Json>(_value);
    return QueryOrdering::Apply(&_value, _params);
}

Json LiveWindow::Value() const
{
    std::lock_guard lock(_mutex);
    return _value;
}

}
