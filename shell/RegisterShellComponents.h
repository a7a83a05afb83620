#pragma once
// Registers every component type of the shell for layouts, and connects the shell
// to the pieces below it that cannot name it: the authentication handler's
// re-lookup of the layer stack, and the test driver's search of the top layer
// first. Call it once at start-up, after the platform's own registrations; calling
// it again changes nothing.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

void RegisterShellComponents(Platform::ComponentRegistry& registry);

}
