/*
 * Opens an SDL window with its renderer, presents frames, and lets the main loop sleep until an
 * event or a wake arrives. Setup stops early when SDL, the video driver or the window fails; the
 * handles then stay null, and the size queries, Present and the destructor check for that. A wake
 * reaches the sleeping loop through PushWakeEvent, which posts an SDL event whose type and queued
 * flag live in atomics outside the class, because the notifier is a plain function.
 */
#include "platform/render/Window.h"

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/LoopWake.h"
#include "platform/core/Paths.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>

namespace Platform {
namespace {
// Zero until a window has registered a type; PushWakeEvent posts nothing before that.
std::atomic<Uint32> wakeEventType { 0 };
// Set while a wake event is in SDL's queue, so a burst of posts pushes one event.
std::atomic<bool> wakeEventQueued { false };

void PushWakeEvent()
{
    Uint32 type = wakeEventType.load(std::memory_order_acquire);
    if (type == 0 || wakeEventQueued.exchange(true, std::memory_order_acq_rel))
        return;
    SDL_Event event {};
    event.type = type;
    SDL_PushEvent(&event);
}
}

Window::Window(const std::string& title, Vec2 size)
{
    if (!_sdl.Ok())
        return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("SDL could not start a video driver: ") + SDL_GetError());
        return;
    }
    // Set only after success, so the destructor gives back the video subsystem exactly when this
    // window started it.
    _videoStarted = true;
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(size.x),
        static_cast<int>(size.y), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        Log::Error(std::string("Cannot open the window: ") + SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(_window, 320, 200);
    SetIcon();
    // The frame pacer sets the rate, so the renderer does not wait for vertical sync.
    _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED);
    if (!_renderer) {
        Log::Warning(std::string("No hardware renderer (") + SDL_GetError() + "); drawing in software.");
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!_renderer)
        Log::Error(std::string("Cannot create a renderer for the window: ") + SDL_GetError());
    // The type is registered once per process and reused by later windows. SDL returns (Uint32)-1
    // when it has no types left; the value then stays 0 and no wake events are posted.
    if (wakeEventType.load() == 0)
        if (Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1))
            wakeEventType.store(type, std::memory_order_release);
    // Installed after the type is stored, so the first wake already finds a type to post.
    LoopWake::SetNotifier(&PushWakeEvent);
}

void Window::SetIcon()
{
    auto file = Paths::Resource(IconResource);
    SDL_Surface* icon = IMG_Load(file.c_str());
    if (!icon) {
        Log::Warning("The window has no icon: " + file.string() + " cannot be read (" + IMG_GetError() + ").");
        return;
    }
    // SDL keeps its own copy of the icon's pixels, so the surface can be freed right after.
    SDL_SetWindowIcon(_window, icon);
    SDL_FreeSurface(icon);
}

Window::~Window()
{
    // The notifier goes first, so that later wakes do not post to a video system being shut down.
    // The rest is released in the reverse order of creation, and the _sdl member follows after
    // this body.
    LoopWake::SetNotifier(nullptr);
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_window)
        SDL_DestroyWindow(_window);
    if (_videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Vec2 Window::OutputSize() const
{
    int width = 0;
    int height = 0;
    if (_renderer)
        SDL_GetRendererOutputSize(_renderer, &width, &height);
    return { static_cast<float>(width), static_cast<float>(height) };
}

Vec2 Window::WindowSize() const
{
    int width = 0;
    int height = 0;
    if (_window)
        SDL_GetWindowSize(_window, &width, &height);
    return { static_cast<float>(width), static_cast<float>(height) };
}

void Window::Present()
{
    if (_renderer)
        SDL_RenderPresent(_renderer);
    // The screen may go dark while the application allows it.
    SleepTimeout timeout = Application::ScreenSleepTimeout();
    if (timeout != _appliedSleepTimeout) {
        _appliedSleepTimeout = timeout;
        timeout == SleepTimeout::NeverSleep ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    }
}

void Window::WaitForEvent(std::chrono::nanoseconds timeout)
{
    // In this order, a wake given at any moment either is seen by Take or pushes a
    // fresh event that ends the wait.
    wakeEventQueued.store(false, std::memory_order_release);
    // An event left over from an earlier wake would end the wait below at once, although there is
    // nothing new to do.
    if (Uint32 type = wakeEventType.load(std::memory_order_acquire))
        SDL_FlushEvent(type);
    if (LoopWake::Take())
        return;
    // Rounded up so that a short wait does not become a busy loop: 0.3 ms gives 1 and 1.2 ms gives
    // 2. Zero or less also waits 1 ms, and five minutes is cut to 60,000 ms, so the caller must
    // expect to return early.
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    // With a null event SDL leaves what arrived in the queue, where the host's input reading finds
    // it.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::clamp<long long>(milliseconds, 1, 60'000)));
    // Takes a wake that came during the wait, so that it is not left for the next call's first
    // Take. The result does not matter, as the wait is over either way.
    LoopWake::Take();
}

}
