#pragma once
// Marks a layer that is not pushed or replaced in when the current layer is of
// exactly the same class.
namespace ZELK {

class ISingleInstanceLayer {
public:
    virtual ~ISingleInstanceLayer() = default;
};

}
