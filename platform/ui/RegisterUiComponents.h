#pragma once
// Registers every widget type of this library for layouts.
namespace Platform {

class ComponentRegistry;

void RegisterUiComponents(ComponentRegistry& registry);

}
