#pragma once
// The press, hold and release of a window that moves by dragging and is
// restored from its minimised picture by a double click: on the minimised
// window a second press within the double-click time makes a double click,
// and a first press held past that time turns into a drag.
#include <cstdint>

struct WindowGrab {
    enum class Release { kDrag, kDoubleClick, kClick };

    int held = 0;
    int pressX = 0, pressY = 0;
    int clickState = 0; // 1 after a first press on the minimised window, 2 after a second
    uint32_t firstClickTime = 0;
    int dragging = 0;

    void Press(int px, int py, bool minimized);
    // Each mouse tick: a first click held past the double-click time drags.
    void Tick();
    // What the release ends; a drag and a double click are cleared.
    Release Let();
};
