/*
 * Keeps the open event streams grouped by path and query, and turns each applied write into the
 * events those streams need. Open checks read access, sends the present value and registers the
 * stream; OnWrite drops streams that lost access, works out one event for each group and returns a
 * function that sends them. The map of groups is touched only in the store's Inspect callbacks and
 * during OnWrite. Query groups also remember the order values of their window's children, so that
 * a write can be judged without always cutting the window again.
 */
#include "server/http/StreamHub.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/json/JsonWriter.h"
#include "server/ServerLimits.h"
#include "server/identity/IdTokens.h"
#include "server/rules/AccessRules.h"

#include <nlohmann/json.hpp>

namespace Server {
namespace {
using Platform::DatabasePath;
using Platform::Json;

std::string Dump(const Json& value) { return Platform::JsonWriter::Write(value); }

// "/a/b" for `path` below `ancestor`, "/" for the location itself.
std::string RelativePath(std::string_view ancestor, std::string_view path)
{
    // Callers pass a path at or below the ancestor, so equal lengths mean the same place. From "a"
    // to "a/b" the answer is "/b", the extra 1 skipping the slash; an empty ancestor is the root
    // and has no slash to skip.
    if (path.size() == ancestor.size())
        return "/";
    return "/" + std::string(ancestor.empty() ? path : path.substr(ancestor.size() + 1));
}

Json ValueAt(const Platform::MemoryTree& tree, std::string_view path)
{
    const auto* node = tree.Find(path);
    return node ? Platform::MemoryTree::ToJson(*node) : Json(nullptr);
}

const auto permissionDenied = std::make_shared<const std::string>(ServerLimits::Event("cancel", "\"Permission denied\""));
}

StreamHub::StreamHub(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens)
    : _store(std::move(store))
    , _tokens(tokens)
{
}

std::string StreamHub::EncodeEvent(std::string_view name, std::string_view path, const Json& data)
{
    // The object is put together by hand, with path and data each written as JSON so that quotes
    // in them are escaped. A put of 5 at "/b" carries {"path":"/b","data":5}.
    std::string json = "{\"path\":" + Dump(Json(std::string(path))) + ",\"data\":" + Dump(data) + "}";
    return ServerLimits::Event(name, json);
}

void StreamHub::Open(std::string path, Platform::QueryParams params, std::string userId, std::shared_ptr<EventSink> sink)
{
    _store->Inspect([this, path = std::move(path), params = std::move(params), userId = std::move(userId), sink = std::move(sink)](
                        const Platform::MemoryTree* tree, const Platform::TaskError* openError) mutable {
        if (!tree) {
            sink->EndEvents(std::make_shared<const std::string>(ServerLimits::Event("cancel", Dump(Json(openError ? openError->message : "unavailable")))));
            return;
        }
        if (!AccessRules::MayRead(*tree, userId, path)) {
            sink->EndEvents(permissionDenied);
            return;
        }
        // Streams with the same path and query share one location, and so one window and one
        // encoded event. The key is built before params is moved from below.
        auto key = path + '\n' + params.Identity();
        auto& location = _locations[key];
        if (location.streams.empty()) {
            location.path = path;
            location.isQuery = !params.IsDefault();
            // FromParams has to read params before the move two statements on. A plain location
            // stays untracked.
            if (location.isQuery)
                location.tracked = ListenQuery::FromParams(params);
            location.params = std::move(params);
        }
        auto window = Cut(*tree, location);
        std::erase_if(location.streams, [](const Stream& stream) { return !stream.sink->IsOpen(); });
        // The whole value goes out before the stream joins the list, giving the client a base to
        // which later puts and patches apply. A missing value is sent as null.
        sink->SendEvent(std::make_shared<const std::string>(EncodeEvent("put", "/", window ? *window : Json(nullptr))));
        location.streams.push_back({ std::move(userId), std::move(sink) });
    });
}

void StreamHub::CancelAll(std::string reason, std::function<void()> done)
{
    // The tree is not looked at, so streams are ended and done is called even when there is none.
    _store->Inspect([this, reason = std::move(reason), done = std::move(done)](const Platform::MemoryTree*, const Platform::TaskError*) {
        auto event = std::make_shared<const std::string>(ServerLimits::Event("cancel", Dump(Json(reason))));
        for (auto& [key, location] : _locations)
            for (auto& stream : location.streams)
                stream.sink->EndEvents(event);
        _locations.clear();
        if (done)
            done();
    });
}

std::shared_ptr<const Json> StreamHub::Cut(const Platform::MemoryTree& tree, Location& location)
{
    auto window = tree.Window(location.path, location.params);
    // The members are rebuilt with every cut, so they match the window just returned. They stay
    // empty for a plain location, an untracked query or an empty result.
    location.members.clear();
    const auto* node = location.tracked && window ? tree.Find(location.path) : nullptr;
    if (node)
        for (auto it = window->begin(); it != window->end(); ++it)
            if (auto child = node->children.find(it.key()); child != node->children.end())
                location.members.emplace(it.key(), location.tracked->MemberOrder(*child->second));
    return window;
}

// Returns null when the write changes nothing these streams should see. The tree already holds the
// write, so values read from it are the new ones.
std::shared_ptr<const std::string> StreamHub::EventFor(const Platform::MemoryTree& tree, Location& location, const Platform::EmbeddedStore::AppliedWrite& write,
    WindowTracker::Rankings& rankings)
{
    bool isUpdate = write.isUpdate;
    const auto& base = write.path;
    const auto& writes = write.writes;
    const auto& path = location.path;
    bool touched = false;
    for (const auto& written : writes)
        touched = touched || DatabasePath::Overlap(path, written.first);
    if (!touched)
        return nullptr;
    if (location.isQuery) {
        std::string child;
        // A query that cannot be tracked counts as reshaped on each overlapping write, so its
        // whole window is sent again.
        auto effect = location.tracked ? WindowTracker::Judge(*location.tracked, path, location.members, tree, write, rankings, child) : WindowTracker::Effect::Reshaped;
        if (effect == WindowTracker::Effect::None)
            return nullptr;
        if (effect == WindowTracker::Effect::Reshaped) {
            // Children may have entered or left the window, so it is sent whole, and Cut refreshes
            // the members for judging the next write.
            auto window = Cut(tree, location);
            return std::make_shared<const std::string>(EncodeEvent("put", "/", window ? *window : Json(nullptr)));
        }
        // Inside one child that stays in the window: told as on a plain location.
    }
    // The write is at or below the location. With a location of "a", setting "a/b" to 5 gives a
    // put of 5 at "/b".
    if (DatabasePath::Contains(path, base)) {
        if (!isUpdate)
            return std::make_shared<const std::string>(EncodeEvent("put", RelativePath(path, base), writes.front().second));
        Json data = Json::object();
        // The keys are relative to the base of the update, without the leading slash: for a
        // location "a", an update at "a/b" writing "a/b/c" and "a/b/d" becomes a patch at "/b"
        // with keys "c" and "d".
        for (const auto& [written, value] : writes)
            Platform::QueryOrdering::AppendChild(data, RelativePath(base, written).substr(1), value);
        return std::make_shared<const std::string>(EncodeEvent("patch", RelativePath(path, base), data));
    }
    // The write is above the location: what it left there, as one put or one patch.
    Json data = Json::object();
    for (const auto& [written, value] : writes) {
        // The written value covers more than the location, or exactly it, so the location's own
        // part is read from the tree; one such write settles the event.
        if (DatabasePath::Contains(written, path))
            return std::make_shared<const std::string>(EncodeEvent("put", "/", ValueAt(tree, path)));
        // For a location "a", a root update of "a/x", "a/y" and "z" gives a patch with "x" and
        // "y"; "z" lies elsewhere and is left out.
        if (DatabasePath::Contains(path, written))
            Platform::QueryOrdering::AppendChild(data, RelativePath(path, written).substr(1), value);
    }
    return std::make_shared<const std::string>(EncodeEvent("patch", "/", data));
}

void StreamHub::DropRefusedStreams(const Platform::MemoryTree& tree, std::vector<Delivery>& deliveries)
{
    Delivery cancels { permissionDenied, {}, true };
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    for (auto& entry : _locations) {
        auto& location = entry.second;
        // Streams are removed while their sinks are collected, so the event of this same write is
        // not sent to a user who may no longer read the location.
        std::erase_if(location.streams, [&](const Stream& stream) {
            if (!_tokens.IsRevoked(stream.userId) && AccessRules::MayRead(tree, stream.userId, location.path))
                return false;
            cancels.sinks.push_back(stream.sink);
            return true;
        });
    }
    if (!cancels.sinks.empty())
        deliveries.push_back(std::move(cancels));
}

std::function<void()> StreamHub::OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write)
{
    std::vector<Delivery> deliveries;
    WindowTracker::Rankings rankings;
    // This has to come before the events are worked out, since it decides who still receives them.
    // Locations it leaves without streams are erased in the loop below.
    if (AccessRules::MayChangeReadRights(write.writes))
        DropRefusedStreams(tree, deliveries);
    for (auto it = _locations.begin(); it != _locations.end();) {
        auto& location = it->second;
        std::erase_if(location.streams, [](const Stream& stream) { return !stream.sink->IsOpen(); });
        if (location.streams.empty()) {
            // Erasing returns the next entry, so the loop goes on without the increment at its
            // end.
            it = _locations.erase(it);
            continue;
        }
        if (auto event = EventFor(tree, location, write, rankings)) {
            // One encoded event is shared by all streams of the location instead of being encoded
            // for each.
            Delivery delivery { std::move(event), {}, false };
            delivery.sinks.reserve(location.streams.size());
            for (const auto& stream : location.streams)
                delivery.sinks.push_back(stream.sink);
            deliveries.push_back(std::move(delivery));
        }
        ++it;
    }
    if (deliveries.empty())
        return {};
    // Nothing is sent until the caller runs this function. It owns the events and shares the
    // sinks, so it needs neither the tree nor the map. Cancels were queued first and so go out
    // first.
    return [deliveries = std::move(deliveries)] {
        for (const auto& delivery : deliveries)
            for (const auto& sink : delivery.sinks) {
                if (delivery.last)
                    sink->EndEvents(delivery.event);
                else
                    sink->SendEvent(delivery.event);
            }
    };
}

}
