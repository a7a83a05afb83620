#pragma once
// The painter that draws with an SDL renderer: a window's or a headless target's.
//
// The scene is laid out in logical pixels; the painter maps them to output pixels
// through a LogicalViewport, so text is rasterised at the output's own size and
// stays sharp when the window is scaled. Text runs and model textures are cached
// (TextRenderCache, TextureUploadCache), and the clip stack keeps its storage, so a
// frame that draws what the previous one drew allocates nothing.
#include "platform/render/FontLibrary.h"
#include "platform/render/LogicalViewport.h"
#include "platform/render/SdlFontMetrics.h"
#include "platform/render/SpriteAtlas.h"
#include "platform/render/TextRenderCache.h"
#include "platform/render/TextureUploadCache.h"
#include "platform/ui/Painter.h"

#include <vector>

struct SDL_Renderer;

namespace Platform {

class SdlPainter final : public Painter {
public:
    explicit SdlPainter(SDL_Renderer* renderer);
    ~SdlPainter() override;
    SdlPainter(const SdlPainter&) = delete;
    SdlPainter& operator=(const SdlPainter&) = delete;

    // Makes this painter's font metrics the ones text is laid out with, until the
    // painter goes away.
    void InstallMetrics();

    // Clears the output (bars black, the logical screen `background`) and starts
    // drawing through `viewport`.
    void BeginFrame(const LogicalViewport& viewport, Color background);
    // Ends the frame's drawing and ages the caches.
    void EndFrame();

    void FillRect(const Rect& rect, Color color) override;
    void DrawTexture(const Texture& texture, const Rect& source, const Rect& destination, Color tint, float rotationDegrees = 0) override;
    // Sprites drawn at their own size on whole pixels go out as one geometry batch
    // from the sprite atlas; any other is drawn on its own, in its turn.
    void DrawSprites(std::span<const Sprite> sprites, Color tint) override;
    void DrawText(const TextRun& run) override;
    void PushClip(const Rect& rect) override;
    void PopClip() override;
    const FontMetrics& Metrics() const override { return _metrics; }

    const LogicalViewport& Viewport() const { return _viewport; }
    TextRenderCache& Texts() { return _texts; }
    TextureUploadCache& Textures() { return _textures; }

private:
    void ApplyClip();
    void FlushSprites();

    SDL_Renderer* _renderer;
    FontLibrary _fonts;
    SdlFontMetrics _metrics;
    TextRenderCache _texts;
    TextureUploadCache _textures;
    SpriteAtlas _atlas;
    // The batch being filled, kept from frame to frame.
    std::vector<SDL_Vertex> _vertices;
    std::vector<int> _indices;
    LogicalViewport _viewport;
    // Clips in output pixels, each already intersected with the one below it.
    std::vector<Rect> _clips;
    bool _metricsInstalled { false };
};

}
