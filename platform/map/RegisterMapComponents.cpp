/*
 * Puts the map's three component types into the registry passed in and keeps no state of its own.
 */
#include "platform/map/RegisterMapComponents.h"

#include "platform/map/MapDemo.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapView.h"
#include "platform/scene/ComponentRegistry.h"

namespace Platform {

void RegisterMapComponents(ComponentRegistry& registry)
{
    registry.Register<MapView>();
    registry.Register<MapRenderTexture>();
    registry.Register<MapDemo>();
}

}
