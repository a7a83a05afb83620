/*
 * Decides how one write affects one query window. Judge first finds the only child the write
 * touched, then asks whether that child is inside the window now, by rank when there is a limit
 * and by bounds otherwise, and compares this with the members kept from before. The tree must
 * already contain the write, while `members` must still describe the time before it.
 */
#include "server/WindowTracker.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/embedded/MemoryTree.h"

namespace Server {
namespace {
using Platform::DatabasePath;

const Platform::TreeNode* ChildOf(const Platform::TreeNode* node, std::string_view key)
{
    if (!node)
        return nullptr;
    auto found = node->children.find(key);
    return found == node->children.end() ? nullptr : found->second.get();
}

// The one child of `location` below which every write of `write` lies; empty when
// a write is at or above the location or the writes reach several children.
std::string OnlyChildWritten(std::string_view location, const Platform::EmbeddedStore::AppliedWrite& write, bool& touched)
{
    std::string child;
    bool several = false;
    touched = false;
    for (const auto& [written, value] : write.writes) {
        if (!DatabasePath::Overlap(location, written))
            continue;
        touched = true;
        if (DatabasePath::Contains(written, location))
            return {};
        // For location "games" and a write at "games/g1/score" the child is g1. The root location
        // is empty and has no slash to skip.
        auto rest = std::string_view(written).substr(location.empty() ? 0 : location.size() + 1);
        auto key = std::string(rest.substr(0, rest.find('/')));
        several = several || (!child.empty() && child != key);
        child = std::move(key);
    }
    return several ? std::string() : child;
}
}

WindowTracker::Effect WindowTracker::Judge(const ListenQuery& query, const std::string& location, const ListenQuery::Members& members,
    const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write, Rankings& rankings, std::string& child)
{
    bool touched = false;
    child = OnlyChildWritten(location, write, touched);
    // An empty child alone is ambiguous; `touched` tells a write elsewhere from one that reached
    // several children or the location itself.
    if (!touched)
        return Effect::None;
    if (child.empty())
        return Effect::Reshaped;
    const auto* node = tree.Find(location);
    const auto* childNode = ChildOf(node, child);
    // A child the write deleted has no node and counts as outside: None if it was outside before,
    // Reshaped if it was a member.
    bool inside = false;
    const ListenQuery::Ranking* ranking = nullptr;
    if (childNode && query.HasLimit()) {
        // A ranking holds only for this state of the tree, so `rankings` must not be carried over
        // to another write.
        auto key = location + '\n' + query.OrderIdentity();
        auto found = rankings.find(key);
        if (found == rankings.end())
            found = rankings.emplace(std::move(key), query.Rank(*node)).first;
        ranking = &found->second;
        inside = query.InWindow(*ranking, child);
    } else if (childNode) {
        inside = query.InBounds(child, *childNode);
    }
    auto kept = members.find(child);
    bool wasInside = kept != members.end();
    if (!inside && !wasInside)
        return Effect::None;
    // With a limit, a child that moved is told again whole so the client's cut stays exact.
    bool sameOrder = !ranking || [&] {
        // A child ordered by a score that goes from 5 to 9 is Reshaped even if it stays inside; a
        // change to another of its fields is InsideChild.
        const auto& ranked = ranking->children[ranking->positions.at(child)];
        return ranked.ordered ? kept->second == ranked.order : kept->second.is_null();
    }();
    return inside && wasInside && sameOrder ? Effect::InsideChild : Effect::Reshaped;
}

}
