#pragma once
// What a committed write does to the window of a query (bounds or a limit) that is
// kept between writes only as its members: the keys inside it and the values they
// are ordered by. A write inside one child of the location costs a look at that
// child's rank: when the child neither entered nor left the window (and, with a
// limit, kept its place in the order), the others cannot have either, so the
// listeners need only the write itself; otherwise the window is cut again. The
// realtime listens and the event streams judge their windows alike.
#include "platform/backend/embedded/EmbeddedStore.h"
#include "server/realtime/ListenQuery.h"

#include <map>
#include <string>

namespace Server {

class WindowTracker {
public:
    enum class Effect {
        // The write changed nothing inside the window.
        None,
        // It changed the inside of `child`, which stays in the window.
        InsideChild,
        // The window's children may have changed: cut it again.
        Reshaped,
    };
    // The rankings made for one write, shared by the locations that order alike.
    using Rankings = std::map<std::string, ListenQuery::Ranking>;

    static Effect Judge(const ListenQuery& query, const std::string& location, const ListenQuery::Members& members, const Platform::MemoryTree& tree,
        const Platform::EmbeddedStore::AppliedWrite& write, Rankings& rankings, std::string& child);
};

}
