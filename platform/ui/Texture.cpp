/*
 * Stores an image row by row as four bytes per pixel, in the order red, green, blue, alpha. Pixels
 * are written and read by coordinates: writes outside the image are ignored and reads there give
 * transparent black. The constructor takes a new id from a shared atomic counter, while Fill and
 * Resize keep the id and advance the version.
 */
#include "platform/ui/Texture.h"

#include <algorithm>
#include <atomic>

namespace Platform {

namespace {
std::atomic<std::uint64_t> nextTextureId { 1 };
}

// Negative sizes become 0. The buffer's size is computed from _width and _height, so both must be
// declared ahead of _pixels.
Texture::Texture(int width, int height, FilterMode filter)
    : _width(std::max(0, width))
    , _height(std::max(0, height))
    , _filter(filter)
    , _id(nextTextureId++)
    , _pixels(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4, 0)
{
}

void Texture::SetPixel(int x, int y, Color color)
{
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return;
    // At width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
    _pixels[at] = color.R8();
    _pixels[at + 1] = color.G8();
    _pixels[at + 2] = color.B8();
    _pixels[at + 3] = color.A8();
}

Color Texture::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return { 0, 0, 0, 0 };
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) + static_cast<std::size_t>(x)) * 4;
    return Color::FromBytes(_pixels[at], _pixels[at + 1], _pixels[at + 2], _pixels[at + 3]);
}

void Texture::Fill(Color color)
{
    std::uint8_t bytes[4] = { color.R8(), color.G8(), color.B8(), color.A8() };
    for (std::size_t at = 0; at < _pixels.size(); at += 4)
        std::copy(bytes, bytes + 4, _pixels.begin() + static_cast<std::ptrdiff_t>(at));
    ++_version;
}

void Texture::Resize(int width, int height)
{
    _width = std::max(0, width);
    _height = std::max(0, height);
    // Old pixels aren't carried over; the whole image becomes transparent black.
    _pixels.assign(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4, 0);
    ++_version;
}

}
