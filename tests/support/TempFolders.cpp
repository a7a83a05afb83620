/*
 * The constructor records each XDG variable's state before overriding it, and the destructor
 * replays that record, so objects that overlap must be destroyed in reverse order of construction.
 * The environment belongs to the whole process, so code that looks up these folders must run while
 * the object lives.
 */
#include "support/TempFolders.h"

#include <cstdlib>
#include <random>
#include <system_error>

namespace Platform::Testing {

TempFolders::TempFolders()
{
    std::random_device random;
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    if (error)
        base = std::filesystem::current_path();
    // A random name keeps parallel test processes apart.
    do {
        _root = base / ("quorvane-test-" + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directories(_root, error) && !error);
    const std::pair<const char*, std::filesystem::path> variables[] = {
        { "XDG_CONFIG_HOME", Config() },
        { "XDG_DATA_HOME", Data() },
        { "XDG_CACHE_HOME", Cache() },
    };
    for (auto& [name, folder] : variables) {
        const char* previous = std::getenv(name);
        // An unset variable is kept as nullopt, not as an empty string, so that the destructor
        // unsets it again.
        _saved.push_back({ name, previous ? std::optional<std::string>(previous) : std::nullopt });
        std::filesystem::create_directories(folder, error);
        setenv(name, folder.c_str(), 1);
    }
}

TempFolders::~TempFolders()
{
    for (auto& saved : _saved) {
        if (saved.value)
            setenv(saved.name.c_str(), saved.value->c_str(), 1);
        else
            unsetenv(saved.name.c_str());
    }
    if (!std::getenv("QUORVANE_KEEP_TEST_FOLDERS")) {
        std::error_code error;
        std::filesystem::remove_all(_root, error);
    }
}

}
