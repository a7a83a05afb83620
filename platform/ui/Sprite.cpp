/*
 * Resolves which part of a texture to draw: a given rectangle is returned as stored, while a
 * whole-texture sprite asks the texture for its size on each call.
 */
#include "platform/ui/Sprite.h"

namespace Platform {

Sprite::Sprite(std::shared_ptr<Texture> texture)
    : _texture(std::move(texture)) { }

Sprite::Sprite(std::shared_ptr<Texture> texture, const Rect& source)
    : _texture(std::move(texture))
    , _source(source)
    , _whole(false)
{
}

Rect Sprite::Source() const
{
    if (!_whole)
        return _source;
    if (!_texture)
        return {};
    return { 0, 0, static_cast<float>(_texture->Width()), static_cast<float>(_texture->Height()) };
}

float Sprite::AspectRatio() const
{
    Rect source = Source();
    // Avoids a division by zero.
    if (source.width <= 0 || source.height <= 0)
        return 1;
    return source.width / source.height;
}

}
