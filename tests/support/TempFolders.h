#pragma once
// Points the user's configuration, data and cache folders (XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME) at a fresh temporary folder for as long as it
// lives, and puts the previous values back afterwards. The folder is removed at
// the end unless QUORVANE_KEEP_TEST_FOLDERS is set.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Testing {

class TempFolders {
public:
    TempFolders();
    ~TempFolders();
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    const std::filesystem::path& Root() const { return _root; }
    std::filesystem::path Config() const { return _root / "config"; }
    std::filesystem::path Data() const { return _root / "data"; }
    std::filesystem::path Cache() const { return _root / "cache"; }

private:
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };

    std::filesystem::path _root;
    std::vector<Saved> _saved;
};

}
