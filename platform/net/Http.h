#pragma once
// The HTTP facility of the platform: requests and streams over libcurl.
//
// HttpClient runs requests on a small worker pool of its own and hands back a Task;
// HttpTransfer runs one request on the calling thread (for code that already has its
// own threads, such as the tile fetcher); Url builds and splits addresses; UrlOpener
// hands a web address to the system's browser. Nothing here touches the scene: the
// callers post results to the main thread themselves.
//
// libcurl must be initialised once before any other thread starts, so main calls
// Http::GlobalInit() first thing. Every entry point also calls it lazily, which is
// safe with the thread-safe libcurl builds this project uses.
#include <string>
#include <string_view>

namespace Platform {

class Http {
public:
    static constexpr std::string_view applicationName { "Quorvane" };
    static constexpr std::string_view applicationVersion { "0.1.0" };

    static void GlobalInit();

    // The User-Agent every request sends: the application's name and version, as
    // public tile and geocoding services require of their clients.
    static const std::string& UserAgent();
};

}
