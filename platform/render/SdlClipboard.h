#pragma once
// The system's clipboard, through SDL, for a console with a window.
#include "platform/ui/Clipboard.h"

namespace Platform {

class SdlClipboard final : public Clipboard {
public:
    // Another program's clipboard may hold anything: more than this is cut off (a
    // one-line field never needs it) and the field drops what is not UTF-8.
    static constexpr std::size_t longestPaste = 64 * 1024;

    std::string GetText() const override;
    void SetText(std::string_view text) override;
};

}
