#pragma once
// The embedded store's tree in memory. Interior nodes hold children in the SDKs' key
// order (see QueryOrdering), leaves hold one scalar. The tree never
// holds an empty interior node or a null leaf.
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/QueryParams.h"
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct TreeKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return QueryOrdering::KeyLess(a, b); }
};

struct TreeNode {
    // The scalar of a leaf; null for an interior node.
    Json leaf;
    std::map<std::string, std::unique_ptr<TreeNode>, TreeKeyLess> children;

    bool IsLeaf() const { return children.empty(); }
};

class MemoryTree {
public:
    MemoryTree();

    const TreeNode* Find(std::string_view path) const;
    // Replaces the node at `path` by `value` (already normalised; null removes it),
    // creating the nodes above and removing those left empty.
    void Replace(std::string_view path, const Json& value);
    // Called for each leaf a write at `path` replaced above it (a scalar that turns
    // into an object); used to keep the persisted rows in step.
    std::vector<std::string> LeafAncestors(std::string_view path) const;

    // Places one persisted leaf (loading).
    void PlaceLeaf(std::string_view path, Json value);
    void Clear();

    static Json ToJson(const TreeNode& node);
    // The number stored at `path` plus `by`, or `by` when no number is stored there;
    // integers stay integers while the sum is exact in a double.
    Json Incremented(std::string_view path, const Json& by) const;
    // The window of the location for the query (see QueryOrdering); nullptr when
    // empty.
    std::shared_ptr<const Json> Window(std::string_view path, const QueryParams& params) const;
    // Every leaf below a value, with its path relative to the value.
    static void ForEachLeaf(const Json& value, const std::string& path, const std::function<void(const std::string&, const Json&)>& visit);

private:
    static std::unique_ptr<TreeNode> FromJson(const Json& value);

    std::unique_ptr<TreeNode> _root;
};

}
