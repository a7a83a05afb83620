#pragma once
// Registers the map's component types for layouts.
namespace Platform {

class ComponentRegistry;

void RegisterMapComponents(ComponentRegistry& registry);

}
