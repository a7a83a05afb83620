/*
 * Checks how a tile address template turns into a source: whether it is accepted, the URL it gives
 * for a tile, the credit line and the name used for caching. An unusable template leaves the
 * source empty and logs a warning, while an absent one leaves it empty silently. Nothing here uses
 * the network.
 */
#include "platform/map/TileSource.h"

#include "platform/core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Platform;

TEST(TileSourceTest, ExpandsTheTemplateForATile)
{
    TileSource source("https://{s}.tiles.example.org/base/{z}/{x}/{y}.png?key=abc");
    ASSERT_FALSE(source.IsEmpty());
    // The expected letters fit (x + y) modulo 3: 2200 + 1343 = 3543 gives 0 and a, 3544 gives 1
    // and b, 3545 gives 2 and c.
    EXPECT_EQ(source.TileUrl({ 12, 2200, 1343 }), "https://a.tiles.example.org/base/12/2200/1343.png?key=abc");
    EXPECT_EQ(source.TileUrl({ 12, 2201, 1343 }), "https://b.tiles.example.org/base/12/2201/1343.png?key=abc");
    EXPECT_EQ(source.TileUrl({ 12, 2201, 1344 }), "https://c.tiles.example.org/base/12/2201/1344.png?key=abc");
    // The same tile always comes from the same sub-domain.
    EXPECT_EQ(source.TileUrl({ 12, 2200, 1343 }), source.TileUrl({ 12, 2200, 1343 }));
    // The host keeps its placeholder, so it is the same for each sub-domain.
    EXPECT_EQ(source.Host(), "{s}.tiles.example.org");
    EXPECT_EQ(TileSource("http://127.0.0.1:8080/{y}/{x}/{z}").TileUrl({ 3, 1, 2 }), "http://127.0.0.1:8080/2/1/3");
}

TEST(TileSourceTest, AnUnusableTemplateMeansNoTileSource)
{
    LogCapture capture;
    // In order: no row placeholder, a scheme other than HTTP, no scheme, an unknown placeholder,
    // an unclosed brace and a space.
    const char* unusable[] = {
        "https://tiles.example.org/{z}/{x}.png",
        "file:///srv/tiles/{z}/{x}/{y}.png",
        "tiles/{z}/{x}/{y}.png",
        "https://tiles.example.org/{z}/{x}/{y}.png?style={style}",
        "https://tiles.example.org/{z}/{x}/{y",
        "https://tiles.example.org/{z}/{x}/{y} .png",
    };
    for (const char* text : unusable) {
        TileSource source(text);
        EXPECT_TRUE(source.IsEmpty()) << text;
        EXPECT_EQ(source.TileUrl({ 1, 0, 0 }), "") << text;
        EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Warning, std::string("The map tile address \"") + text + "\" is not usable")) << text;
    }
    // Drops the warnings from the loop, so the last check sees just what the two empty sources
    // log.
    capture.Clear();
    EXPECT_TRUE(TileSource("").IsEmpty());
    EXPECT_TRUE(TileSource().IsEmpty());
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(TileSourceTest, OpenStreetMapServersAreRecognisedAndCredited)
{
    TileSource osm("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    EXPECT_TRUE(osm.IsOpenStreetMap());
    EXPECT_EQ(osm.Attribution(), TileSource::openStreetMapAttribution);
    EXPECT_TRUE(TileSource("https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png").IsOpenStreetMap());
    // This host merely begins with the OpenStreetMap name, so a plain substring search would
    // wrongly accept it.
    EXPECT_FALSE(TileSource("https://tile.openstreetmap.org.example.net/{z}/{x}/{y}.png").IsOpenStreetMap());

    TileSource other("https://tiles.example.org/{z}/{x}/{y}.png", "© Example");
    EXPECT_FALSE(other.IsOpenStreetMap());
    EXPECT_EQ(other.Attribution(), "© Example");
    EXPECT_EQ(TileSource("https://tiles.example.org/{z}/{x}/{y}.png").Attribution(), "");
}

TEST(TileSourceTest, ReadsTheConfigurationsSettings)
{
    auto settings = Json::parse(R"({"mapTileURL": "https://tiles.example.org/{z}/{x}/{y}.png", "mapTileAttribution": "© Example"})");
    auto source = TileSource::FromSettings(settings);
    EXPECT_EQ(source.UrlTemplate(), "https://tiles.example.org/{z}/{x}/{y}.png");
    EXPECT_EQ(source.Attribution(), "© Example");
    // A value of the wrong type counts as a missing setting and does not throw.
    EXPECT_TRUE(TileSource::FromSettings(Json::parse(R"({"mapTileURL": 7})")).IsEmpty());
    EXPECT_TRUE(TileSource::FromSettings(Json::object()).IsEmpty());
}

TEST(TileSourceTest, CacheNamesAreStableSafeAndDistinct)
{
    TileSource first("https://tiles.example.org/{z}/{x}/{y}.png");
    TileSource second("https://tiles.example.org/{z}/{x}/{y}.png?style=dark");
    EXPECT_EQ(first.CacheName(), TileSource("https://tiles.example.org/{z}/{x}/{y}.png").CacheName());
    // The two differ only after the host, so the rest of the name must tell them apart, or both
    // styles would share one set of cached tiles.
    EXPECT_NE(first.CacheName(), second.CacheName());
    EXPECT_TRUE(first.CacheName().starts_with("tiles.example.org-"));
    // The brackets and colons of an IPv6 host must not reach a folder name. The cast is needed
    // because isalnum is undefined for negative char values.
    for (char c : TileSource("http://[::1]:8000/{z}/{x}/{y}").CacheName())
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') << c;
}
