#pragma once
// Shows a text field's native text-entry box only while the field has focus. It
// sits on the field's object, beside the box.
#include "backend/BaseBehaviour.h"
#include "platform/scene/Object.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/TextField.h"

namespace ZELK {

class NativeTextEntryHandler final : public BaseBehaviour {
    PLATFORM_COMPONENT(NativeTextEntryHandler)

public:
    NativeTextEntryHandler() = default;

protected:
    void OnCreated() override;
    void OnFirstFrame() override;
    void OnUpdate() override;

private:
    Platform::Ref<Platform::TextField> inputField;
    Platform::Ref<Platform::NativeTextEntry> nativeTextEntry;
    bool isFocused { false };
};

}
