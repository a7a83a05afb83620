/*
 * Supplies what render targets share by default: sleeping on the loop's wake, and a screenshot
 * read back through the SDL renderer. The screenshot copies the renderer's output into a temporary
 * surface and saves that, so it works on whatever the renderer holds at the time of the call.
 */
#include "platform/render/RenderTarget.h"

#include "platform/core/Log.h"
#include "platform/core/LoopWake.h"

#include <SDL.h>
#include <SDL_image.h>

namespace Platform {

void RenderTarget::WaitForEvent(std::chrono::nanoseconds timeout) { LoopWake::WaitFor(timeout); }

bool RenderTarget::SaveScreenshot(const std::filesystem::path& file) const
{
    SDL_Renderer* renderer = Renderer();
    if (!renderer) {
        Log::Error("Cannot take a screenshot: there is no renderer.");
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    // The surface has the same pixel format as the read below, which can then write straight into
    // its rows.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!picture) {
        Log::Error(std::string("Cannot take a screenshot: ") + SDL_GetError());
        return false;
    }
    // The viewport and clip of the last frame would limit what is read.
    SDL_Rect previousViewport;
    SDL_RenderGetViewport(renderer, &previousViewport);
    SDL_RenderSetViewport(renderer, nullptr);
    bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, picture->pixels, picture->pitch) == 0;
    // Put back before the result is looked at, so a failed read also leaves the renderer's
    // viewport as it was.
    SDL_RenderSetViewport(renderer, &previousViewport);
    if (!ok) {
        Log::Error(std::string("Cannot read the picture for a screenshot: ") + SDL_GetError());
        SDL_FreeSurface(picture);
        return false;
    }
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    ok = IMG_SavePNG(picture, file.c_str()) == 0;
    // A failed write is only logged here, so that the surface is freed on both outcomes.
    if (!ok)
        Log::Error("Cannot write the screenshot " + file.string() + ": " + IMG_GetError());
    SDL_FreeSurface(picture);
    return ok;
}

}
