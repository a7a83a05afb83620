/*
 * Keeps track of the clipboard in use and falls back to one held in memory when none is installed.
 */
#include "platform/ui/Clipboard.h"

namespace Platform {
namespace {
class ProcessClipboard final : public Clipboard {
public:
    std::string GetText() const override { return _text; }
    void SetText(std::string_view text) override { _text = text; }

private:
    std::string _text;
};

ProcessClipboard& OwnClipboard()
{
    static ProcessClipboard clipboard;
    return clipboard;
}

// Not owned: an installed clipboard must outlive its use here, until SetCurrent replaces it.
Clipboard* current = nullptr;
}

Clipboard& Clipboard::Current() { return current ? *current : OwnClipboard(); }

void Clipboard::SetCurrent(Clipboard* clipboard) { current = clipboard; }

}
