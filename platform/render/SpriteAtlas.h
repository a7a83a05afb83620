#pragma once
// The small pictures a renderer draws in batches, packed into one texture so that
// a batch is one call (SDL_RenderGeometry) with one texture. Pictures are placed in
// rows as they first appear and again when their pixels change; when the atlas is
// full a picture is refused (drawn on its own) until the next frame starts the
// atlas over. Main thread only.
#include <SDL.h>

#include <cstdint>
#include <unordered_map>

namespace Platform {

class Texture;

class SpriteAtlas {
public:
    static constexpr int Size = 2048;
    // Larger pictures are drawn on their own.
    static constexpr int LargestSide = 256;

    explicit SpriteAtlas(SDL_Renderer* renderer)
        : _renderer(renderer) { }
    ~SpriteAtlas();
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // Where the picture's pixels are in the atlas; false when it has no place.
    bool Place(const Texture& texture, SDL_Rect& where);
    SDL_Texture* Atlas() const { return _atlas; }
    // Starts over when the last frame filled the atlas.
    void BeginFrame();

private:
    struct Entry {
        std::uint64_t version { 0 };
        SDL_Rect rect {};
    };

    bool Upload(const Texture& texture, Entry& entry);

    SDL_Renderer* _renderer;
    SDL_Texture* _atlas { nullptr };
    std::unordered_map<std::uint64_t, Entry> _entries;
    int _rowX { 0 };
    int _rowY { 0 };
    int _rowHeight { 0 };
    bool _full { false };
};

}
