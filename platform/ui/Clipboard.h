#pragma once
// The clipboard that text fields copy to and paste from. A window installs the
// system's (SetCurrent); without one, a clipboard of this process stands in, so
// headless runs and tests copy and paste as well.
#include <string>
#include <string_view>

namespace Platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual std::string GetText() const = 0;
    virtual void SetText(std::string_view text) = 0;

    static Clipboard& Current();
    // Null goes back to the process's own clipboard.
    static void SetCurrent(Clipboard* clipboard);
};

}
