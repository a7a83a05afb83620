#pragma once
// Registers the account screens' component types for layouts.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

void RegisterAccountComponents(Platform::ComponentRegistry& registry);

}
