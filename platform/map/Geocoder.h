#pragma once
// Address search (forward geocoding) against a configurable endpoint that answers
// "search?q=<address>&format=json" with a JSON array of places, the first being the
// best match.
//
// Search never blocks and never fails loudly: the callback always comes, on the main
// thread, with the server's response text, or with an empty text when no endpoint is
// configured, the query is blank, the network is down or the server answered with an
// error. FirstResultPosition reads the best match from that text.
#include "platform/json/Json.h"
#include "platform/scene/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class HttpClient;
class MainThreadQueue;

class Geocoder {
public:
    using ResponseHandler = std::function<void(const std::string& responseText)>;
    static constexpr std::string_view endpointSetting { "geocodingURL" };

    // The client and queue default to the shared client and the frame loop's queue.
    explicit Geocoder(std::string endpoint = {}, HttpClient* client = nullptr, MainThreadQueue* mainQueue = nullptr);
    static Geocoder FromSettings(const Json& settings);

    bool HasEndpoint() const { return !_endpoint.empty(); }
    // The address searched for this text; empty without an endpoint.
    std::string SearchUrl(std::string_view query) const;
    void Search(std::string_view query, ResponseHandler onResponse) const;

    // The first result's position (x longitude, y latitude) from its "lat" and "lon";
    // none when there is no result or the text is not what such a server sends.
    static std::optional<Vec2> FirstResultPosition(std::string_view responseText);

private:
    std::string _endpoint;
    HttpClient* _client;
    MainThreadQueue* _mainQueue;
};

}
