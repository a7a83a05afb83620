#include "shell/NativeTextEntryHandler.h"

#include "platform/scene/ViewObject.h"

namespace ZELK {

void NativeTextEntryHandler::OnCreated()
{
    inputField = GetComponent<Platform::TextField>();
    nativeTextEntry = GetComponent<Platform::NativeTextEntry>();
}

void NativeTextEntryHandler::OnFirstFrame()
{
    // The opposite of the field's focus, so that the first update applies it.
    isFocused = !(inputField && inputField->IsFocused());
}

void NativeTextEntryHandler::OnUpdate()
{
    if (!inputField)
        return;
    bool focused = inputField->IsFocused();
    if (focused == isFocused)
        return;
    if (nativeTextEntry)
        nativeTextEntry->SetVisible(focused);
    isFocused = focused;
}

}
