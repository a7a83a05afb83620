/*
 * Decodes a tile's bytes into RGBA pixels and records once, at construction, whether they hide
 * what lies beneath.
 */
#include "platform/map/TileTexture.h"

#include "platform/ui/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace Platform {

TileTexture::TileTexture(std::shared_ptr<Texture> texture)
    : _texture(std::move(texture))
{
    if (!_texture)
        return;
    const auto& pixels = _texture->Pixels();
    _opaque = true;
    // Looks at bytes 3, 7, 11 and so on, the alpha of each RGBA pixel, and stops at the first that
    // is not 255.
    for (std::size_t alpha = 3; alpha < pixels.size() && _opaque; alpha += 4)
        _opaque = pixels[alpha] == 255;
}

std::shared_ptr<Texture> TileTexture::Decode(std::string_view bytes)
{
    if (bytes.empty())
        return nullptr;
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream)
        return nullptr;
    // The 1 hands the stream to SDL_image, which closes it even when loading fails.
    SDL_Surface* loaded = IMG_Load_RW(stream, 1);
    if (!loaded)
        return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return nullptr;
    auto texture = std::make_shared<Texture>(rgba->w, rgba->h, FilterMode::Linear);
    auto& pixels = texture->MutablePixels();
    auto rowBytes = static_cast<std::size_t>(rgba->w) * 4;
    SDL_LockSurface(rgba);
    // Copied row by row because the surface's pitch may be wider than width times 4.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rowBytes,
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch), rowBytes);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    texture->MarkChanged();
    return texture;
}

// The flat 64 gives an empty tile a cost too; a 256 by 256 picture counts 262144 + 64 = 262208.
std::size_t TileTexture::ByteSize() const
{
    if (!_texture)
        return 64;
    return static_cast<std::size_t>(_texture->Width()) * static_cast<std::size_t>(_texture->Height()) * 4 + 64;
}

}
