#pragma once
// A picture to draw: a texture, or a rectangle of one (in texture pixels).
#include "platform/scene/Geometry.h"
#include "platform/ui/Texture.h"

#include <memory>

namespace Platform {

class Sprite {
public:
    Sprite() = default;
    // The whole texture.
    explicit Sprite(std::shared_ptr<Texture> texture);
    Sprite(std::shared_ptr<Texture> texture, const Rect& source);

    const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
    // In texture pixels; the whole texture when the sprite was made from one.
    Rect Source() const;
    // Width over height of the source; 1 for an empty sprite.
    float AspectRatio() const;
    explicit operator bool() const { return _texture != nullptr; }
    friend bool operator==(const Sprite& a, const Sprite& b) { return a._texture == b._texture && a.Source() == b.Source(); }

private:
    std::shared_ptr<Texture> _texture;
    Rect _source {};
    bool _whole { true };
};

}
