#include "screens/matches/RegisterMatchComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/matches/MatchInfo.h"
#include "screens/matches/MatchesController.h"

namespace ZELK {

void RegisterMatchComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<MatchInfo>();
    registry.Register<MatchesController>();
}

}
