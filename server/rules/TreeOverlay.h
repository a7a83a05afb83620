#pragma once
// The tree as a write would leave it, read before the write is applied: a value
// is taken from the tree and overlaid with the write's locations. Meant for small
// locations (a profile, a member node); each read copies the value.
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/json/Json.h"

#include <string_view>

namespace Platform {
class MemoryTree;
}

namespace Server {

class TreeOverlay {
public:
    TreeOverlay(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::WriteList& writes);

    // Null when the location is absent.
    Platform::Json Before(std::string_view path) const;
    Platform::Json After(std::string_view path) const;
    bool ExistedBefore(std::string_view path) const;

private:
    const Platform::MemoryTree& _tree;
    const Platform::EmbeddedStore::WriteList& _writes;
};

}
