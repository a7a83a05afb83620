#include "app/AppComponents.h"

#include "app/StartDemoController.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/RegisterUiComponents.h"

namespace ZELK {

void AppComponents::RegisterAll(Platform::ComponentRegistry& registry)
{
    Platform::RegisterUiComponents(registry);
    registry.Register<StartDemoController>();
}

}
