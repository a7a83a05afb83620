#pragma once
// The console's window: resizable, with a hardware renderer when one is available
// and SDL's software renderer otherwise. Input is read from SDL's event queue by the
// host; the window only knows its sizes and how to sleep until the next event.
#include "platform/core/Application.h"
#include "platform/render/RenderTarget.h"
#include "platform/render/SdlContext.h"

#include <string>

struct SDL_Window;

namespace Platform {

class Window final : public RenderTarget {
public:
    // The window's icon among the resources; the desktop entry's icon is the same picture.
    static constexpr const char* IconResource = "icons/quorvane.png";

    Window(const std::string& title, Vec2 size);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool IsOpen() const { return _window && _renderer; }
    SDL_Window* Handle() const { return _window; }
    SDL_Renderer* Renderer() const override { return _renderer; }
    // In output pixels (more than WindowSize on high-density screens).
    Vec2 OutputSize() const override;
    // In window points, the unit of mouse coordinates.
    Vec2 WindowSize() const;
    // Shows the frame, and keeps the screen awake while the application's sleep
    // time-out says never to sleep.
    void Present() override;
    // Waits on SDL's event queue; a wake from another thread arrives there as an
    // event of its own, which input handling ignores.
    void WaitForEvent(std::chrono::nanoseconds timeout) override;

private:
    void SetIcon();

    SdlContext _sdl;
    bool _videoStarted { false };
    SDL_Window* _window { nullptr };
    SDL_Renderer* _renderer { nullptr };
    SleepTimeout _appliedSleepTimeout { SleepTimeout::SystemSetting };
};

}
