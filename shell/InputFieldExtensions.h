#pragma once
// Text-field helpers shared by the screens.
#include <string_view>

namespace Platform {
class TextField;
}

namespace ZELK {

class InputFieldExtensions {
public:
    // Sets the text through the field's native text-entry box when it has one (so
    // the native box shows it too), else on the field itself. Either way the field
    // holds the text and raises its change event.
    static void SetNativeText(Platform::TextField& field, std::string_view content);
};

}
