/*
 * Adds the four component types of the live screens to the given registry, which layouts need
 * before they can name one of them.
 */
#include "screens/live/RegisterLiveComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/live/ControlCenterController.h"
#include "screens/live/PlayerPanel.h"
#include "screens/live/StatInfo.h"
#include "screens/live/StatsController.h"

namespace ZELK {

void RegisterLiveComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<ControlCenterController>();
    registry.Register<PlayerPanel>();
    registry.Register<StatInfo>();
    registry.Register<StatsController>();
}

}
