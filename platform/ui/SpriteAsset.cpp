/*
 * Turns sprite paths into textures and keeps them in one cache shared by the whole process. Assign
 * and ParseList go through Load, which tries the cache, checks the path, looks for the PNG in the
 * resources and has Decode read it. Failures come back as a null texture or false with a message
 * in `error`, and leave the caller's existing sprite or list as it was.
 */
#include "platform/ui/SpriteAsset.h"

#include "platform/core/Paths.h"

#include <nlohmann/json.hpp>

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <map>

namespace Platform {

namespace {

std::map<std::string, std::shared_ptr<Texture>, std::less<>>& Cache()
{
    static std::map<std::string, std::shared_ptr<Texture>, std::less<>> cache;
    return cache;
}

// Checks the path part by part between slashes. Empty parts are refused as well as dots, so
// "Icons//Menu" and "Icons/" both fail.
bool SafeRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The comparison includes the end of the string so that a trailing slash is seen: in "Icons/"
    // start reaches 6, the size, and the empty last part is refused.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::shared_ptr<Texture> Decode(const std::filesystem::path& file, std::string& error)
{
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        error = "The sprite \"" + file.filename().string() + "\" could not be read: " + IMG_GetError();
        return nullptr;
    }
    // RGBA32 means four bytes per pixel in R, G, B, A memory order on any platform, whatever
    // format the file had. The loaded surface is freed before the result is checked, so both
    // outcomes release it.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        error = "The sprite \"" + file.filename().string() + "\" could not be converted: " + SDL_GetError();
        return nullptr;
    }
    auto texture = std::make_shared<Texture>(rgba->w, rgba->h, FilterMode::Linear);
    auto& pixels = texture->MutablePixels();
    SDL_LockSurface(rgba);
    // Copied row by row because a surface's pitch may be larger than its width times 4, while the
    // texture's rows are packed without padding.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) * 4,
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch),
            static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    texture->MarkChanged();
    return texture;
}

}

bool SpriteAsset::Assign(const std::string& path, std::string& error)
{
    if (path.empty()) {
        _path.clear();
        _sprite = {};
        return true;
    }
    // The path and sprite are changed only after the load succeeds.
    auto texture = Load(path, error);
    if (!texture)
        return false;
    _path = path;
    _sprite = Sprite(std::move(texture));
    return true;
}

void SpriteAsset::Set(const Sprite& sprite)
{
    _path.clear();
    _sprite = sprite;
}

std::shared_ptr<Texture> SpriteAsset::Load(const std::string& path, std::string& error)
{
    auto& cache = Cache();
    // Looking here before checking the path is enough, since only paths that passed the check and
    // decoded are ever added. Failures are not remembered, so a missing file is looked for again
    // on the next call.
    if (auto found = cache.find(path); found != cache.end())
        return found->second;
    if (!SafeRelativePath(path)) {
        error = "The sprite path \"" + path + "\" is not a relative path inside the sprites folder.";
        return nullptr;
    }
    auto file = Paths::Resource("sprites") / (path + ".png");
    // The error_code overload does not throw on a file system error; such a file is reported as
    // missing.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(file, missing)) {
        error = "There is no sprite \"" + path + "\" (looked for sprites/" + path + ".png in the resources).";
        return nullptr;
    }
    auto texture = Decode(file, error);
    if (texture)
        cache.emplace(path, texture);
    return texture;
}

// Sprites that already hold a texture keep it alive, but a later Load of the same path makes a
// separate one.
void SpriteAsset::ClearCache() { Cache().clear(); }

void SpriteAsset::CopyFrom(const AssetReference& other)
{
    // The cast is unchecked: `other` must really be a SpriteAsset.
    auto& sprite = static_cast<const SpriteAsset&>(other);
    _path = sprite._path;
    _sprite = sprite._sprite;
}

bool SpriteAsset::ParseList(const Json& json, std::vector<SpriteAsset>& sprites, std::string& error)
{
    if (!json.is_array()) {
        error = "a list of sprites must be an array of sprite paths";
        return false;
    }
    // Built in a separate list and moved over at the end, so one bad entry leaves `sprites`
    // untouched.
    std::vector<SpriteAsset> parsed(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (!json[i].is_string()) {
            error = "entry " + std::to_string(i) + " of a list of sprites is not a sprite path";
            return false;
        }
        if (!parsed[i].Assign(json[i].get<std::string>(), error))
            return false;
    }
    sprites = std::move(parsed);
    return true;
}

}
