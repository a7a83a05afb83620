#pragma once
// Who may read and write what in the served tree.
//
// An account whose profile `users/{uid}/type` is 1 may do everything. Any other
// signed-in account may read matches, users, zones and the map centre, its own
// joined matches and notifications, and its own team's chat channel; it may write
// its own profile (created with type 0 or none, the type never changed), join an
// existing match (its member node with team 1 or 2 and role 0 or none, together
// with its joinedMatches entry) and leave it (removing both) unless the match is
// running (statusCode 1: its members stay, or they could switch teams), then change
// only the position, lastUpdate and status of its member node, and post new messages
// signed with its own id in its own team's channel. The values a player writes have
// types and sizes (positions within ±90/±180, times and counts whole numbers, names
// of at most 100 characters, messages of 2,000, nodes of a few KB, one write at most
// 64 KB of JSON text).
//
// A write is judged on the tree as the whole write leaves it and is allowed only
// when every location it changes is. Runs on the store's thread, with the tree as it
// is before the write.
#include "platform/backend/embedded/EmbeddedStore.h"

#include <string_view>

namespace Platform {
class MemoryTree;
}

namespace Server {

class AccessRules {
public:
    static bool IsAdministrator(const Platform::MemoryTree& tree, std::string_view userId);
    static bool MayRead(const Platform::MemoryTree& tree, std::string_view userId, std::string_view path);
    static bool MayWrite(const Platform::MemoryTree& tree, std::string_view userId, const Platform::EmbeddedStore::WriteList& writes);
    // Whether the write may change what some account may read (a profile's type, a
    // member's team), so open streams must be judged again.
    static bool MayChangeReadRights(const Platform::EmbeddedStore::WriteList& writes);
};

}
