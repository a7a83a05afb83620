/*
 * Works out the folders the application uses from the environment, afresh on each call, so a
 * changed variable shows at the next lookup. The four user folders share one rule in XdgFolder,
 * while the resources go from an override to the installed tree to the source tree. The lookups
 * create nothing; a caller that wants to write passes the folder to EnsureFolder first.
 */
#include "platform/core/Paths.h"

#include "platform/core/Log.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace Platform {
namespace {
constexpr const char* applicationFolder = "quorvane";

std::filesystem::path Home()
{
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

std::filesystem::path XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    // An unset, empty or relative value falls through to the home folder: with HOME=/home/u,
    // ".cache" gives /home/u/.cache/quorvane, while a value of /var/c gives /var/c/quorvane.
    const char* value = std::getenv(variable);
    // The XDG rules ignore relative values.
    if (value && *value == '/')
        return std::filesystem::path(value) / applicationFolder;
    return Home() / fallbackUnderHome / applicationFolder;
}

std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}
}

std::filesystem::path Paths::ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path Paths::DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path Paths::CacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path Paths::StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path Paths::Resources()
{
    if (const char* overridden = std::getenv("QUORVANE_RESOURCES"); overridden && *overridden)
        return overridden;
    std::error_code error;
    // An executable in /opt/q/bin leads to /opt/q/share/quorvane/resources.
    auto installed = ExecutableFolder().parent_path() / "share" / "quorvane" / "resources";
    if (std::filesystem::is_directory(installed, error))
        return installed;
    return QUORVANE_SOURCE_RESOURCES;
}

bool Paths::EnsureFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    std::filesystem::create_directories(folder, error);
    if (error) {
        Log::Error("Cannot create the folder " + folder.string() + ": " + error.message());
        return false;
    }
    return true;
}

}
