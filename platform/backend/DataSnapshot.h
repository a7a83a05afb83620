#pragma once
// An immutable view of one node of the realtime tree, as the database client hands
// it out: the node's key, whether it exists, its value and its children.
//
// A snapshot points into a tree that was parsed once and is shared by every
// snapshot cut from it, so reading children or records from it never parses text
// again. Children come in the order of the underlying object; the producer (the
// database client) builds that object in the query's order, or by key when there
// is no query.
#include "platform/json/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class DataSnapshot {
public:
    // A snapshot of a node that does not exist.
    DataSnapshot() = default;
    DataSnapshot(std::string key, std::shared_ptr<const Json> root);
    DataSnapshot(std::string key, std::shared_ptr<const Json> root, const Json* node);

    const std::string& Key() const { return _key; }
    bool Exists() const;
    // The node's value, or nullptr when the node does not exist.
    const Json* Value() const { return Exists() ? _node : nullptr; }
    // The node's JSON text; empty when the node does not exist.
    std::string GetRawJsonValue() const;

    std::int64_t ChildrenCount() const;
    bool HasChildren() const { return ChildrenCount() > 0; }
    std::vector<DataSnapshot> Children() const;
    // A child by a key or a slash-separated relative path; a snapshot that does not
    // exist when there is no such node.
    DataSnapshot Child(std::string_view path) const;
    bool HasChild(std::string_view path) const { return Child(path).Exists(); }

private:
    std::string _key;
    std::shared_ptr<const Json> _root;
    const Json* _node { nullptr };
};

}
