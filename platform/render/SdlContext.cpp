/*
 * Counts the living holders and ties three library starts to that count: the first holder starts
 * them, the last one stops them. The outcome is shared, so a holder made while another lives
 * copies its result and does not retry a failed start. Once the count is back at zero, the next
 * holder tries again.
 */
#include "platform/render/SdlContext.h"

#include "platform/core/Log.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace Platform {
namespace {
// The frame loop and every SDL call run on the main thread, so a plain counter is enough.
int holders = 0;
bool started = false;
std::string startError;

bool Start()
{
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        startError = std::string("SDL could not start its event subsystem: ") + SDL_GetError();
        return false;
    }
    if (TTF_Init() != 0) {
        startError = std::string("SDL_ttf could not start: ") + TTF_GetError();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        return false;
    }
    // IMG_Init returns the formats it has ready, not an error code, so the PNG bit is tested.
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        startError = std::string("SDL_image could not start its PNG support: ") + IMG_GetError();
        TTF_Quit();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        return false;
    }
    return true;
}
}

SdlContext::SdlContext()
{
    if (holders == 0) {
        started = Start();
        if (!started)
            Log::Error(startError);
    }
    ++holders;
    _ok = started;
    _error = started ? std::string() : startError;
}

SdlContext::~SdlContext()
{
    if (--holders > 0 || !started)
        return;
    IMG_Quit();
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    started = false;
}

}
