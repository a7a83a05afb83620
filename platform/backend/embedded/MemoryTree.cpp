/*
 * Keeps a JSON value as a tree of nodes, answers reads and ordered queries from it, and applies
 * writes to it in place. A write turns its value into a subtree, hangs it at its path and then
 * prunes upwards, so that a stored node other than the root has either a scalar or children. Reads
 * walk the same paths and copy what they find into new JSON, which stays valid when the tree
 * changes later. Loading places leaves one at a time and skips the pruning. Nothing here takes a
 * lock, so callers must keep writes apart from reads and from each other.
 */
#include "platform/backend/embedded/MemoryTree.h"

#include "platform/backend/DatabasePath.h"

#include <algorithm>

namespace Platform {
namespace {
// Differs from IsLeaf, which only looks at the children and so is also true for a node that holds
// nothing.
bool IsEmpty(const TreeNode& node) { return node.children.empty() && node.leaf.is_null(); }

// One child during a value-ordered query. The key and node are borrowed from the tree, and only
// the sort value is owned.
struct Entry {
    const std::string* key;
    const TreeNode* node;
    Json order;
};
}

MemoryTree::MemoryTree()
    : _root(std::make_unique<TreeNode>()) { }

void MemoryTree::Clear() { _root = std::make_unique<TreeNode>(); }

// The pointer is borrowed from the tree and dangles once a write replaces or removes that node.
const TreeNode* MemoryTree::Find(std::string_view path) const
{
    const TreeNode* node = _root.get();
    for (auto key : DatabasePath::Segments(path)) {
        auto found = node->children.find(key);
        // A path that continues below a scalar ends here too, since a leaf has no children.
        if (found == node->children.end())
            return nullptr;
        node = found->second.get();
    }
    // The root exists even when the tree is empty, so an empty root has to be reported as absent.
    return IsEmpty(*node) ? nullptr : node;
}

// Returns null for a value that holds nothing, and the recursion drops such parts at each depth:
// {"a":{"b":null},"c":1} becomes a node with the single child c.
std::unique_ptr<TreeNode> MemoryTree::FromJson(const Json& value)
{
    if (value.is_null())
        return nullptr;
    auto node = std::make_unique<TreeNode>();
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (auto child = FromJson(it.value()))
                node->children.emplace(it.key(), std::move(child));
        if (node->children.empty())
            return nullptr;
    } else {
        node->leaf = value;
    }
    return node;
}

void MemoryTree::Replace(std::string_view path, const Json& value)
{
    auto segments = DatabasePath::Segments(path);
    if (segments.empty()) {
        auto replacement = FromJson(value);
        // The root pointer must never be null, because the other methods dereference it unchecked.
        _root = replacement ? std::move(replacement) : std::make_unique<TreeNode>();
        return;
    }
    // Remembers each parent and the key taken from it, since nodes have no link upwards for the
    // pruning at the end.
    std::vector<std::pair<TreeNode*, std::string_view>> trail;
    TreeNode* node = _root.get();
    bool removing = value.is_null();
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        // Nothing exists below a scalar, so a removal there must leave the scalar alone, while a
        // write has to clear it before the node can take children.
        if (!node->leaf.is_null()) {
            if (removing)
                return;
            // A scalar with a write below it turns into an object.
            node->leaf = nullptr;
        }
        auto found = node->children.find(segments[i]);
        if (found == node->children.end()) {
            // A removal stops at the first missing step, before it could create nodes on the way
            // to nothing.
            if (removing)
                return;
            found = node->children.emplace(std::string(segments[i]), std::make_unique<TreeNode>()).first;
        }
        trail.emplace_back(node, segments[i]);
        node = found->second.get();
    }
    auto last = segments.back();
    if (!node->leaf.is_null()) {
        if (removing)
            return;
        node->leaf = nullptr;
    }
    if (removing) {
        auto found = node->children.find(last);
        if (found != node->children.end())
            node->children.erase(found);
    } else {
        auto replacement = FromJson(value);
        auto found = node->children.find(last);
        // An object holding only nulls is not null itself but still converts to nothing, so it
        // acts as a removal here. The nodes just created above it go in the pruning below.
        if (!replacement) {
            if (found != node->children.end())
                node->children.erase(found);
        } else if (found != node->children.end()) {
            found->second = std::move(replacement);
        } else {
            node->children.emplace(std::string(last), std::move(replacement));
        }
    }
    // Nodes left without children disappear, all the way up.
    TreeNode* current = node;
    // Removing a/b/c when it is the only leaf starts at b, erases b from a, then a from the root.
    // It stops at the first node that still holds something, or at the root, which has no entry in
    // the trail.
    while (!trail.empty() && IsEmpty(*current)) {
        auto [parent, key] = trail.back();
        trail.pop_back();
        parent->children.erase(parent->children.find(key));
        current = parent;
    }
}

// Gives at most one path, as nothing can lie below a leaf; the root's path is the empty string.
// The node at `path` itself is not checked. Ask before calling Replace, which clears that leaf
// when it writes below it.
std::vector<std::string> MemoryTree::LeafAncestors(std::string_view path) const
{
    std::vector<std::string> leaves;
    const TreeNode* node = _root.get();
    std::string walked;
    for (auto key : DatabasePath::Segments(path)) {
        if (!node->leaf.is_null()) {
            leaves.push_back(walked);
            break;
        }
        auto found = node->children.find(key);
        if (found == node->children.end())
            break;
        walked = DatabasePath::Join(walked, key);
        node = found->second.get();
    }
    return leaves;
}

// The latest call wins: scalars on the way down are cleared, and children already at `path` are
// dropped. The value must not be null, because no pruning follows to remove the empty node.
void MemoryTree::PlaceLeaf(std::string_view path, Json value)
{
    TreeNode* node = _root.get();
    for (auto key : DatabasePath::Segments(path)) {
        node->leaf = nullptr;
        auto found = node->children.find(key);
        if (found == node->children.end())
            found = node->children.emplace(std::string(key), std::make_unique<TreeNode>()).first;
        node = found->second.get();
    }
    node->children.clear();
    node->leaf = std::move(value);
}

// Only computes the sum; storing it is up to the caller.
Json MemoryTree::Incremented(std::string_view path, const Json& by) const
{
    const auto* node = Find(path);
    if (!node || !node->IsLeaf() || !node->leaf.is_number())
        return by;
    const Json& stored = node->leaf;
    if (stored.is_number_integer() && by.is_number_integer()) {
        auto a = stored.get<std::int64_t>(), b = by.get<std::int64_t>();
        std::int64_t sum = 0;
        // Integers up to 2^53 either way are exact in a double. A stored 5 plus 3 gives the
        // integer 8, while a sum that overflows or passes the limit is added as doubles below.
        if (!__builtin_add_overflow(a, b, &sum) && sum <= (std::int64_t { 1 } << 53) && sum >= -(std::int64_t { 1 } << 53))
            return sum;
    }
    return stored.get<double>() + by.get<double>();
}

Json MemoryTree::ToJson(const TreeNode& node)
{
    if (node.children.empty())
        return node.leaf;
    Json object = Json::object();
    for (const auto& [key, child] : node.children)
        QueryOrdering::AppendChild(object, key, ToJson(*child));
    return object;
}

// `path` is the prefix for the reported paths. Nulls and empty objects produce no visit.
void MemoryTree::ForEachLeaf(const Json& value, const std::string& path, const std::function<void(const std::string&, const Json&)>& visit)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            ForEachLeaf(it.value(), DatabasePath::Join(path, it.key()), visit);
    } else if (!value.is_null()) {
        visit(path, value);
    }
}

std::shared_ptr<const Json> MemoryTree::Window(std::string_view path, const QueryParams& params) const
{
    const TreeNode* node = Find(path);
    if (!node)
        return nullptr;
    if (params.order == QueryOrder::None)
        return std::make_shared<const Json>(ToJson(*node));
    // A scalar has no children to order, so an ordered query on it is empty, though an unordered
    // one returns the scalar.
    if (node->children.empty())
        return nullptr;

    // equalTo sets both ends of the range, and an explicit startAt or endAt then overrides its own
    // end. Both bounds are inclusive.
    std::optional<Json> startAt, endAt;
    if (params.equalTo)
        startAt = endAt = QueryOrdering::BoundValue(*params.equalTo);
    if (params.startAt)
        startAt = QueryOrdering::BoundValue(*params.startAt);
    if (params.endAt)
        endAt = QueryOrdering::BoundValue(*params.endAt);

    std::vector<std::pair<const std::string*, const TreeNode*>> window;
    if (params.order == QueryOrder::ByKey) {
        // Children are already in key order: the bounds are a range of the map.
        auto begin = startAt ? node->children.lower_bound(startAt->get_ref<const std::string&>()) : node->children.begin();
        auto end = endAt ? node->children.upper_bound(endAt->get_ref<const std::string&>()) : node->children.end();
        // With keys a, d, p, a start of m and an end of c, begin is p and end is d. Walking
        // forward from p would never meet d, so a reversed range is collapsed to an empty one.
        if (startAt && endAt && QueryOrdering::KeyLess(endAt->get_ref<const std::string&>(), startAt->get_ref<const std::string&>()))
            end = begin;
        if (params.limitToLast) {
            // Walk back from the end so a long channel costs only the window.
            std::size_t wanted = static_cast<std::size_t>(*params.limitToLast);
            auto it = end;
            while (it != begin && window.size() < wanted) {
                --it;
                window.emplace_back(&it->first, it->second.get());
            }
            std::reverse(window.begin(), window.end());
        } else {
            std::size_t wanted = params.limitToFirst ? static_cast<std::size_t>(*params.limitToFirst) : SIZE_MAX;
            for (auto it = begin; it != end && window.size() < wanted; ++it)
                window.emplace_back(&it->first, it->second.get());
        }
    } else {
        std::string childPath;
        DatabasePath::Normalize(params.orderChild, childPath);
        auto childKeys = DatabasePath::Segments(childPath);
        std::vector<Entry> entries;
        entries.reserve(node->children.size());
        for (const auto& [key, child] : node->children) {
            const TreeNode* ordered = child.get();
            if (params.order == QueryOrder::ByChild) {
                for (auto childKey : childKeys) {
                    auto found = ordered->children.find(childKey);
                    ordered = found == ordered->children.end() ? nullptr : found->second.get();
                    if (!ordered)
                        break;
                }
            }
            // A missing child sorts as null. An object sorts as an empty one, which keeps its
            // contents out of the comparison and saves converting the subtree.
            Json order = !ordered ? Json(nullptr) : ordered->children.empty() ? ordered->leaf
                                                                              : Json::object();
            entries.push_back({ &key, child.get(), std::move(order) });
        }
        // Children are in key order already, so a stable sort keeps ties by key.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return QueryOrdering::CompareValues(&a.order, &b.order) < 0; });
        // Points into `entries`, which must not grow or be sorted again from here on.
        std::vector<const Entry*> inside;
        inside.reserve(entries.size());
        for (const auto& entry : entries) {
            if (startAt && QueryOrdering::CompareValues(&entry.order, &*startAt) < 0)
                continue;
            if (endAt && QueryOrdering::CompareValues(&entry.order, &*endAt) > 0)
                continue;
            inside.push_back(&entry);
        }
        std::size_t first = 0, last = inside.size();
        if (params.limitToFirst)
            last = std::min(last, static_cast<std::size_t>(*params.limitToFirst));
        // With 10 children inside the bounds and a limitToLast of 3, first becomes 7 and the last
        // three are kept, still in ascending order.
        if (params.limitToLast && inside.size() > static_cast<std::size_t>(*params.limitToLast))
            first = inside.size() - static_cast<std::size_t>(*params.limitToLast);
        for (std::size_t i = first; i < last; ++i)
            window.emplace_back(inside[i]->key, inside[i]->node);
    }
    // An empty window gives the same null as a missing location, not an empty object.
    if (window.empty())
        return nullptr;
    auto result = std::make_shared<Json>(Json::object());
    for (const auto& [key, child] : window)
        QueryOrdering::AppendChild(*result, *key, ToJson(*child));
    return result;
}

}
