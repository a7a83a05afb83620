/*
 * Enters the rows and overlays of the team chat and the notification composer in the registry by
 * type; a further component of this group needs its own Register line.
 */
#include "screens/comms/RegisterCommsComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/comms/ChatMessage.h"
#include "screens/comms/ChatOverlayController.h"
#include "screens/comms/NotifPlayerInfo.h"
#include "screens/comms/SendNotificationOverlayController.h"

namespace ZELK {

void RegisterCommsComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<ChatMessage>();
    registry.Register<ChatOverlayController>();
    registry.Register<NotifPlayerInfo>();
    registry.Register<SendNotificationOverlayController>();
}

}
