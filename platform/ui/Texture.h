#pragma once
// A 2D picture in memory: RGBA pixels (8 bits each, rows top to bottom, not
// premultiplied), a size and a filter. The model owns the pixels; the renderer
// uploads them and uploads again whenever Version() has changed since its last
// upload. Textures are shared (std::shared_ptr) between sprites, images and caches.
#include "platform/scene/Geometry.h"

#include <cstdint>
#include <vector>

namespace Platform {

enum class FilterMode { Point,
    Linear };

class Texture {
public:
    Texture(int width, int height, FilterMode filter = FilterMode::Linear);

    int Width() const { return _width; }
    int Height() const { return _height; }
    // Unique for the life of the process, so a renderer can key its uploads by it
    // without confusing a new texture with a freed one at the same address.
    std::uint64_t Id() const { return _id; }
    // Grows each time the pixels, the size or the filter change.
    std::uint64_t Version() const { return _version; }

    FilterMode Filter() const { return _filter; }

    // width * height * 4 bytes.
    const std::vector<std::uint8_t>& Pixels() const { return _pixels; }
    // Writable pixels; call MarkChanged when done writing.
    std::vector<std::uint8_t>& MutablePixels() { return _pixels; }
    void MarkChanged() { ++_version; }

    // Out-of-range coordinates are ignored (SetPixel) or read as transparent (GetPixel).
    void SetPixel(int x, int y, Color color);
    Color GetPixel(int x, int y) const;
    void Fill(Color color);
    // Discards the pixels; the new ones are transparent. Sizes below 0 count as 0.
    void Resize(int width, int height);

private:
    int _width;
    int _height;
    FilterMode _filter;
    std::uint64_t _id;
    std::uint64_t _version { 1 };
    std::vector<std::uint8_t> _pixels;
};

}
