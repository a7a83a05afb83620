/*
 * Turns a tile path into a checked address and answers a GET for it from the archive. AddressOf
 * consumes the path piece by piece through TakeNumber, and Handle sends 405, 404 or the image,
 * stopping at the first test that fails.
 */
#include "server/http/TileService.h"

#include "server/ServerLimits.h"

#include <charconv>

namespace Server {

namespace {

// A number of at most 8 digits ending at `end` in `text`, which is consumed.
bool TakeNumber(std::string_view& text, char end, std::int64_t& number)
{
    auto stop = text.find(end);
    // An empty number and one of more than 8 digits are refused here, so the value cannot overflow
    // the integer.
    if (stop == std::string_view::npos || stop == 0 || stop > 8)
        return false;
    auto digits = text.substr(0, stop);
    auto [last, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // std::from_chars takes a minus sign itself and stops quietly at a stray letter, so "-3" and
    // "12a" need these tests.
    if (problem != std::errc() || last != digits.data() + digits.size() || digits.front() == '+' || digits.front() == '-')
        return false;
    text.remove_prefix(stop + 1);
    return true;
}

}

TileService::TileService(std::unique_ptr<Platform::TileArchive> archive)
    : _archive(std::move(archive))
{
}

std::optional<Platform::TileAddress> TileService::AddressOf(std::string_view path)
{
    if (!path.starts_with(prefix))
        return std::nullopt;
    path.remove_prefix(prefix.size());
    std::int64_t z = 0, x = 0, y = 0;
    // "/tiles/3/4/5.png" leaves "3/4/5.png", then "4/5.png", "5.png" and "png". A tail such as
    // "png.bak" fails the last comparison.
    if (!TakeNumber(path, '/', z) || !TakeNumber(path, '/', x) || !TakeNumber(path, '.', y) || path != "png")
        return std::nullopt;
    // The narrowing holds even before the zoom is checked, as 99999999 fits in an int.
    Platform::TileAddress address { static_cast<int>(z), x, y };
    if (z > 24 || !address.IsValid())
        return std::nullopt;
    return address;
}

void TileService::Handle(const ServerRequest& request, std::string_view path, const std::shared_ptr<Exchange>& exchange) const
{
    if (request.method != "GET")
        return exchange->Respond({ 405, ServerLimits::ErrorBody("Tiles are only read, with GET.") });
    auto address = AddressOf(path);
    if (!address)
        return exchange->Respond({ 404, ServerLimits::ErrorBody("No such tile: tiles are at /tiles/{z}/{x}/{y}.png.") });
    if (!_archive)
        return exchange->Respond({ 404, ServerLimits::ErrorBody("This server serves no map tiles; start it with --tiles DIR-or-MBTILES.") });
    auto tile = _archive->Read(*address);
    if (!tile)
        return exchange->Respond({ 404, ServerLimits::ErrorBody("The saved map holds no tile there.") });
    exchange->Respond({ 200, std::move(*tile), "image/png" });
}

}
