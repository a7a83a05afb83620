#pragma once
// The renderer's copies of the model's textures. A texture is uploaded the first
// time it is drawn and again only when its version has changed; textures not drawn
// for `evictAfterFrames` frames are released (a freed model texture is never drawn
// again, so its copy goes the same way).
#include <cstdint>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace Platform {

class Texture;

class TextureUploadCache {
public:
    explicit TextureUploadCache(SDL_Renderer* renderer);
    ~TextureUploadCache();
    TextureUploadCache(const TextureUploadCache&) = delete;
    TextureUploadCache& operator=(const TextureUploadCache&) = delete;

    // The uploaded copy, current with the texture's version; nullptr for an empty
    // texture or when the upload failed.
    SDL_Texture* Get(const Texture& texture);
    void EndFrame();
    void Clear();

    std::size_t Size() const { return _uploads.size(); }
    // How many uploads were made since the cache was made (tests and benchmarks).
    std::uint64_t UploadCount() const { return _uploadCount; }

    int evictAfterFrames { 300 };

private:
    struct Entry {
        SDL_Texture* texture { nullptr };
        std::uint64_t version { 0 };
        int width { 0 };
        int height { 0 };
        std::int64_t lastUsedFrame { 0 };
    };

    bool Upload(const Texture& texture, Entry& entry);

    SDL_Renderer* _renderer;
    std::unordered_map<std::uint64_t, Entry> _uploads;
    std::int64_t _frame { 0 };
    std::uint64_t _uploadCount { 0 };
};

}
