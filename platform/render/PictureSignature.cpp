/*
 * Folds each painter call into a running 64-bit FNV-1a hash, so the order of calls counts as well
 * as their values. Begin restarts the hash and must come before the calls of each picture; Value
 * is read after the last one.
 */
#include "platform/render/PictureSignature.h"

namespace Platform {
namespace {
// A tag leads each call's data, so a fill and a clip with the same rectangle hash differently.
enum class Call : std::uint64_t { Begin = 1,
    Fill,
    Texture,
    Text,
    PushClip,
    PopClip };
constexpr std::uint64_t fnvOffset = 14695981039346656037ull;
constexpr std::uint64_t fnvPrime = 1099511628211ull;
}

void PictureSignature::Begin(Vec2 canvasSize, Color background)
{
    _hash = fnvOffset;
    Mix(static_cast<std::uint64_t>(Call::Begin));
    Mix(canvasSize.x);
    Mix(canvasSize.y);
    Mix(background);
}

void PictureSignature::FillRect(const Rect& rect, Color color)
{
    Mix(static_cast<std::uint64_t>(Call::Fill));
    Mix(rect);
    Mix(color);
}

void PictureSignature::DrawTexture(const Texture& texture, const Rect& source, const Rect& destination, Color tint, float rotationDegrees)
{
    Mix(static_cast<std::uint64_t>(Call::Texture));
    Mix(texture.Id());
    // The version makes the hash change when a texture keeps its id but gets a new version.
    Mix(texture.Version());
    Mix(source);
    Mix(destination);
    Mix(tint);
    Mix(rotationDegrees);
}

void PictureSignature::DrawText(const TextRun& run)
{
    Mix(static_cast<std::uint64_t>(Call::Text));
    // The length goes in first to mark where the text ends and the numbers after it begin.
    Mix(static_cast<std::uint64_t>(run.text.size()));
    Mix(run.text);
    Mix(run.origin.x);
    Mix(run.origin.y);
    Mix(run.fontSize);
    Mix(static_cast<std::uint64_t>(run.style));
    Mix(run.color);
    Mix(run.outlineWidth);
    Mix(run.outlineColor);
}

void PictureSignature::PushClip(const Rect& rect)
{
    Mix(static_cast<std::uint64_t>(Call::PushClip));
    Mix(rect);
}

void PictureSignature::PopClip() { Mix(static_cast<std::uint64_t>(Call::PopClip)); }

void PictureSignature::Mix(const void* bytes, std::size_t count)
{
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        // The XOR comes before the multiplication, as FNV-1a requires; the product wraps modulo
        // 2^64.
        _hash ^= byte[i];
        _hash *= fnvPrime;
    }
}

void PictureSignature::Mix(const Rect& rect)
{
    Mix(rect.x);
    Mix(rect.y);
    Mix(rect.width);
    Mix(rect.height);
}

void PictureSignature::Mix(Color color)
{
    Mix(color.r);
    Mix(color.g);
    Mix(color.b);
    Mix(color.a);
}

}
