/*
 * Gives read-only views into one shared JSON tree. Each snapshot holds the root, which keeps the
 * whole tree alive, and a plain pointer to its own node inside it, so Children and Child hand out
 * further views without copying any JSON. A null node stands for a place with no data.
 */
#include "platform/backend/DataSnapshot.h"

#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

namespace Platform {

// _node is taken from the member because the parameter has already been moved from; _root must
// therefore be declared before _node.
DataSnapshot::DataSnapshot(std::string key, std::shared_ptr<const Json> root)
    : _key(std::move(key))
    , _root(std::move(root))
    , _node(_root.get())
{
}

DataSnapshot::DataSnapshot(std::string key, std::shared_ptr<const Json> root, const Json* node)
    : _key(std::move(key))
    , _root(std::move(root))
    , _node(node)
{
}

// An empty object counts as absent, just like null, and the other readers here rely on this test
// before they touch _node.
bool DataSnapshot::Exists() const
{
    if (!_node || _node->is_null())
        return false;
    return !(_node->is_object() && _node->empty());
}

std::string DataSnapshot::GetRawJsonValue() const { return Exists() ? JsonWriter::Write(*_node) : std::string(); }

std::int64_t DataSnapshot::ChildrenCount() const
{
    if (!Exists() || !(_node->is_object() || _node->is_array()))
        return 0;
    return static_cast<std::int64_t>(_node->size());
}

std::vector<DataSnapshot> DataSnapshot::Children() const
{
    std::vector<DataSnapshot> children;
    if (!Exists())
        return children;
    if (_node->is_object()) {
        children.reserve(_node->size());
        for (auto it = _node->begin(); it != _node->end(); ++it)
            children.emplace_back(it.key(), _root, &it.value());
    } else if (_node->is_array()) {
        children.reserve(_node->size());
        // Array elements get their index as key: ["x","y"] gives children "0" and "1".
        for (std::size_t i = 0; i < _node->size(); ++i)
            children.emplace_back(std::to_string(i), _root, &(*_node)[i]);
    }
    return children;
}

DataSnapshot DataSnapshot::Child(std::string_view path) const
{
    const Json* node = Exists() ? _node : nullptr;
    std::string key;
    std::size_t start = 0;
    // For "a/b" the first pass takes "a" and sets start to 2, the second takes "b" and sets it to
    // 4, past the size of 3, which ends the loop. Empty segments are skipped, so "a//b" reaches
    // the same node. A missing key makes node null and stops the walk.
    while (node && start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            key.assign(path.substr(start, end - start));
            if (node->is_object()) {
                auto found = node->find(key);
                node = found == node->end() ? nullptr : &*found;
            } else {
                node = nullptr;
            }
        }
        start = end + 1;
    }
    auto last = path.rfind('/');
    std::string childKey(last == std::string_view::npos ? path : path.substr(last + 1));
    // A path that leads nowhere still gives a snapshot, whose Exists() is false, so lookups can be
    // chained without checks.
    return DataSnapshot(std::move(childKey), _root, node);
}

}
