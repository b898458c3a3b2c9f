/*
 * Tells a click, a double click and a drag apart from the order of Press, Tick and Let, with
 * clickState and dragging carrying the result between them.
 */
#include "gumps/windowgrab.h"

#include "gumps/mouse.h"
#include "os/clock.h"

void WindowGrab::Press(int px, int py, bool minimized)
{
    pressX = px;
    pressY = py;
    held = 1;
    if (!minimized)
        return;
    if (clickState == 1) {
        clickState = 2;
    } else {
        clickState = 1;
        firstClickTime = os::GetTickCount();
    }
}

void WindowGrab::Tick()
{
    if (clickState == 1 && os::GetTickCount() - firstClickTime >= static_cast<uint32_t>(MouseManager::kDoubleClickMs)) {
        // Cleared even when the button is up, so a later press counts as a first one again.
        clickState = 0;
        if (held)
            dragging = 1;
    }
}

WindowGrab::Release WindowGrab::Let()
{
    held = 0;
    if (dragging) {
        dragging = 0;
        clickState = 0;
        return Release::kDrag;
    }
    if (clickState == 2) {
        clickState = 0;
        return Release::kDoubleClick;
    }
    return Release::kClick;
}
