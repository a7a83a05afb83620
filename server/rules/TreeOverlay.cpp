/*
 * Answers what a location holds now and what it would hold after a write, without changing the
 * tree. After reads the value out of a write at or above the path if there is one; otherwise it
 * copies the present value and lays the writes beneath the path over it, in list order. The
 * constructor keeps references only, so the tree and the write list must outlive the overlay.
 */
#include "server/rules/TreeOverlay.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/embedded/MemoryTree.h"

#include <nlohmann/json.hpp>

namespace Server {
namespace {
using Platform::DatabasePath;
using Platform::Json;

// The ancestor must be the path itself or end at one of its separators: users/7 and users/7/type
// give type, equal paths give an empty text.
std::string_view Relative(std::string_view ancestor, std::string_view path)
{
    if (ancestor.empty())
        return path;
    return path.size() == ancestor.size() ? std::string_view() : path.substr(ancestor.size() + 1);
}

Json ValueBelow(const Json& value, std::string_view relative)
{
    const Json* node = &value;
    for (auto key : DatabasePath::Segments(relative)) {
        if (!node->is_object())
            return nullptr;
        auto found = node->find(std::string(key));
        if (found == node->end())
            return nullptr;
        node = &*found;
    }
    return *node;
}

// Puts `value` at `relative` inside `base`, removing what a null leaves empty.
void PlaceBelow(Json& base, std::string_view relative, const Json& value)
{
    // The segments are never empty here: After has already answered for a write at the path
    // itself.
    auto segments = DatabasePath::Segments(relative);
    std::vector<Json*> trail;
    Json* node = &base;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        if (!node->is_object()) {
            if (value.is_null())
                return;
            *node = Json::object();
        }
        auto key = std::string(segments[i]);
        // Must come before the indexing below, which would create the missing key.
        if (value.is_null() && node->find(key) == node->end())
            return;
        trail.push_back(node);
        node = &(*node)[key];
    }
    if (!node->is_object()) {
        if (value.is_null())
            return;
        *node = Json::object();
    }
    if (value.is_null())
        node->erase(std::string(segments.back()));
    else
        (*node)[std::string(segments.back())] = value;
    // Interior nodes left empty disappear, as they do in the tree.
    for (std::size_t i = trail.size(); i-- > 0 && node->is_object() && node->empty();) {
        // Deleting a/b/c when c is the only child: the trail is base, a; the empty b is erased
        // from a, then a from base if that emptied it too.
        trail[i]->erase(std::string(segments[i]));
        node = trail[i];
    }
    if (base.is_object() && base.empty())
        base = nullptr;
}
}

TreeOverlay::TreeOverlay(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::WriteList& writes)
    : _tree(tree)
    , _writes(writes)
{
}

Json TreeOverlay::Before(std::string_view path) const
{
    const auto* node = _tree.Find(path);
    return node ? Platform::MemoryTree::ToJson(*node) : Json(nullptr);
}

bool TreeOverlay::ExistedBefore(std::string_view path) const { return _tree.Find(path) != nullptr; }

Json TreeOverlay::After(std::string_view path) const
{
    for (const auto& [written, value] : _writes)
        if (DatabasePath::Contains(written, path))
            return ValueBelow(value, Relative(written, path));
    Json result = Before(path);
    for (const auto& [written, value] : _writes)
        if (DatabasePath::Contains(path, written))
            PlaceBelow(result, Relative(path, written), value);
    return result;
}

}
