#pragma once
// Keeps SDL's video subsystem, SDL_ttf and SDL_image initialised while any holder
// lives. Windows, headless targets and renderers each hold one, so the libraries
// are started on first use and shut down after the last user is gone.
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
