#pragma once
// Registers the component types shared by the screens for layouts.
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

void RegisterCommonComponents(Platform::ComponentRegistry& registry);

}
