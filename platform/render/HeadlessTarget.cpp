/*
 * Keeps a 32-bit surface in memory and a software renderer that draws straight into it, so pixels
 * and screenshots are read from the surface itself. The surface must exist before the renderer,
 * and a failed step is logged and leaves the later pointers null.
 */
#include "platform/render/HeadlessTarget.h"

#include "platform/core/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace Platform {

HeadlessTarget::HeadlessTarget(Vec2 size)
    : _size(size)
{
    if (!_sdl.Ok())
        return;
    int width = static_cast<int>(size.x);
    int height = static_cast<int>(size.y);
    // SDL's software blitters have fast paths into ARGB8888.
    _surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!_surface) {
        Log::Error(std::string("Cannot create the headless picture: ") + SDL_GetError());
        return;
    }
    _renderer = SDL_CreateSoftwareRenderer(_surface);
    if (!_renderer)
        Log::Error(std::string("Cannot create the headless renderer: ") + SDL_GetError());
}

HeadlessTarget::~HeadlessTarget()
{
    // The renderer draws into the surface, so it goes first.
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_surface)
        SDL_FreeSurface(_surface);
}

Color HeadlessTarget::PixelAt(int x, int y) const
{
    if (!_surface || x < 0 || y < 0 || x >= _surface->w || y >= _surface->h)
        return { 0, 0, 0, 0 };
    Uint32 pixel;
    // Rows are pitch bytes apart, which may be more than width times 4. With a pitch of 5120,
    // pixel (2, 1) starts at byte 5120 + 8 = 5128.
    std::memcpy(&pixel, static_cast<const std::uint8_t*>(_surface->pixels) + y * _surface->pitch + x * 4, sizeof pixel);
    Uint8 r, g, b, a;
    SDL_GetRGBA(pixel, _surface->format, &r, &g, &b, &a);
    return Color::FromBytes(r, g, b, a);
}

bool HeadlessTarget::SaveScreenshot(const std::filesystem::path& file) const
{
    if (!_surface) {
        Log::Error("Cannot take a screenshot: the headless picture was not created.");
        return false;
    }
    // The error code only keeps create_directories from throwing; a folder that could not be made
    // shows up as a failed save below.
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    if (IMG_SavePNG(_surface, file.c_str()) != 0) {
        Log::Error("Cannot write the screenshot " + file.string() + ": " + IMG_GetError());
        return false;
    }
    return true;
}

}
