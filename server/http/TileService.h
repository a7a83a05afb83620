#pragma once
// Saved map tiles for every console and phone on the field network, at
// /tiles/{z}/{x}/{y}.png, from a tile folder or an MBTiles file (--tiles). Anyone
// on the network may read them: they are the map, not the match.
#include "platform/tiles/TileArchive.h"
#include "server/http/ServerExchange.h"

#include <memory>
#include <optional>
#include <string_view>

namespace Server {

class TileService {
public:
    static constexpr std::string_view prefix { "/tiles/" };

    // Without an archive every tile is answered with 404 and a word on --tiles.
    explicit TileService(std::unique_ptr<Platform::TileArchive> archive);

    static bool IsTilePath(std::string_view path) { return path.starts_with(prefix); }
    // The address in "/tiles/{z}/{x}/{y}.png", in plain decimal digits.
    static std::optional<Platform::TileAddress> AddressOf(std::string_view path);

    void Handle(const ServerRequest& request, std::string_view path, const std::shared_ptr<Exchange>& exchange) const;

private:
    std::unique_ptr<Platform::TileArchive> _archive;
};

}
