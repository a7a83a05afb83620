#pragma once
// Marks a layer that is drawn above the current screen instead of hiding it.
namespace ZELK {

class IOverlayLayer {
public:
    virtual ~IOverlayLayer() = default;
};

}
