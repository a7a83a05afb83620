#pragma once
// Registers the live screens' component types for layouts.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

void RegisterLiveComponents(Platform::ComponentRegistry& registry);

}
