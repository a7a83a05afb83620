// The layout loader over every component the console registers: a layout is built
// or refused with an error, and a built one can be copied and destroyed.
#include "app/AppComponents.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Platform::ComponentRegistry* registry = [] {
        auto* components = new Platform::ComponentRegistry();
        ZELK::AppComponents::RegisterAll(*components);
        return components;
    }();
    static Platform::TemplateCache cache(Platform::Paths::Resources(), *registry);
    Platform::LogCapture quiet;
    auto prototype = cache.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "Fuzz.json");
    if (prototype)
        auto copy = Platform::Scene::Copy(*prototype);
    return 0;
}
