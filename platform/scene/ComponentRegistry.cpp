/*
 * Maps type names to factories, so that a component can be created from a name in text.
 */
#include "platform/scene/ComponentRegistry.h"

namespace Platform {

ComponentRegistry& ComponentRegistry::Global()
{
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Register(std::string_view typeName, Factory factory)
{
    // Registering a name again replaces its factory.
    _factories.insert_or_assign(std::string(typeName), std::move(factory));
}

bool ComponentRegistry::Has(std::string_view typeName) const { return _factories.find(typeName) != _factories.end(); }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) const
{
    // The map's transparent comparison finds a string_view without building a string.
    auto found = _factories.find(typeName);
    return found == _factories.end() ? nullptr : found->second();
}

}
