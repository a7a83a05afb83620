#pragma once
// Where map tiles come from: an XYZ address template from the configuration, such
// as "https://tile.example.org/{z}/{x}/{y}.png", with an optional "{s}" for the
// server's a/b/c sub-domains. An empty or unusable template means no tile source:
// the map then draws its background only.
#include "platform/json/Json.h"
#include "platform/map/TileKey.h"

#include <string>
#include <string_view>

namespace Platform {

class TileSource {
public:
    static constexpr std::string_view urlSetting { "mapTileURL" };
    static constexpr std::string_view attributionSetting { "mapTileAttribution" };
    static constexpr std::string_view openStreetMapAttribution { "© OpenStreetMap contributors" };

    TileSource() = default;
    // An unusable template is logged and leaves the source empty.
    explicit TileSource(std::string urlTemplate, std::string attribution = {});
    // From the configuration's values (mapTileURL, mapTileAttribution).
    static TileSource FromSettings(const Json& settings);

    bool IsEmpty() const { return _urlTemplate.empty(); }
    const std::string& UrlTemplate() const { return _urlTemplate; }
    std::string TileUrl(const TileKey& key) const;
    const std::string& Host() const { return _host; }

    // The OpenStreetMap Foundation's own tile servers, whose usage policy limits
    // clients to two downloads at a time and asks for visible attribution.
    bool IsOpenStreetMap() const;
    // The configured credit, or OpenStreetMap's for its servers; empty otherwise.
    const std::string& Attribution() const { return _attribution; }

    // A folder name that stays the same for the same template across runs.
    std::string CacheName() const;

private:
    std::string _urlTemplate;
    std::string _host;
    std::string _attribution;
};

}
