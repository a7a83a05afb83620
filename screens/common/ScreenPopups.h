#pragma once
// The popups the screens raise through "Layers/PopupOverlay". Failures reach the
// user only as these: an upper-case title, one line of description and "OK".
#include "shell/PopupContent.h"

#include <string>

namespace ZELK {

class ScreenPopups {
public:
    static constexpr const char* tryAgain = "Please try again.";

    // A message: the title, the description and "OK", which just closes it.
    static PopupContent Message(std::string title, std::string description);
    // Pushes a popup above whatever is on top of the layer stack.
    static void Show(PopupContent content);
    static void ShowMessage(std::string title, std::string description);
};

}
