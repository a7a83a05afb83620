#pragma once
// Every component type layouts may name: the platform's widgets and map, the
// shell, the backend handlers and the screens.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

class AppComponents {
public:
    // Safe to call more than once.
    static void RegisterAll(Platform::ComponentRegistry& registry);
};

}
