#pragma once
// Where a frame is drawn: a window on the screen or a picture in memory. Both are
// SDL renderers; the scene painter draws through Renderer() and the host presents.
#include "platform/scene/Geometry.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

struct SDL_Renderer;

namespace Platform {

class RenderTarget {
public:
    virtual ~RenderTarget() = default;

    // Null when the target could not be created.
    virtual SDL_Renderer* Renderer() const = 0;
    // The size of the drawn picture in output pixels.
    virtual Vec2 OutputSize() const = 0;
    // Shows the frame; the picture must be read (screenshots) before this.
    virtual void Present() = 0;

    // Sleeps until input arrives, another thread wakes the loop (LoopWake), or the
    // time-out passes. Without input of its own a target waits for the wake alone.
    virtual void WaitForEvent(std::chrono::nanoseconds timeout);

    // Writes the picture as it is now to a PNG file, creating its folder. False (with
    // a logged error) when it cannot.
    virtual bool SaveScreenshot(const std::filesystem::path& file) const;
};

}
