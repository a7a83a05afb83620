/*
 * Initialises libcurl once per process, however many threads ask, and builds the User-Agent text
 * on first use. A failed initialisation is logged and not tried again.
 */
#include "platform/net/Http.h"

#include "platform/core/Log.h"

#include <curl/curl.h>

#include <mutex>

namespace Platform {

void Http::GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT); result != CURLE_OK)
            Log::Error(std::string("Cannot initialise libcurl: ") + curl_easy_strerror(result));
    });
}

const std::string& Http::UserAgent()
{
    static const std::string userAgent = std::string(applicationName) + "/" + std::string(applicationVersion) + " (+console)";
    return userAgent;
}

}
