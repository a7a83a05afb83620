#pragma once
// Every component type layouts may name: the platform's widgets and the console's
// own components.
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
