/*
 * Keeps one SDL texture per model texture, found by id, and refreshes it when the model's version
 * moves on. Get compares versions and leaves the copying to Upload, which reuses the SDL texture
 * while the size stays the same. EndFrame counts frames and drops copies that Get has not been
 * asked for lately, so a pointer from Get should be fetched again each frame rather than kept.
 */
#include "platform/render/TextureUploadCache.h"

#include "platform/core/Log.h"
#include "platform/ui/Texture.h"

#include <SDL.h>

namespace Platform {

TextureUploadCache::TextureUploadCache(SDL_Renderer* renderer)
    : _renderer(renderer) { }

TextureUploadCache::~TextureUploadCache() { Clear(); }

void TextureUploadCache::Clear()
{
    for (auto& [id, entry] : _uploads)
        if (entry.texture)
            SDL_DestroyTexture(entry.texture);
    _uploads.clear();
}

SDL_Texture* TextureUploadCache::Get(const Texture& texture)
{
    if (!_renderer || texture.Width() <= 0 || texture.Height() <= 0)
        return nullptr;
    auto found = _uploads.find(texture.Id());
    if (found == _uploads.end())
        found = _uploads.emplace(texture.Id(), Entry {}).first;
    Entry& entry = found->second;
    // Stamped before the upload is tried, so a texture that fails keeps its entry, and with it the
    // version already tried, for as long as it is being drawn.
    entry.lastUsedFrame = _frame;
    if (entry.version != texture.Version()) {
        // A failed upload is not retried until the texture changes again.
        entry.version = texture.Version();
        if (!Upload(texture, entry))
            return nullptr;
    }
    return entry.texture;
}

bool TextureUploadCache::Upload(const Texture& texture, Entry& entry)
{
    // Four bytes per pixel: a 10 by 4 texture needs 160. SDL_UpdateTexture is given no buffer
    // length, so a shorter buffer would be read past its end.
    if (texture.Pixels().size() < static_cast<std::size_t>(texture.Width()) * texture.Height() * 4) {
        Log::Error("A texture's pixels do not fill its size; it is not drawn.");
        return false;
    }
    ++_uploadCount;
    // An SDL texture cannot change its size, so a resized picture needs a new one; the null
    // pointer sends it through the creation below.
    if (entry.texture && (entry.width != texture.Width() || entry.height != texture.Height())) {
        SDL_DestroyTexture(entry.texture);
        entry.texture = nullptr;
    }
    if (!entry.texture) {
        entry.texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, texture.Width(), texture.Height());
        if (!entry.texture) {
            Log::Error(std::string("Cannot create a texture: ") + SDL_GetError());
            return false;
        }
        entry.width = texture.Width();
        entry.height = texture.Height();
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    }
    // Set on every upload, not just on creation, because a new version may come with another
    // filter while the SDL texture is reused.
    SDL_SetTextureScaleMode(entry.texture, texture.Filter() == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (SDL_UpdateTexture(entry.texture, nullptr, texture.Pixels().data(), texture.Width() * 4) != 0) {
        Log::Error(std::string("Cannot upload a texture: ") + SDL_GetError());
        return false;
    }
    return true;
}

void TextureUploadCache::EndFrame()
{
    ++_frame;
    if (_frame % 60 != 0)
        return;
    for (auto it = _uploads.begin(); it != _uploads.end();) {
        // Checked every 60 frames: with a limit of 300, a copy last drawn at frame 59 goes at
        // frame 360 (301), one last drawn at frame 60 stays until 420.
        if (_frame - it->second.lastUsedFrame > evictAfterFrames) {
            if (it->second.texture)
                SDL_DestroyTexture(it->second.texture);
            it = _uploads.erase(it);
        } else {
            ++it;
        }
    }
}

}
