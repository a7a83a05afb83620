#pragma once
// Where the application keeps and finds files.
//
// User folders follow the XDG base-directory rules (XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_STATE_HOME, defaulting to ~/.config, ~/.local/share, ~/.cache
// and ~/.local/state), each with
// the application's own sub-folder "quorvane". Tests point them at temporary
// folders through those variables.
#include <filesystem>
#include <string>

namespace Platform {

class Paths {
public:
    static std::filesystem::path ConfigFolder();
    static std::filesystem::path DataFolder();
    static std::filesystem::path CacheFolder();
    // What is worth keeping between runs but not backing up: the last runs' logs.
    static std::filesystem::path StateFolder();

    // The shipped resources/ folder: beside the installed executable
    // (<prefix>/share/quorvane/resources) or the source tree the build came from.
    // QUORVANE_RESOURCES overrides both (used by tests of an installed tree).
    static std::filesystem::path Resources();
    static std::filesystem::path Resource(const std::string& relative) { return Resources() / relative; }

    // Creates the folder and its parents; false (and a logged error) on failure.
    static bool EnsureFolder(const std::filesystem::path& folder);
};

}
