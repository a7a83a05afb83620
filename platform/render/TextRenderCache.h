#pragma once
// Text runs rendered once to textures and kept while they are drawn.
//
// Each run (one line of text at a face, pixel size and outline width) is rendered
// white the first time it is asked for; colour and opacity are applied when it is
// drawn, so a colour change does not render again. Looking a run up does not
// allocate, so an unchanged frame costs no heap work. Runs not asked for during
// `evictAfterFrames` frames are released at the end of a frame.
#include "platform/render/FontLibrary.h"
#include "platform/scene/Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace Platform {

struct TextRunStyle {
    FontFace face { FontFace::Regular };
    // In output pixels.
    int pixelSize { 16 };
    // The glyphs' outline alone, in output pixels; 0 renders the glyphs themselves.
    int outline { 0 };

    friend bool operator==(const TextRunStyle&, const TextRunStyle&) = default;
};

struct RenderedText {
    SDL_Texture* texture { nullptr };
    // In output pixels.
    int width { 0 };
    int height { 0 };
};

class TextRenderCache {
public:
    TextRenderCache(SDL_Renderer* renderer, FontLibrary& fonts);
    ~TextRenderCache();
    TextRenderCache(const TextRenderCache&) = delete;
    TextRenderCache& operator=(const TextRenderCache&) = delete;

    // The rendered run; an empty run (no texture) for empty text or when no font is
    // available.
    RenderedText Get(std::string_view text, const TextRunStyle& style);
    // Releases runs that were not used for a while; call once per drawn frame.
    void EndFrame();
    void Clear();

    std::size_t Size() const { return _runs.size(); }
    // How many runs were rendered since the cache was made (tests and benchmarks).
    std::uint64_t RenderCount() const { return _renderCount; }

    int evictAfterFrames { 300 };

private:
    struct Key {
        std::string text;
        TextRunStyle style;
    };
    struct KeyView {
        std::string_view text;
        TextRunStyle style;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& key) const;
        std::size_t operator()(const Key& key) const { return (*this)(KeyView { key.text, key.style }); }
    };
    struct Equal {
        using is_transparent = void;
        static KeyView View(const Key& key) { return { key.text, key.style }; }
        static const KeyView& View(const KeyView& key) { return key; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return View(a).text == View(b).text && View(a).style == View(b).style;
        }
    };
    struct Entry {
        RenderedText run;
        std::int64_t lastUsedFrame { 0 };
    };

    RenderedText Render(std::string_view text, const TextRunStyle& style);

    SDL_Renderer* _renderer;
    FontLibrary& _fonts;
    std::unordered_map<Key, Entry, Hash, Equal> _runs;
    std::int64_t _frame { 0 };
    std::uint64_t _renderCount { 0 };
};

}
