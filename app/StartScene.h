#pragma once
// The console's start: the start scene "Scenes/Start" (the layer stack with its
// pool and loader, the content and overlay roots, the navigation bar) and the
// backend handlers beside it. Creating the scene starts everything else: the
// loader loads the layer set "Splash" and pushes the start screen.
namespace Platform {
class Scene;
class ViewObject;
}

namespace ZELK {

class StartScene {
public:
    static constexpr const char* path = "Scenes/Start";

    // Instantiates the start scene into `scene` (which must be current) and sets up
    // the authentication and database handlers; nullptr (with an error line) when
    // the layout cannot be loaded.
    static Platform::ViewObject* Load(Platform::Scene& scene);
};

}
