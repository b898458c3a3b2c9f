#pragma once
// The saved places of the messenger, web page, GM chat and chat windows: the
// desktop file fills them at the login and writes them back on every save;
// the windows read them when they open.
#include "gumps/pagegeometry.h"

#include <cstdint>

namespace Desktop {

PageGeometry& WebPageGeometry();
PageGeometry& MessageListGeometry();
PageGeometry& GMChatGeometry();
// The smallest page window its resize handle makes.
constexpr int kPageMinWidth = 93, kPageMinHeight = 98;
// A saved place as it may be shown: the size at least minWidth x minHeight
// and at most the screen's (the file is outside input); the place is kept.
PageGeometry PageSizedForScreen(const PageGeometry& saved, int minWidth, int minHeight);

// The chat window's place, size and panes, as the last load or save found
// them (x -1: none yet); open when the window was open at that time.
struct ChatGeometry {
    int32_t x = -1, y = 0, width = 0, height = 0;
    int32_t sidePanel = 0, lowerPanel = 0;
    int32_t minimized = 0, open = 0;
};
const ChatGeometry& SavedChatWindow();
// The same place as the desktop's load and save change it.
ChatGeometry& ChatWindowPlace();

} // namespace Desktop
