#include "screens/comms/RegisterCommsComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/comms/ChatMessage.h"
#include "screens/comms/ChatOverlayController.h"

namespace ZELK {

void RegisterCommsComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<ChatMessage>();
    registry.Register<ChatOverlayController>();
}

}
