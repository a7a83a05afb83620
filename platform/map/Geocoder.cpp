/*
 * Builds a search address from a configured endpoint, sends the request and delivers the response
 * text through the main queue, leaving the reading of that text to a separate static step. An
 * empty _endpoint is the one sign that search is off: the constructor leaves it so for an unusable
 * address, and SearchUrl and Search test it first. Every outcome of Search goes through one answer
 * function, so the caller sees failures as an empty text.
 */
#include "platform/map/Geocoder.h"

#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/json/OutsideJson.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace Platform {
namespace {
// Takes the value as a JSON number or as text holding a number, and gives none for anything else.
std::optional<double> Coordinate(const Json& place, const char* name, double limit)
{
    auto found = place.find(name);
    if (found == place.end())
        return std::nullopt;
    double value = 0;
    if (found->is_string()) {
        const auto& text = found->get_ref<const std::string&>();
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be used up: "52.5abc" stops at the "a" and is refused, as is a
        // leading space.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
    } else if (found->is_number()) {
        value = found->get<double>();
    } else {
        return std::nullopt;
    }
    // The finite test is needed because from_chars accepts "nan", and a NaN compared with the
    // limit would pass.
    if (!std::isfinite(value) || std::abs(value) > limit)
        return std::nullopt;
    return value;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }
}

Geocoder::Geocoder(std::string endpoint, HttpClient* client, MainThreadQueue* mainQueue)
    : _client(client)
    , _mainQueue(mainQueue ? mainQueue : &MainThreadQueue::Main())
{
    if (endpoint.empty())
        return;
    auto url = Url::Parse(endpoint);
    // A query or fragment is refused because SearchUrl appends its own "?" and parameters to the
    // end.
    if (!url || !url->IsWeb() || !url->query.empty() || !url->fragment.empty()) {
        Log::Warning("The geocoding address \"" + endpoint + "\" is not usable: it must be an http or https address without a query. Address search is off.");
        return;
    }
    _endpoint = std::move(endpoint);
}

Geocoder Geocoder::FromSettings(const Json& settings)
{
    auto found = settings.find(endpointSetting);
    return Geocoder(found != settings.end() && found->is_string() ? found->get<std::string>() : std::string());
}

std::string Geocoder::SearchUrl(std::string_view query) const
{
    if (_endpoint.empty())
        return {};
    std::string base = _endpoint;
    // The endpoint may name the service's root or its search address itself.
    if (!base.ends_with("/search")) {
        if (!base.ends_with('/'))
            base += '/';
        base += "search";
    }
    return base + "?" + Url::BuildQuery({ { "q", std::string(query) }, { "format", "json" } });
}

void Geocoder::Search(std::string_view query, ResponseHandler onResponse) const
{
    auto queue = _mainQueue;
    // Holds the queue and the handler but not this object, so a Geocoder may be destroyed while
    // its request is under way; the queue must outlive the request. An empty handler is dropped,
    // since calling it would throw.
    auto answer = [queue, onResponse = std::move(onResponse)](std::string text) {
        if (onResponse)
            queue->Post([onResponse, text = std::move(text)] { onResponse(text); });
    };
    if (_endpoint.empty() || IsBlank(query)) {
        answer({});
        return;
    }
    HttpRequest request;
    request.url = SearchUrl(query);
    request.timeout = std::chrono::seconds(15);
    request.headers.Add("Accept", "application/json");
    request.maxResponseBytes = 2 * 1024 * 1024;
    auto& client = _client ? *_client : HttpClient::Shared();
    client.Send(std::move(request), [answer](const Task<HttpResponse>& task) {
        // The order matters: Result is read only once the task is known to have succeeded. A task
        // that ended with neither a fault nor a result is answered without a warning.
        if (task.IsFaulted()) {
            Log::Warning("Address search failed: " + task.Error().message);
            answer({});
        } else if (!task.IsCompletedSuccessfully()) {
            answer({});
        } else if (!task.Result().IsSuccess()) {
            Log::Warning("Address search failed: the server answered with HTTP status " + std::to_string(task.Result().status) + ".");
            answer({});
        } else {
            answer(task.Result().body);
        }
    });
}

std::optional<Vec2> Geocoder::FirstResultPosition(std::string_view responseText)
{
    auto parsed = ParseOutsideJson(responseText);
    const Json& places = parsed.value;
    // The tests run from left to right, and front may only be called once the array is known not
    // to be empty.
    if (!parsed || !places.is_array() || places.empty() || !places.front().is_object())
        return std::nullopt;
    const auto& first = places.front();
    auto latitude = Coordinate(first, "lat", 90);
    auto longitude = Coordinate(first, "lon", 180);
    if (!latitude || !longitude)
        return std::nullopt;
    // Near 180 degrees neighbouring floats are about 0.000015 degrees apart, which limits the
    // precision of the result.
    return Vec2 { static_cast<float>(*longitude), static_cast<float>(*latitude) };
}

}
