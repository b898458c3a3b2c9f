#pragma once
// A left press on a text window with a scroll column (the journal, the tips
// window). While the button is held the window follows the pointer, and a
// press held in the column scrolls toward the press point every second tick.
// A press that moves more than 4 pixels from its point on the screen, or is
// held past the double-click time, is a drag: its release is no click. The
// window keeps the press in click (a ClickTracker), tickCounter and the grab
// point dragAnchorX, dragAnchorY.
#include "gumps/controlbase.h"
#include "gumps/mouse.h"
#include "core/mainwindow.h"

template <class Window>
void BeginColumnPress(Window& w, int px, int py)
{
    w.click.PressAt(&w, px, py);
    w.tickCounter = 1;
}

// One mouse tick; true when a scroll step toward the press point is due. A
// lone first click clears once the double-click time has passed, and a press
// still held then becomes a drag.
template <class Window>
bool ColumnPressTick(Window& w)
{
    bool due = false;
    if (w.click.held && ++w.tickCounter >= 2) {
        w.tickCounter = 0;
        due = true;
    }
    w.click.Tick();
    return due;
}

// A captured move: the arrow cursor comes back and the held window follows.
template <class Window>
void ColumnPressMove(Window& w, int px, int py)
{
    ResetMouseCursor(0);
    if (!w.click.held)
        return;
    w.click.MovedTo(&w, px, py);
    const int dx = px - w.dragAnchorX, dy = py - w.dragAnchorY;
    if (dx || dy)
        w.MoveGump(dx, dy);
}

// The release; true when it ends a double click that was no drag.
template <class Window>
bool EndColumnPress(Window& w)
{
    const bool doubleClick = w.click.Release();
    w.tickCounter = 0;
    if (MouseManager::GetCapture() == &w)
        MouseManager::SetCapture(nullptr);
    return doubleClick;
}
