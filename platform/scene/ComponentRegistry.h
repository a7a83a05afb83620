#pragma once
// Knows every component type that layouts may name, by its type name.
// Each library registers its own types once at start-up (RegisterUiComponents and
// the like); the layout loader creates components through it.
#include "platform/scene/Component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    static ComponentRegistry& Global();

    template <class T>
    void Register()
    {
        Register(T::StaticTypeName(), [] { return std::make_unique<T>(); });
    }
    void Register(std::string_view typeName, Factory factory);
    bool Has(std::string_view typeName) const;
    // nullptr when the type is unknown.
    std::unique_ptr<Component> Create(std::string_view typeName) const;

private:
    std::map<std::string, Factory, std::less<>> _factories;
};

}
