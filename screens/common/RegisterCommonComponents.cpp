/*
 * Makes the two shared controls known to the registry, so that layouts can create them.
 */
#include "screens/common/RegisterCommonComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/common/LayerLink.h"
#include "screens/common/SignOutControl.h"

namespace ZELK {

void RegisterCommonComponents(Platform::ComponentRegistry& registry)
{
    registry.Register<LayerLink>();
    registry.Register<SignOutControl>();
}

}
