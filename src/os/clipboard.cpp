/*
 * Moves clipboard text between SDL's UTF-8 and code page 1252, and fails or returns nothing until
 * the video is ready.
 */
#include "os/clipboard.h"

#include "os/codepage.h"
#include "os/window.h"

#include <SDL.h>

namespace os {

std::string GetClipboardText8()
{
    if (!VideoReady())
        return {};
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    std::string out = Utf8ToCp1252(text);
    // SDL allocated the text, so SDL must free it.
    SDL_free(text);
    return out;
}

bool SetClipboardText8(std::string_view text8)
{
    return VideoReady() && SDL_SetClipboardText(Cp1252ToUtf8(text8).c_str()) == 0;
}

} // namespace os
