#pragma once
// Registers the live match screens' component types for layouts.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

void RegisterLiveComponents(Platform::ComponentRegistry& registry);

}
