#pragma once
// Owner of every open gump. Stand-in until the gump framework lands: the
// focus, the background screen copy and the back-buffer rebuild.
#include <cstdint>
#include <vector>

class CGump;

class CGumpManager {
public:
    static void startup();
    static void shutdown();

    // Rebuilds the back buffer at the current client size (CreateBackBuffer).
    static void RecreateMemoryDC();
    // Writes the desktop file; nothing to save until gumps exist.
    static void SaveDesktop();
    // Opens or raises the gump of a type; no gumps exist yet, so none.
    static CGump* OpenGump(void* owner, int type, CGump* parent, int containerFlag, int searchFlag);

    static CGump* focusGump;
    // The pixels under the gumps, at least width x height of the screen.
    static std::vector<uint16_t> screenCopy;
};
