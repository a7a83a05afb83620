/*
 * Packs small pictures into one shared SDL texture, filling rows from left to right and from top
 * to bottom. Place answers from the entry table while a picture's version still matches; otherwise
 * Upload claims the next free spot and copies the pixels there. Space is not reclaimed picture by
 * picture: once a picture does not fit, new ones are refused until BeginFrame empties the table.
 */
#include "platform/render/SpriteAtlas.h"

#include "platform/core/Log.h"
#include "platform/ui/Texture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Platform {
namespace {
// Transparent pixels between pictures, so that no sampling reaches a neighbour.
constexpr int padding = 1;
}

SpriteAtlas::~SpriteAtlas()
{
    if (_atlas)
        SDL_DestroyTexture(_atlas);
}

void SpriteAtlas::BeginFrame()
{
    if (!_full)
        return;
    // The SDL texture itself is kept and written over, so rectangles handed out in earlier frames
    // no longer hold.
    _entries.clear();
    _rowX = _rowY = _rowHeight = 0;
    _full = false;
}

bool SpriteAtlas::Place(const Texture& texture, SDL_Rect& where)
{
    auto found = _entries.find(texture.Id());
    if (found != _entries.end() && found->second.version == texture.Version()) {
        where = found->second.rect;
        return true;
    }
    // A known picture whose version has changed gets here too, and is refused like a new one while
    // the atlas is full.
    if (texture.Width() <= 0 || texture.Height() <= 0 || texture.Width() > LargestSide || texture.Height() > LargestSide || _full)
        return false;
    Entry entry;
    entry.version = texture.Version();
    if (!Upload(texture, entry))
        return false;
    where = entry.rect;
    _entries[texture.Id()] = entry;
    return true;
}

bool SpriteAtlas::Upload(const Texture& texture, Entry& entry)
{
    if (!_atlas) {
        _atlas = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, Size, Size);
        if (!_atlas) {
            Log::Error(std::string("Cannot create the sprite atlas: ") + SDL_GetError());
            _full = true;
            return false;
        }
        SDL_SetTextureBlendMode(_atlas, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(_atlas, SDL_ScaleModeNearest);
        std::vector<std::uint8_t> clear(static_cast<std::size_t>(Size) * Size * 4, 0);
        SDL_UpdateTexture(_atlas, nullptr, clear.data(), Size * 4);
    }
    int width = texture.Width() + padding;
    int height = texture.Height() + padding;
    // Seven pictures 256 wide take 7 * 257 = 1799 pixels of a row; an eighth would reach 2056,
    // past 2048, so it opens a new row below the tallest picture of this one.
    if (_rowX + width > Size) {
        _rowY += _rowHeight;
        _rowX = _rowHeight = 0;
    }
    if (_rowY + height > Size) {
        _full = true;
        return false;
    }
    entry.rect = { _rowX, _rowY, texture.Width(), texture.Height() };
    _rowX += width;
    _rowHeight = std::max(_rowHeight, height);
    if (SDL_UpdateTexture(_atlas, &entry.rect, texture.Pixels().data(), texture.Width() * 4) != 0) {
        Log::Error(std::string("Cannot upload a picture into the sprite atlas: ") + SDL_GetError());
        return false;
    }
    return true;
}

}
