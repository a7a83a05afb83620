#pragma once
// A screen whose own option controls move on to another screen (LayerLink's
// "OnClickNavOption" hands it the control's layer path).
#include <string>

namespace ZELK {

class INavOptionScreen {
public:
    virtual ~INavOptionScreen() = default;
    virtual void OnClickNavOption(const std::string& layer) = 0;
};

}
