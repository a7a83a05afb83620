/*
 * Holds the listeners of each path and query and turns writes into the frames they are sent. Add
 * pushes the current data and then files the listener; OnWrite works out one change per location
 * and returns a closure that does the pushing, so computing and sending are separate steps. The
 * window members kept per location and the cached first window both rely on OnWrite hearing each
 * write, or they fall behind the tree. Nothing here locks, so calls have to come from one thread.
 */
#include "server/realtime/ListenHub.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "server/realtime/RealtimeFrames.h"
#include "server/realtime/RealtimeSession.h"
#include "server/rules/AccessRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Server {
namespace {
using Platform::DatabasePath;
using Platform::Json;

// The extra one skips the slash: "rooms" and "rooms/a/b" give "a/b". An empty ancestor is the root
// and leaves the path whole. The path must lie strictly below the ancestor, since for an equal one
// substr would start past its end.
std::string RelativeKey(std::string_view ancestor, std::string_view path)
{
    return std::string(ancestor.empty() ? path : path.substr(ancestor.size() + 1));
}

std::string ValueTextAt(const Platform::MemoryTree& tree, std::string_view path)
{
    const auto* node = tree.Find(path);
    return node ? RealtimeFrames::Text(Platform::MemoryTree::ToJson(*node)) : "null";
}

std::string WindowText(const std::shared_ptr<const Json>& window) { return window ? RealtimeFrames::Text(*window) : "null"; }
}

// A listener is matched by session and tag, so one session can hold several listens here under
// different tags. The old one is dropped before the new one is filed, which keeps a repeated
// listen from hearing each change twice.
bool ListenHub::Add(const Platform::MemoryTree& tree, const std::string& path, const ListenQuery& query, Listener listener)
{
    auto& location = _locations.try_emplace(KeyOf(path, query), Location { path, query, {}, {} }).first->second;
    bool replaced = std::erase_if(location.listeners, [&](const Listener& other) { return other.session == listener.session && other.tag == listener.tag; }) > 0;
    // This also fills the location's members from the current tree. The text is a reference into
    // _lastSent, valid until the next call of FirstWindowText.
    const auto& text = FirstWindowText(tree, path, query, location.members);
    listener.session->Push(std::make_shared<const std::string>(RealtimeFrames::Push('d', path, text, listener.tag)));
    location.listeners.push_back(std::move(listener));
    return !replaced;
}

// Reuses the last text when no write was heard since and the path, kind and child keys agree. With
// three children, a limit of 10 and a limit of 50 select the same keys, so the second listen skips
// the encoding. Keys are enough to compare because the tree has not changed in between.
const std::string& ListenHub::FirstWindowText(const Platform::MemoryTree& tree, const std::string& path, const ListenQuery& query, ListenQuery::Members& members)
{
    // Done on a cache hit too, because the location needs its own members whatever text is sent.
    query.MembersAt(tree, path, members);
    std::vector<std::string> keys;
    keys.reserve(members.size());
    for (const auto& [key, order] : members)
        keys.push_back(key);
    // A query that loads all data has no members, just like a window without children; this flag
    // keeps the two from sharing a text.
    bool whole = query.LoadsAllData();
    if (_lastSent && _lastSent->writesHeard == _writesHeard && _lastSent->path == path && _lastSent->whole == whole && _lastSent->keys == keys)
        return _lastSent->text;
    _lastSent = SentWindow { _writesHeard, path, whole, std::move(keys), WindowText(query.Window(tree, path)) };
    return _lastSent->text;
}

bool ListenHub::Remove(const RealtimeSession* session, const std::string& path, const ListenQuery& query, std::optional<std::int64_t> tag)
{
    auto found = _locations.find(KeyOf(path, query));
    if (found == _locations.end())
        return false;
    bool removed = std::erase_if(found->second.listeners, [&](const Listener& listener) { return listener.session.get() == session && listener.tag == tag; }) > 0;
    // An empty location is dropped so that OnWrite does not go on working out changes nobody
    // hears.
    if (found->second.listeners.empty())
        _locations.erase(found);
    return removed;
}

void ListenHub::RemoveAll(const RealtimeSession* session)
{
    for (auto it = _locations.begin(); it != _locations.end();) {
        std::erase_if(it->second.listeners, [&](const Listener& listener) { return listener.session.get() == session; });
        it = it->second.listeners.empty() ? _locations.erase(it) : std::next(it);
    }
}

// Returns the frames without pushing them, so that Recheck can send them at once while OnWrite
// puts them in its closure ahead of the data.
std::vector<ListenHub::Delivery> ListenHub::Revoke(const Platform::MemoryTree& tree, const RealtimeSession* session)
{
    std::vector<Delivery> revoked;
    for (auto it = _locations.begin(); it != _locations.end();) {
        auto& location = it->second;
        std::erase_if(location.listeners, [&](const Listener& listener) {
            if (session && listener.session.get() != session)
                return false;
            if (listener.session->MayRead(tree, location.path))
                return false;
            listener.session->ForgetListen();
            revoked.push_back({ listener.session, std::make_shared<const std::string>(RealtimeFrames::ListenRevoked(location.path, listener.tag ? &listener.query : nullptr)) });
            return true;
        });
        it = location.listeners.empty() ? _locations.erase(it) : std::next(it);
    }
    return revoked;
}

void ListenHub::Recheck(const Platform::MemoryTree& tree, const RealtimeSession* session)
{
    for (auto& delivery : Revoke(tree, session))
        delivery.session->Push(std::move(delivery.frame));
}

// Tells the change at the write's own path when that lies at or below `path`, and otherwise at
// `path`. For "rooms/a", a root update of "rooms/a/x" to 1 and "users/b" to 2 becomes a merge at
// "rooms/a" of {"x":1}.
ListenHub::Change ListenHub::IncrementalChange(const Platform::MemoryTree& tree, const std::string& path, const Platform::EmbeddedStore::AppliedWrite& write)
{
    if (DatabasePath::Contains(path, write.path)) {
        if (!write.isUpdate)
            return { 'd', write.path, RealtimeFrames::Text(write.writes.front().second) };
        Json data = Json::object();
        for (const auto& [written, value] : write.writes)
            Platform::QueryOrdering::AppendChild(data, RelativeKey(write.path, written), value);
        return { 'm', write.path, RealtimeFrames::Text(data) };
    }
    // The write is above the location or beside it.
    Json data = Json::object();
    for (const auto& [written, value] : write.writes) {
        // A value written at or above the location replaces all of it, so anything gathered for
        // the merge is dropped and the value is read from the tree, as null if nothing is left
        // there.
        if (DatabasePath::Contains(written, path))
            return { 'd', path, ValueTextAt(tree, path) };
        if (DatabasePath::Contains(path, written))
            Platform::QueryOrdering::AppendChild(data, RelativeKey(path, written), value);
    }
    if (data.empty())
        return {};
    return { 'm', path, RealtimeFrames::Text(data) };
}

// Used when the window keeps its children. An update made strictly below the child is told where
// it was made; one at the child or above it is told at the child, with the other children's values
// left out.
ListenHub::Change ListenHub::ChildChange(const Platform::MemoryTree& tree, const std::string& childPath, const Platform::EmbeddedStore::AppliedWrite& write)
{
    if (!write.isUpdate)
        return { 'd', write.path, RealtimeFrames::Text(write.writes.front().second) };
    if (DatabasePath::Contains(childPath, write.path) && write.path != childPath)
        return IncrementalChange(tree, write.path, write);
    // An update from above the child is told as a merge at the child, which lies
    // inside the listen, as tagged data must.
    return IncrementalChange(tree, childPath, write);
}

ListenHub::Change ListenHub::WindowChange(Location& location, const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write, Rankings& rankings)
{
    std::string child;
    switch (WindowTracker::Judge(location.query, location.path, location.members, tree, write, rankings, child)) {
    case WindowTracker::Effect::None:
        return {};
    case WindowTracker::Effect::InsideChild:
        return ChildChange(tree, DatabasePath::Join(location.path, child), write);
    case WindowTracker::Effect::Reshaped:
        break;
    }
    // Window refills the members as it cuts, so the next write is judged against what is sent
    // here.
    return { 'd', location.path, WindowText(location.query.Window(tree, location.path, &location.members)) };
}

void ListenHub::Deliver(Location& location, const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write, Rankings& rankings,
    std::vector<Delivery>& deliveries)
{
    Change change;
    if (location.query.LoadsAllData()) {
        bool touched = false;
        for (const auto& written : write.writes)
            touched = touched || DatabasePath::Overlap(location.path, written.first);
        if (touched)
            change = IncrementalChange(tree, location.path, write);
    } else {
        change = WindowChange(location, tree, write, rankings);
    }
    // An action of zero means this write gave the location's listeners nothing to hear.
    if (!change.action)
        return;
    // Encoded when the first untagged listener turns up and then shared; a tagged frame carries
    // its own tag and is encoded separately.
    std::shared_ptr<const std::string> untagged;
    for (const auto& listener : location.listeners) {
        if (listener.tag) {
            deliveries.push_back({ listener.session, std::make_shared<const std::string>(RealtimeFrames::Push(change.action, change.path, change.data, listener.tag)) });
            continue;
        }
        if (!untagged)
            untagged = std::make_shared<const std::string>(RealtimeFrames::Push(change.action, change.path, change.data));
        deliveries.push_back({ listener.session, untagged });
    }
}

std::function<void()> ListenHub::OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write)
{
    // Counted before the early return, because _lastSent outlives the locations: a write made
    // while nobody listens must still outdate it.
    ++_writesHeard;
    if (_locations.empty())
        return {};
    std::vector<Delivery> deliveries;
    // Revoking comes first, so a listener that this write bars from reading is gone before the
    // write's data is handed out.
    if (AccessRules::MayChangeReadRights(write.writes))
        deliveries = Revoke(tree, nullptr);
    Rankings rankings;
    for (auto& [key, location] : _locations)
        Deliver(location, tree, write, rankings, deliveries);
    if (deliveries.empty())
        return {};
    // Meant to run once, since it moves the frames out. The deliveries hold shared pointers, which
    // keep the sessions alive until then.
    return [deliveries = std::move(deliveries)]() mutable {
        for (auto& delivery : deliveries)
            delivery.session->Push(std::move(delivery.frame));
    };
}

}
