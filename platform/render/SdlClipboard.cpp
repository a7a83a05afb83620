/*
 * Copies text between the system's clipboard and std::string, cutting off long pastes.
 */
#include "platform/render/SdlClipboard.h"

#include <SDL_clipboard.h>
#include <SDL_stdinc.h>

#include <cstring>

namespace Platform {

std::string SdlClipboard::GetText() const
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    // strnlen stops at the terminator or the limit, whichever comes first.
    std::string copied(text, strnlen(text, longestPaste));
    SDL_free(text);
    return copied;
}

void SdlClipboard::SetText(std::string_view text) { SDL_SetClipboardText(std::string(text).c_str()); }

}
