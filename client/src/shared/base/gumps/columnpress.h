#pragma once
// A left press on a text window with a scroll column: held in the column it
// scrolls toward the press point every second tick, elsewhere it drags the
// window. The window keeps the fields held, dragging, tickCounter,
// clickState and firstClickTime.
#include "gumps/mouse.h"
#include "os/clock.h"

template <class Window>
void BeginColumnPress(Window& w, bool inColumn)
{
    w.held = 1;
    w.tickCounter = 1;
    w.dragging = inColumn ? 0 : 1;
    if (w.clickState == 1) {
        w.clickState = 2;
    } else {
        w.clickState = 1;
        w.firstClickTime = os::GetTickCount();
    }
}

// One mouse tick; true when a scroll step toward the press point is due. A
// single click's state clears once the double-click time has passed.
template <class Window>
bool ColumnPressTick(Window& w)
{
    bool due = false;
    if (w.held && !w.dragging && ++w.tickCounter >= 2) {
        w.tickCounter = 0;
        due = true;
    }
    if (w.clickState == 1 && os::GetTickCount() - w.firstClickTime > MouseManager::kDoubleClickMs)
        w.clickState = 0;
    return due;
}
