/*
 * Checks a tile address template once, then turns tile keys into addresses and the template into a
 * cache folder name. The constructor expands the template for a sample tile and fills the fields
 * only when the result is usable, so an empty _urlTemplate marks an unusable source. TileUrl and
 * CacheName answer such a source with an empty string. The host is kept as the template writes it,
 * because both the OpenStreetMap check and the folder name are built on it.
 */
#include "platform/map/TileSource.h"

#include "platform/core/Log.h"
#include "platform/net/Url.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace Platform {
namespace {
// Expand picks the letter by (x + y) % 3, so a tile keeps the same sub-domain on each request: x 5
// and y 3 give 8 % 3 = 2, which is "c".
constexpr std::string_view subdomains = "abc";

// Replaces the placeholders; false when the template holds one this code does not know.
bool Expand(std::string_view urlTemplate, const TileKey& key, std::string& url)
{
    url.clear();
    for (std::size_t i = 0; i < urlTemplate.size(); ++i) {
        if (urlTemplate[i] != '{') {
            url += urlTemplate[i];
            continue;
        }
        // An opening brace without a closing one fails the whole template. The url then holds a
        // partial expansion, which callers must not use.
        auto close = urlTemplate.find('}', i);
        if (close == std::string_view::npos)
            return false;
        auto name = urlTemplate.substr(i + 1, close - i - 1);
        if (name == "z")
            url += std::to_string(key.zoom);
        else if (name == "x")
            url += std::to_string(key.x);
        else if (name == "y")
            url += std::to_string(key.y);
        else if (name == "s")
            url += subdomains[static_cast<std::size_t>(key.x + key.y) % subdomains.size()];
        else
            return false;
        // Continues from the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    return true;
}
}

TileSource::TileSource(std::string urlTemplate, std::string attribution)
{
    if (urlTemplate.empty())
        return;
    std::string sample;
    bool expanded = Expand(urlTemplate, { 1, 1, 1 }, sample);
    auto url = expanded ? Url::Parse(sample) : std::nullopt;
    // Expand accepts a template that lacks a placeholder, but without all three of these,
    // different tiles would share one address.
    bool complete = urlTemplate.find("{z}") != std::string::npos && urlTemplate.find("{x}") != std::string::npos
        && urlTemplate.find("{y}") != std::string::npos;
    if (!url || !url->IsWeb() || !complete) {
        Log::Warning("The map tile address \"" + urlTemplate
            + "\" is not usable: it must be an http or https address with {z}, {x} and {y} (and optionally {s}). The map shows no tiles.");
        return;
    }
    // The host as written, "{s}" and all, names the source in the log.
    auto written = Url::Parse(urlTemplate);
    _host = written ? written->host : url->host;
    _urlTemplate = std::move(urlTemplate);
    _attribution = std::move(attribution);
    // IsOpenStreetMap reads _host, so this has to come after the host is set.
    if (_attribution.empty() && IsOpenStreetMap())
        _attribution = openStreetMapAttribution;
}

TileSource TileSource::FromSettings(const Json& settings)
{
    // A missing setting or one that is not a string reads as empty text, so a wrongly typed
    // address gives an empty source.
    auto text = [&](std::string_view key) {
        auto found = settings.find(key);
        return found != settings.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    return TileSource(text(urlSetting), text(attributionSetting));
}

std::string TileSource::TileUrl(const TileKey& key) const
{
    std::string url;
    if (IsEmpty() || !Expand(_urlTemplate, key, url))
        return {};
    return url;
}

bool TileSource::IsOpenStreetMap() const
{
    // The leading dot limits the match to real sub-domains: "a.tile.openstreetmap.org" passes,
    // "mytile.openstreetmap.org" does not.
    return _host == "tile.openstreetmap.org" || _host.ends_with(".tile.openstreetmap.org");
}

std::string TileSource::CacheName() const
{
    if (IsEmpty())
        return {};
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes keep non-ASCII characters from being sign-extended, which would make the hash
    // depend on the platform's char.
    for (unsigned char c : _urlTemplate) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Characters that may not suit a folder name become underscores, so "{s}.tile.example.org"
    // gives "_s_.tile.example.org". The hash suffix tells apart templates that share a host.
    std::string name;
    for (char c : _host)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    // Holds the dash, 16 hexadecimal digits and the terminating zero: 18 characters.
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    return name + suffix;
}

}
