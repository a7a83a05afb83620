/*
 * Follows an address search from its URL to a position on the map, using a loopback HTTP server in
 * place of the real service. Search sends the request through an HttpClient and passes the body to
 * its callback by way of a MainThreadQueue, so the callback runs only when the test drains that
 * queue. The failures tested here arrive as an empty answer plus, where there is something to
 * report, a warning. FirstResultPosition then reads the answer, giving the longitude as x and the
 * latitude as y.
 */
#include "platform/map/Geocoder.h"

#include "platform/net/LoopbackHttpServer.h"

#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/net/Http.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

using namespace Platform;
using Platform::Testing::LoopbackHttpServer;
using Platform::Testing::LoopbackReply;
using Platform::Testing::LoopbackRequest;
using namespace std::chrono_literals;

namespace {
// Shortened from what such a service answers for "Brandenburger Tor, Berlin".
constexpr const char* sampleResponse = R"([
  {"place_id": 1234, "licence": "Data © contributors", "osm_type": "way", "osm_id": 518071791,
   "lat": "52.5162699", "lon": "13.3777034", "class": "tourism", "type": "attraction",
   "place_rank": 30, "importance": 0.65, "addresstype": "tourism", "name": "Brandenburger Tor",
   "display_name": "Brandenburger Tor, Pariser Platz, Mitte, Berlin, 10117, Deutschland",
   "boundingbox": ["52.5161167", "52.5164327", "13.3775695", "13.3778424"]},
  {"place_id": 5678, "lat": "48.1", "lon": "11.5", "display_name": "Elsewhere"}
])";

// Runs frames until the callback came.
bool DrainUntilAnswered(MainThreadQueue& queue, const std::optional<std::string>& answer)
{
    // The limit of 10 seconds makes a lost answer fail the test instead of hanging it. The steady
    // clock is not affected by changes to the system time.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        queue.Drain();
        // The callback sets `answer` inside Drain, on this same thread, so it can be read here
        // without a lock.
        if (answer)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
}

TEST(GeocoderTest, FirstResultPositionReadsTheBestMatch)
{
    // The sample holds two places and gives coordinates as texts; the first place wins. The last
    // check below shows that plain JSON numbers are accepted too.
    auto position = Geocoder::FirstResultPosition(sampleResponse);
    ASSERT_TRUE(position.has_value());
    EXPECT_FLOAT_EQ(position->x, 13.3777034f);
    EXPECT_FLOAT_EQ(position->y, 52.5162699f);
    EXPECT_EQ(Geocoder::FirstResultPosition(R"([{"lat": -33.5, "lon": -70.25}])"), (Vec2 { -70.25f, -33.5f }));
}

TEST(GeocoderTest, FirstResultPositionIsNoneForAnythingElse)
{
    // Each text fails for one reason. Among them, 91 is beyond the latitude limit of 90, and
    // -180.5 is beyond the longitude limit of 180. "52.5x" starts with a number but does not end
    // with it, and "nan" and "1e999" are forms that a lenient number reader may take as
    // not-a-number or infinity.
    const std::string garbage[] = {
        "",
        "[]",
        "{}",
        "null",
        "<html><body>502 Bad Gateway</body></html>",
        R"({"error": "Unable to geocode"})",
        R"([{"display_name": "no coordinates"}])",
        R"([{"lat": "52.5"}])",
        R"([{"lat": "north", "lon": "13.3"}])",
        R"([{"lat": "52.5x", "lon": "13.3"}])",
        R"([{"lat": "", "lon": "13.3"}])",
        R"([{"lat": "91", "lon": "13.3"}])",
        R"([{"lat": "52.5", "lon": "-180.5"}])",
        R"([{"lat": "nan", "lon": "13.3"}])",
        R"([{"lat": "1e999", "lon": "13.3"}])",
        R"([{"lat": true, "lon": "13.3"}])",
        R"(["52.5", "13.3"])",
        R"([{"lat": "52.5", "lon": "13.3")",
        // A hostile answer: deep nesting before a sibling.
        R"([{"lat": "52.5", "lon": "13.3", "x": [)" + std::string(20000, '[') + std::string(20000, ']') + R"(], "y": 1}])",
    };
    for (const auto& text : garbage)
        EXPECT_FALSE(Geocoder::FirstResultPosition(text).has_value()) << text.substr(0, 80);
}

TEST(GeocoderTest, SearchSendsTheEncodedQueryAndAnswersOnTheMainThread)
{
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.headers = { { "Content-Type", "application/json" } };
        reply.body = sampleResponse;
        return reply;
    });
    // The geocoder is given pointers to the queue and the client, so both are declared before it
    // and destroyed after it.
    MainThreadQueue queue;
    HttpClient client(1);
    Geocoder geocoder(server.BaseUrl() + "/", &client, &queue);
    // The base address ends in a slash here, yet only one may stand before "search". The ß becomes
    // its two UTF-8 bytes, %C3%9F, and the & becomes %26, since a bare one would start a new
    // parameter.
    EXPECT_EQ(geocoder.SearchUrl("Straße 1 & 2"), server.BaseUrl() + "/search?q=Stra%C3%9Fe%201%20%26%202&format=json");

    std::optional<std::string> answer;
    std::thread::id answeredOn;
    // The callback writes to locals by reference, so the queue has to be drained while they still
    // exist.
    geocoder.Search("Pariser Platz 1, Berlin", [&](const std::string& text) {
        answer = text;
        answeredOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(server.WaitForAnswered(1));
    // The server has already replied, but nothing has drained the queue yet, so an answer at this
    // point would have come on the wrong thread.
    EXPECT_FALSE(answer.has_value()) << "the answer waits for the frame loop";
    ASSERT_TRUE(DrainUntilAnswered(queue, answer));
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(*answer, sampleResponse);
    EXPECT_TRUE(Geocoder::FirstResultPosition(*answer).has_value());

    auto request = server.Requests().at(0);
    EXPECT_EQ(request.Path(), "/search");
    EXPECT_EQ(request.Query(), "q=Pariser%20Platz%201%2C%20Berlin&format=json");
    EXPECT_EQ(request.Header("User-Agent"), Http::UserAgent());
}

TEST(GeocoderTest, AnEndpointNamingSearchItselfIsUsedAsItIs)
{
    // Building a URL needs neither client nor queue. A path that already ends in "search" gets
    // only the query, while the bare host below gets "/search" added.
    Geocoder geocoder("https://geocode.example.org/v1/search");
    EXPECT_EQ(geocoder.SearchUrl("x"), "https://geocode.example.org/v1/search?q=x&format=json");
    EXPECT_EQ(Geocoder("https://geocode.example.org").SearchUrl("x"), "https://geocode.example.org/search?q=x&format=json");
}

TEST(GeocoderTest, WithoutAnEndpointOrNetworkTheAnswerIsEmpty)
{
    LogCapture capture;
    LoopbackHttpServer failing([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.status = 503;
        reply.body = "<html>busy</html>";
        return reply;
    });
    // The probe server takes a port and gives it up at the end of the inner block, which leaves a
    // port number where nobody listens.
    int closedPort = 0;
    {
        LoopbackHttpServer probe([](const LoopbackRequest&) { return LoopbackReply {}; });
        closedPort = probe.Port();
    }
    MainThreadQueue queue;
    HttpClient client(2);
    struct Case {
        const char* comment;
        Geocoder geocoder;
        const char* query;
    };
    // The blank query points at the failing server on purpose: a request sent for it would show in
    // the request count below.
    const Case cases[] = {
        { "no endpoint", Geocoder({}, &client, &queue), "Berlin" },
        { "an endpoint that is no web address", Geocoder("javascript:alert(1)", &client, &queue), "Berlin" },
        { "a blank query", Geocoder(failing.BaseUrl(), &client, &queue), "  " },
        { "nobody listening", Geocoder("http://127.0.0.1:" + std::to_string(closedPort), &client, &queue), "Berlin" },
        { "a server error", Geocoder(failing.BaseUrl(), &client, &queue), "Berlin" },
    };
    for (const auto& row : cases) {
        std::optional<std::string> answer;
        row.geocoder.Search(row.query, [&](const std::string& text) { answer = text; });
        // Even the cases that send no request answer through the queue and not from inside Search,
        // so a caller never gets its callback before Search returns.
        EXPECT_FALSE(answer.has_value()) << row.comment << ": answered before the frame loop ran";
        ASSERT_TRUE(DrainUntilAnswered(queue, answer)) << row.comment;
        EXPECT_EQ(*answer, "") << row.comment;
    }
    // Only the "a server error" row reaches this server. The count has to be checked before the
    // last search below, which uses the same address.
    EXPECT_EQ(failing.RequestCount(), 1);
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Warning, "The geocoding address \"javascript:alert(1)\" is not usable"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Address search failed: the server answered with HTTP status 503."));
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Warning, "Address search failed: Request to http://127.0.0.1:"));
    // An absent callback is simply skipped.
    Geocoder(failing.BaseUrl(), &client, &queue).Search("Berlin", {});
}

TEST(GeocoderTest, ReadsTheConfigurationsSetting)
{
    EXPECT_TRUE(Geocoder::FromSettings(Json::parse(R"({"geocodingURL": "https://geocode.example.org/"})")).HasEndpoint());
    EXPECT_FALSE(Geocoder::FromSettings(Json::parse(R"({"geocodingURL": ""})")).HasEndpoint());
    // A configuration without the setting still gives a geocoder, just one that has no endpoint.
    EXPECT_FALSE(Geocoder::FromSettings(Json::object()).HasEndpoint());
}
