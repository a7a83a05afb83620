#pragma once
// The first start layout's behaviour: tapping its button changes the status line,
// which shows that layout loading, input, updates and drawing are wired together.
#include "platform/scene/Component.h"
#include "platform/ui/Text.h"

#include <string>

namespace ZELK {

class StartDemoController final : public Platform::Component {
    PLATFORM_COMPONENT(StartDemoController)

public:
    Platform::Ref<Platform::Text> statusText;
    // Shown after a tap; "{count}" is replaced by the number of taps so far.
    std::string tappedText { "Started ({count})" };

    void OnClickStart();
    int TapCount() const { return _tapCount; }

    bool InvokeMethod(std::string_view method) override;
    void Describe(Platform::SettingVisitor& settings) override;

private:
    int _tapCount { 0 };
};

}
