#pragma once
// Registers the match screens' component types for layouts.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

void RegisterMatchComponents(Platform::ComponentRegistry& registry);

}
