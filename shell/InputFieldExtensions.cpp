/*
 * Routes a text change to the field's native text-entry box when one exists, and otherwise to the
 * field itself.
 */
#include "shell/InputFieldExtensions.h"

#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/TextField.h"

namespace ZELK {

void InputFieldExtensions::SetNativeText(Platform::TextField& field, std::string_view content)
{
    if (auto* box = Platform::NativeTextEntry::For(field))
        box->SetText(content);
    else
        field.SetText(content);
}

}
