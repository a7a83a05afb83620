#pragma once
// A navigation option: a control of the navigation bar that carries the layer path
// it opens. Its button's click is bound in the layout to one of the bar's option
// handlers by name:
//
//   { "type": "Button", "onClick": [ { "target": "", "component": "NavbarOption", "method": "OnClickNavOption" } ] }
//
// "OnClickTopNavOption" pushes `layer`, "OnClickNavOption" resets the stack to it.
#include "backend/BaseBehaviour.h"

#include <string>

namespace ZELK {

class NavbarOption final : public BaseBehaviour {
    PLATFORM_COMPONENT(NavbarOption)

public:
    std::string layer;

    void OnClickTopNavOption();
    void OnClickNavOption();

    void Describe(Platform::SettingVisitor& settings) override;
};

}
