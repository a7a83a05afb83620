/*
 * Draws a frame's rectangles, pictures, sprites and text through an SDL renderer, converting
 * logical positions to output pixels with the viewport stored by BeginFrame. BeginFrame must come
 * first: it resets the clip stack, clears the picture and pushes the base clip that PushClip
 * narrows and PopClip returns to. Sprites that can be copied unscaled are gathered as quads and
 * sent in batches by FlushSprites, while other drawing goes to SDL at once. EndFrame lifts the
 * clip and closes the frame for the text and texture stores. Without a renderer the drawing calls
 * do nothing.
 */
#include "platform/render/SdlPainter.h"

#include "platform/core/Log.h"

#include <SDL.h>

#include <cmath>

namespace Platform {
namespace {
// Modulation stays on a texture until it is changed, and the same texture may be drawn again in
// another colour, so it is set before each copy.
void SetModulation(SDL_Texture* texture, Color color)
{
    SDL_SetTextureColorMod(texture, color.R8(), color.G8(), color.B8());
    SDL_SetTextureAlphaMod(texture, color.A8());
}

SDL_FRect ToSdl(const Rect& rect) { return { rect.x, rect.y, rect.width, rect.height }; }
}

SdlPainter::SdlPainter(SDL_Renderer* renderer)
    : _renderer(renderer)
    , _metrics(_fonts)
    , _texts(renderer, _fonts)
    , _textures(renderer)
    , _atlas(renderer)
{
    // Room for ordinary nesting without allocating; deeper nesting still works, as the vector
    // grows.
    _clips.reserve(32);
}

// The current metrics must not point at _metrics once it is destroyed. They are reset only if this
// painter installed them and nobody has replaced them since.
SdlPainter::~SdlPainter()
{
    if (_metricsInstalled && &FontMetrics::Current() == &_metrics)
        FontMetrics::SetCurrent(nullptr);
}

void SdlPainter::InstallMetrics()
{
    // Without a font the current metrics are left as they are, and _metricsInstalled stays false,
    // so the destructor has nothing to undo.
    if (!_metrics.HasFont()) {
        Log::Warning("No font could be opened: text is laid out with a fixed-width stand-in.");
        return;
    }
    FontMetrics::SetCurrent(&_metrics);
    _metricsInstalled = true;
}

void SdlPainter::BeginFrame(const LogicalViewport& viewport, Color background)
{
    _viewport = viewport;
    // Drops clips left over from a frame whose pushes and pops did not match.
    _clips.clear();
    if (!_renderer)
        return;
    _atlas.BeginFrame();
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    // The whole output is cleared to black first and only the viewport's area gets the background
    // colour, so whatever lies outside that area stays black.
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    Rect area = _viewport.Area();
    _clips.push_back(area);
    ApplyClip();
    // The background's own alpha is not used; the area is filled as opaque.
    SDL_SetRenderDrawColor(_renderer, background.R8(), background.G8(), background.B8(), 255);
    SDL_FRect fill = ToSdl(area);
    SDL_RenderFillRectF(_renderer, &fill);
}

void SdlPainter::EndFrame()
{
    if (_renderer)
        SDL_RenderSetClipRect(_renderer, nullptr);
    // Called even without a renderer, so both stores see the end of each frame.
    _texts.EndFrame();
    _textures.EndFrame();
}

void SdlPainter::FillRect(const Rect& rect, Color color)
{
    if (!_renderer || color.a <= 0)
        return;
    // Opaque fills need no blending, which the software renderer does per pixel.
    SDL_SetRenderDrawBlendMode(_renderer, color.A8() == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(_renderer, color.R8(), color.G8(), color.B8(), color.A8());
    SDL_FRect output = ToSdl(_viewport.ToOutput(rect));
    SDL_RenderFillRectF(_renderer, &output);
}

void SdlPainter::DrawTexture(const Texture& texture, const Rect& source, const Rect& destination, Color tint, float rotationDegrees)
{
    if (!_renderer || tint.a <= 0)
        return;
    // Null when the texture could not be had for this renderer; the picture is then left out and
    // the rest of the frame goes on.
    SDL_Texture* uploaded = _textures.Get(texture);
    if (!uploaded)
        return;
    SetModulation(uploaded, tint);
    // The source is in the texture's own pixels and is not scaled by the viewport. A width that
    // rounds to 0, such as 0.4, draws nothing.
    SDL_Rect sourcePixels { static_cast<int>(std::lround(source.x)), static_cast<int>(std::lround(source.y)),
        static_cast<int>(std::lround(source.width)), static_cast<int>(std::lround(source.height)) };
    if (sourcePixels.w <= 0 || sourcePixels.h <= 0)
        return;
    SDL_FRect output = ToSdl(_viewport.ToOutput(destination));
    if (rotationDegrees == 0)
        SDL_RenderCopyF(_renderer, uploaded, &sourcePixels, &output);
    else
        SDL_RenderCopyExF(_renderer, uploaded, &sourcePixels, &output, rotationDegrees, nullptr, SDL_FLIP_NONE);
}

// Draws the sprites in the order given, batching neighbours that the atlas can serve. Each
// sprite's opacity multiplies the alpha of the shared tint: 0.5 with 0.5 gives 0.25.
void SdlPainter::DrawSprites(std::span<const Sprite> sprites, Color tint)
{
    if (!_renderer || tint.a <= 0)
        return;
    constexpr float atlasSize = SpriteAtlas::Size;
    for (const auto& sprite : sprites) {
        Color spriteTint = tint.WithAlpha(tint.a * sprite.opacity);
        SDL_Color color { spriteTint.R8(), spriteTint.G8(), spriteTint.B8(), spriteTint.A8() };
        SDL_FRect output = ToSdl(_viewport.ToOutput(sprite.destination));
        // Only a picture copied pixel for pixel looks the same from the atlas: a scaled
        // one keeps its own filter.
        SDL_Rect where;
        // A picture of 32 by 32 drawn at 32 by 32 from x 100 qualifies; the same one at x 100.5 or
        // at twice the size does not. Place is asked last, so pictures that fail the cheaper tests
        // never take room in the atlas.
        bool batched = output.w == static_cast<float>(sprite.texture->Width()) && output.h == static_cast<float>(sprite.texture->Height())
            && output.x == std::floor(output.x) && output.y == std::floor(output.y) && _atlas.Place(*sprite.texture, where);
        if (!batched) {
            // The waiting quads must be drawn before this sprite, or sprites that come earlier in
            // the list would end up on top of it.
            FlushSprites();
            Painter::DrawTexture(*sprite.texture, sprite.destination, spriteTint);
            continue;
        }
        // SDL_RenderGeometry takes texture positions as fractions from 0 to 1, so pixels are
        // divided by the atlas size. If the atlas were 1000 wide, a picture 50 wide at x 250 would
        // span 0.25 to 0.3.
        float left = static_cast<float>(where.x) / atlasSize;
        float top = static_cast<float>(where.y) / atlasSize;
        float right = static_cast<float>(where.x + where.w) / atlasSize;
        float bottom = static_cast<float>(where.y + where.h) / atlasSize;
        // The corners go clockwise from the top left; the indices in FlushSprites rely on this
        // order.
        _vertices.push_back({ { output.x, output.y }, color, { left, top } });
        _vertices.push_back({ { output.x + output.w, output.y }, color, { right, top } });
        _vertices.push_back({ { output.x + output.w, output.y + output.h }, color, { right, bottom } });
        _vertices.push_back({ { output.x, output.y + output.h }, color, { left, bottom } });
    }
    FlushSprites();
}

void SdlPainter::FlushSprites()
{
    if (_vertices.empty())
        return;
    std::size_t quads = _vertices.size() / 4;
    // The indices depend only on the quad's number, so they are kept between batches and only
    // extended when a batch is larger than those before. Quad 2 starts at vertex 8 and gives the
    // triangles 8, 9, 10 and 8, 10, 11.
    for (auto quad = _indices.size() / 6; quad < quads; ++quad) {
        int first = static_cast<int>(quad * 4);
        _indices.insert(_indices.end(), { first, first + 1, first + 2, first, first + 2, first + 3 });
    }
    // The count comes from quads and not from the size of _indices, which may still hold entries
    // of an earlier, larger batch.
    SDL_RenderGeometry(_renderer, _atlas.Atlas(), _vertices.data(), static_cast<int>(_vertices.size()), _indices.data(), static_cast<int>(quads * 6));
    _vertices.clear();
}

void SdlPainter::DrawText(const TextRun& run)
{
    if (!_renderer || run.text.empty())
        return;
    float scale = _viewport.Scale();
    TextRunStyle style;
    style.face = SdlFontMetrics::FaceOf(run.style);
    // Text is rasterised at its final size instead of being stretched: font size 14 at scale 1.5
    // gives 21 pixels. The minimum of 1 keeps tiny text from asking for a size of 0.
    style.pixelSize = std::max(1, static_cast<int>(std::lround(run.fontSize * scale)));
    // Whole output pixels keep the glyphs as sharp as they were rasterised.
    Vec2 origin = _viewport.ToOutput(run.origin);
    origin = { std::round(origin.x), std::round(origin.y) };
    // The outline is drawn before the glyphs so that they lie on top of it. It has its own colour
    // and still shows when the text colour is fully transparent.
    if (run.outlineWidth > 0 && run.outlineColor.a > 0) {
        TextRunStyle outlined = style;
        outlined.outline = std::max(1, static_cast<int>(std::lround(run.outlineWidth * scale)));
        RenderedText ring = _texts.Get(run.text, outlined);
        if (ring.texture) {
            SetModulation(ring.texture, run.outlineColor);
            // Moved up and left by the outline's width, so that the letters inside it line up with
            // the plain glyphs: with an outline of 2 and an origin at 100 it starts at 98.
            SDL_FRect output { origin.x - outlined.outline, origin.y - outlined.outline, static_cast<float>(ring.width), static_cast<float>(ring.height) };
            SDL_RenderCopyF(_renderer, ring.texture, nullptr, &output);
        }
    }
    if (run.color.a <= 0)
        return;
    RenderedText glyphs = _texts.Get(run.text, style);
    if (!glyphs.texture)
        return;
    SetModulation(glyphs.texture, run.color);
    SDL_FRect output { origin.x, origin.y, static_cast<float>(glyphs.width), static_cast<float>(glyphs.height) };
    SDL_RenderCopyF(_renderer, glyphs.texture, nullptr, &output);
}

void SdlPainter::PushClip(const Rect& rect)
{
    Rect output = _viewport.ToOutput(rect);
    // Clips are kept in output pixels and already cut to their parent, so the last one alone is
    // enough. A parent from 0 to 100 and a child from 50 to 150 leave 50 to 100.
    _clips.push_back(_clips.empty() ? output : output.Intersect(_clips.back()));
    ApplyClip();
}

void SdlPainter::PopClip()
{
    // The base clip (the logical screen) pushed by BeginFrame stays.
    if (_clips.size() > 1)
        _clips.pop_back();
    ApplyClip();
}

void SdlPainter::ApplyClip()
{
    if (!_renderer)
        return;
    if (_clips.empty()) {
        SDL_RenderSetClipRect(_renderer, nullptr);
        return;
    }
    const Rect& clip = _clips.back();
    // The edges are rounded, not the width, so areas that share an edge meet without a gap. A clip
    // at 10.4 with width 10.3 runs from 10 to 21, giving 11 pixels.
    int left = static_cast<int>(std::lround(clip.x));
    int top = static_cast<int>(std::lround(clip.y));
    int right = static_cast<int>(std::lround(clip.Right()));
    int bottom = static_cast<int>(std::lround(clip.Bottom()));
    // An empty clip must hide everything; a pixel outside the output does that on
    // every renderer, where a zero-sized rectangle is not handled alike by all.
    SDL_Rect pixels { left, top, std::max(0, right - left), std::max(0, bottom - top) };
    if (pixels.w == 0 || pixels.h == 0)
        pixels = { -10, -10, 1, 1 };
    SDL_RenderSetClipRect(_renderer, &pixels);
}

}
