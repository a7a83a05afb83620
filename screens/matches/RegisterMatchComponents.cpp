/*
 * Makes the component types of the match screens known to the registry in one call. The concrete
 * headers are included here alone, so a caller of RegisterMatchComponents needs only a forward
 * declaration of the registry.
 */
#include "screens/matches/RegisterMatchComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/matches/AssignRoleOverlayController.h"
#include "screens/matches/MatchDetailController.h"
#include "screens/matches/MatchInfo.h"
#include "screens/matches/MatchSettingsController.h"
#include "screens/matches/MatchesController.h"
#include "screens/matches/OfflineMapPanel.h"
#include "screens/matches/PlayerInfo.h"
#include "screens/matches/QRCodeOverlayController.h"
#include "screens/matches/ZoneDetailController.h"
#include "screens/matches/ZoneInfo.h"
#include "screens/matches/ZonesController.h"

namespace ZELK {

// Register takes the type as a template argument, so a further component needs both its include
// above and a line here.
void RegisterMatchComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<MatchInfo>();
    registry.Register<OfflineMapPanel>();
    registry.Register<MatchesController>();
    registry.Register<PlayerInfo>();
    registry.Register<MatchDetailController>();
    registry.Register<AssignRoleOverlayController>();
    registry.Register<QRCodeOverlayController>();
    registry.Register<MatchSettingsController>();
    registry.Register<ZoneInfo>();
    registry.Register<ZonesController>();
    registry.Register<ZoneDetailController>();
}

}
