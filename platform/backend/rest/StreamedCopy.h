#pragma once
// The client's copy of one streamed location (or of a query's window), kept exact
// by the stream's `put` and `patch` events in a LiveWindow, from which the listeners
// build their snapshots.
//
// Event data comes from the network: every value is normalised and checked with
// the tree's rules (keys, depth below the streamed location, text size) before it
// changes the copy, and an event that breaks them changes nothing.
#include "platform/backend/LiveWindow.h"
#include "platform/backend/QueryParams.h"
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class StreamedCopy {
public:
    // `location` is the streamed path (normalised), which bounds how deep events may
    // reach.
    StreamedCopy(std::string_view location, const QueryParams& params);

    // What a `put` replaces: its path, or everything (a connection's first put is
    // the whole truth, whatever came before).
    enum class PutScope { Path,
        Everything };

    // Applies the data of a `put` or `patch` event ({"path": "/rel", "data": …}).
    // Returns why the event was refused (then nothing changed); empty when it was
    // applied. The paths it changed (relative to the location, "" for all) are added
    // to `changed`.
    std::string ApplyPut(Json event, std::vector<std::string>& changed, PutScope scope = PutScope::Path);
    std::string ApplyPatch(Json event, std::vector<std::string>& changed);

    // The location's value (null when empty).
    Json Value() const { return _window->Value(); }
    // What the listeners build their snapshots from.
    const std::shared_ptr<LiveWindow>& Window() const { return _window; }

private:
    std::string ReadEvent(Json& event, std::string& path, Json& data) const;
    void Replace(std::string path, Json value, std::vector<std::string>& changed);

    int _baseDepth { 0 };
    std::shared_ptr<LiveWindow> _window;
};

}
