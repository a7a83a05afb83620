#pragma once
namespace Platform {
class ComponentRegistry;
}

namespace ZELK {

// The team chat and the notification composer, with their rows.
void RegisterCommsComponents(Platform::ComponentRegistry& registry);

}
