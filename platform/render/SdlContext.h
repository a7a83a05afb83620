#pragma once
// Keeps SDL's event subsystem (quit requests, signals), SDL_ttf and SDL_image
// initialised while any holder lives. Windows, headless targets and font libraries
// each hold one, so the libraries are started on first use and shut down after the
// last user is gone. Only a window needs a video driver, and it starts one itself:
// headless drawing works on a machine with none.
#include <string>

namespace Platform {

class SdlContext {
public:
    SdlContext();
    ~SdlContext();
    SdlContext(const SdlContext&) = delete;
    SdlContext& operator=(const SdlContext&) = delete;

    // False when SDL or one of its libraries could not start; Error() says why.
    bool Ok() const { return _ok; }
    const std::string& Error() const { return _error; }

private:
    bool _ok { false };
    std::string _error;
};

}
