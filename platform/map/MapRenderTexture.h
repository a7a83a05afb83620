#pragma once
// The map's picture output, on the same object as its MapView. While disabled the
// map draws nothing; enabling it makes the map draw its whole picture again (a
// screen switches it off and on after adding markers).
#include "platform/scene/Component.h"

namespace Platform {

class MapView;

class MapRenderTexture final : public Component {
    PLATFORM_COMPONENT(MapRenderTexture)

public:
    MapView* Map() const;

protected:
    void OnEnabled() override;
};

}
