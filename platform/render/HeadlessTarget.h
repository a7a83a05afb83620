#pragma once
// A picture in memory drawn by SDL's software renderer: the same drawing as a
// window, with no display. Tests read its pixels and save it as PNG.
#include "platform/render/RenderTarget.h"
#include "platform/render/SdlContext.h"

struct SDL_Surface;

namespace Platform {

class HeadlessTarget final : public RenderTarget {
public:
    explicit HeadlessTarget(Vec2 size = { 1280, 800 });
    ~HeadlessTarget() override;
    HeadlessTarget(const HeadlessTarget&) = delete;
    HeadlessTarget& operator=(const HeadlessTarget&) = delete;

    SDL_Renderer* Renderer() const override { return _renderer; }
    Vec2 OutputSize() const override { return _size; }
    void Present() override { }
    bool SaveScreenshot(const std::filesystem::path& file) const override;

    // The colour of one output pixel; transparent black outside the picture.
    Color PixelAt(int x, int y) const;

private:
    SdlContext _sdl;
    Vec2 _size;
    SDL_Surface* _surface { nullptr };
    SDL_Renderer* _renderer { nullptr };
};

}
