/*
 * Turns text runs into white SDL textures and hands out the same texture for as long as a run
 * stays in use. Get looks the run up by text and style, stamps it with the current frame and calls
 * Render only on a miss. EndFrame advances the frame count those stamps are compared with, so
 * eviction depends on it being called once per frame.
 */
#include "platform/render/TextRenderCache.h"

#include "platform/core/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>

namespace Platform {

std::size_t TextRenderCache::Hash::operator()(const KeyView& key) const
{
    // Key forwards to this overload, so a stored key and a view of the same run hash alike, which
    // lookup without building a string depends on.
    std::size_t hash = std::hash<std::string_view> {}(key.text);
    auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
    mix(static_cast<std::size_t>(key.style.face));
    mix(static_cast<std::size_t>(key.style.pixelSize));
    mix(static_cast<std::size_t>(key.style.outline));
    return hash;
}

TextRenderCache::TextRenderCache(SDL_Renderer* renderer, FontLibrary& fonts)
    : _renderer(renderer), _fonts(fonts) { }

TextRenderCache::~TextRenderCache() { Clear(); }

void TextRenderCache::Clear()
{
    for (auto& [key, entry] : _runs)
        if (entry.run.texture)
            SDL_DestroyTexture(entry.run.texture);
    _runs.clear();
}

RenderedText TextRenderCache::Get(std::string_view text, const TextRunStyle& style)
{
    if (text.empty() || !_renderer)
        return {};
    if (auto found = _runs.find(KeyView { text, style }); found != _runs.end()) {
        found->second.lastUsedFrame = _frame;
        return found->second.run;
    }
    RenderedText run = Render(text, style);
    // A failed render is stored as well, as a run without a texture, so it is neither tried nor
    // logged again until the entry is evicted or cleared.
    _runs.emplace(Key { std::string(text), style }, Entry { run, _frame });
    return run;
}

RenderedText TextRenderCache::Render(std::string_view text, const TextRunStyle& style)
{
    TTF_Font* font = _fonts.Get(style.face, style.pixelSize);
    if (!font)
        return {};
    ++_renderCount;
    std::string terminated(text);
    const SDL_Color white { 255, 255, 255, 255 };
    // Fonts are shared between runs, so the outline is set for this render only.
    TTF_SetFontOutline(font, style.outline);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, terminated.c_str(), white);
    // Reset before the result is checked, so a failed render does not leave its outline on the
    // shared font either.
    TTF_SetFontOutline(font, 0);
    if (!surface) {
        Log::Error(std::string("Cannot render a text run: ") + TTF_GetError());
        return {};
    }
    RenderedText run;
    run.width = surface->w;
    run.height = surface->h;
    run.texture = SDL_CreateTextureFromSurface(_renderer, surface);
    SDL_FreeSurface(surface);
    if (!run.texture) {
        Log::Error(std::string("Cannot upload a text run: ") + SDL_GetError());
        return {};
    }
    SDL_SetTextureBlendMode(run.texture, SDL_BLENDMODE_BLEND);
    return run;
}

void TextRenderCache::EndFrame()
{
    ++_frame;
    // The sweep runs on every 60th frame only, so a run can outlive the limit a little: with 300,
    // one last used at frame 0 survives the sweep at 300 (300 is not more than 300) and goes at
    // 360.
    if (_frame % 60 != 0)
        return;
    for (auto it = _runs.begin(); it != _runs.end();) {
        if (_frame - it->second.lastUsedFrame > evictAfterFrames) {
            if (it->second.run.texture)
                SDL_DestroyTexture(it->second.run.texture);
            it = _runs.erase(it);
        } else {
            ++it;
        }
    }
}

}
