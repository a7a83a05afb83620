#pragma once
// Lets a layer state whether it wants the navigation bar. No layer implements it
// and the layer stack does not consult it.
namespace ZELK {

class ILayerOverride {
public:
    virtual ~ILayerOverride() = default;
    virtual bool ShowNavigationBar() const = 0;
};

}
