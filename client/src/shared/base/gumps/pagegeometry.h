#pragma once
#include <cstdint>

namespace Desktop {

// The saved place of a messenger, web page or GM chat window, kept for the
// session and written by every save (x -1: none yet).
struct PageGeometry {
    int32_t x = -1, y = 0, width = 0, height = 0;
    int32_t minimized = 0, open = 0;
};

} // namespace Desktop
