#pragma once
// A left press on a text window with a scroll column (the journal, the tips
// window). While the button is held the window follows the pointer, and a
// press held in the column scrolls toward the press point every second tick.
// A press that moves more than 4 pixels from its point, or is held past the
// double-click time, is a drag: its release is no click. The window keeps
// the fields held, dragging (the drag flag), tickCounter, clickState,
// firstClickTime and the grab point dragAnchorX, dragAnchorY.
#include "gumps/mouse.h"
#include "os/clock.h"
#include "core/mainwindow.h"

#include <cstdlib>

template <class Window>
void BeginColumnPress(Window& w, int px, int py)
{
    w.dragAnchorX = px;
    w.dragAnchorY = py;
    w.held = 1;
    w.tickCounter = 1;
    w.dragging = 0;
    if (w.clickState == 1) {
        w.clickState = 2;
    } else {
        w.clickState = 1;
        w.firstClickTime = os::GetTickCount();
    }
}

// One mouse tick; true when a scroll step toward the press point is due. A
// lone first click clears once the double-click time has passed, and a press
// still held then becomes a drag.
template <class Window>
bool ColumnPressTick(Window& w)
{
    bool due = false;
    if (w.held && ++w.tickCounter >= 2) {
        w.tickCounter = 0;
        due = true;
    }
    if (w.clickState == 1 && os::GetTickCount() - w.firstClickTime > MouseManager::kDoubleClickMs) {
        w.clickState = 0;
        if (w.held)
            w.dragging = 1;
    }
    return due;
}

// A captured move: the arrow cursor comes back and the held window follows.
template <class Window>
void ColumnPressMove(Window& w, int px, int py)
{
    ResetMouseCursor(0);
    if (!w.held)
        return;
    const int dx = px - w.dragAnchorX, dy = py - w.dragAnchorY;
    if (!w.dragging && (std::abs(dx) > 4 || std::abs(dy) > 4)) {
        w.dragging = 1;
        w.clickState = 0;
    }
    if (dx || dy)
        w.MoveGump(dx, dy);
}

// The release; true when it ends a double click that was no drag.
template <class Window>
bool EndColumnPress(Window& w)
{
    const bool doubleClick = !w.dragging && w.clickState == 2;
    if (w.dragging || doubleClick)
        w.clickState = 0;
    w.held = 0;
    w.tickCounter = 0;
    w.dragging = 0;
    if (MouseManager::GetCapture() == &w)
        MouseManager::SetCapture(nullptr);
    return doubleClick;
}
