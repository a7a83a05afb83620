/*
 * Makes the MapView on the same object redraw on enabling; without one, nothing happens.
 */
#include "platform/map/MapRenderTexture.h"

#include "platform/map/MapView.h"
#include "platform/scene/ViewObject.h"

namespace Platform {

MapView* MapRenderTexture::Map() const { return GetComponent<MapView>(); }

void MapRenderTexture::OnEnabled()
{
    if (auto* map = Map())
        map->Redraw();
}

}
