#include "screens/live/RegisterLiveComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/live/ControlCenterController.h"

namespace ZELK {

void RegisterLiveComponents(Platform::ComponentRegistry& registry) { registry.Register<ControlCenterController>(); }

}
