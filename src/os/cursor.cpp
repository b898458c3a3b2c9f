/*
 * Keeps a show count and a busy pointer on top of SDL's cursor calls. The count changes even
 * before the video is ready, but SDL is called only when it crosses between -1 and 0.
 */
#include "os/cursor.h"

#include "os/window.h"

#include <SDL.h>

namespace os {
namespace {
int g_count = 0;
SDL_Cursor* g_busy = nullptr;
}

int ShowSystemCursor(bool show)
{
    int before = g_count;
    g_count += show ? 1 : -1;
    if (VideoReady() && (before >= 0) != (g_count >= 0))
        SDL_ShowCursor(g_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_count;
}

int SystemCursorCount() { return g_count; }

CursorHandle SetAppStartingCursor()
{
    if (!VideoReady())
        return nullptr;
    SDL_Cursor* previous = SDL_GetCursor();
    // Made once and kept until ResetSystemCursor, so a handle returned while the busy pointer was
    // already showing must not be used after that.
    if (!g_busy)
        g_busy = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAITARROW);
    if (g_busy)
        SDL_SetCursor(g_busy);
    return previous;
}

void RestoreCursor(CursorHandle previous)
{
    if (VideoReady() && previous)
        SDL_SetCursor(static_cast<SDL_Cursor*>(previous));
}

void ResetSystemCursor()
{
    if (g_busy) {
        // The default pointer goes back first, so the one being freed is not in use.
        if (VideoReady() && SDL_GetCursor() == g_busy)
            SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(g_busy);
        g_busy = nullptr;
    }
    if (g_count < 0 && VideoReady())
        SDL_ShowCursor(SDL_ENABLE);
    g_count = 0;
}

} // namespace os
