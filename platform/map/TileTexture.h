#pragma once
// A tile's picture decoded for drawing, kept with the tile in the memory cache
// (which counts its pixels against its limit and frees it with the tile).
//
// A tile whose bytes are not a picture keeps an empty TileTexture, so that it is
// not decoded again every frame.
#include "platform/map/TileAttachment.h"

#include <memory>
#include <string_view>

namespace Platform {

class Texture;

class TileTexture final : public TileAttachment {
public:
    explicit TileTexture(std::shared_ptr<Texture> texture);

    // Decodes PNG (or another format the image library reads) into RGBA pixels;
    // null when the bytes are not a picture.
    static std::shared_ptr<Texture> Decode(std::string_view bytes);

    // Null for a tile that could not be decoded.
    const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
    // Whether every pixel is fully opaque, so nothing under the tile shows.
    bool IsOpaque() const { return _opaque; }
    std::size_t ByteSize() const override;

private:
    std::shared_ptr<Texture> _texture;
    bool _opaque { false };
};

}
