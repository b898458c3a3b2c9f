/*
 * Tells a click, a double click and a drag apart for one control, and holds small helpers for hit
 * tests, right releases and drawing. PressAt or HoldAt starts a press and notes its screen point,
 * MovedTo and Tick may turn it into a drag, and Release ends the hold and reports a double click.
 * The time limit is noticed only in Tick, so a control has to keep calling it while a click is
 * pending.
 */
#include "gumps/controlbase.h"

#include "core/framedemand.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "render/gumpart.h"

#include <cstdlib>

bool HitTestFrameBox(CGump* g, int x, int y)
{
    const WindowBitmap* bmp = g->CurrentBitmap();
    return bmp && x >= 0 && y >= 0 && x < bmp->width && y < bmp->height;
}

void PassRButtonUpToParent(CGump* g, int x, int y)
{
    if (MouseManager::GetCapture() == g)
        MouseManager::SetCapture(nullptr);
    if (g->parent)
        g->parent->OnRButtonUp(x, y);
}

void DrawArtOnScreen(RowCopyFn fn, int art, int sx, int sy, const Rect& clip)
{
    if (art <= 0)
        return;
    Surface target = CGumpManager::BackBufferSurface();
    if (target.valid())
        DrawGumpClipped(fn, art, clip, sx, sy, target);
}

void ClickTracker::Press()
{
    held = 1;
    if (clickState == 1) {
        clickState = 2;
    } else {
        clickState = 1;
        firstClickTime = os::GetTickCount();
    }
}

void ClickTracker::Tick()
{
    // The unsigned difference stays right when the tick counter wraps past zero.
    if (clickState == 1 && os::GetTickCount() - firstClickTime > static_cast<uint32_t>(MouseManager::kDoubleClickMs)) {
        clickState = 0;
        if (held)
            dragFlag = 1;
    }
    if (clickState == 1)
        FrameDemand::AskUpdate(); // a single click acts once the double-click time is over
}

bool ClickTracker::Release()
{
    held = 0;
    if (dragFlag) {
        dragFlag = 0;
        clickState = 0;
        return false;
    }
    if (clickState == 2) {
        clickState = 0;
        return true;
    }
    // State 1 is left standing, so the next press can still make it a double click.
    return false;
}

void ClickTracker::Moved(int dx, int dy)
{
    if (held && (clickState == 1 || clickState == 2) && (std::abs(dx) > 4 || std::abs(dy) > 4)) {
        clickState = 0;
        dragFlag = 1;
    }
}

void ClickTracker::HoldAt(CGump* g, int px, int py)
{
    // clickState is not reset here: in PressAt a first click still pending must survive for Press
    // to count the second.
    held = 1;
    dragFlag = 0;
    g->dragAnchorX = px;
    g->dragAnchorY = py;
    pressScreenX = px;
    pressScreenY = py;
    g->GumpToScreenCoords(&pressScreenX, &pressScreenY);
}

void ClickTracker::PressAt(CGump* g, int px, int py)
{
    HoldAt(g, px, py);
    Press();
}

void ClickTracker::MovedTo(CGump* g, int px, int py)
{
    int sx = px, sy = py;
    g->GumpToScreenCoords(&sx, &sy);
    Moved(sx - pressScreenX, sy - pressScreenY);
}

void ListPress(CGump* list, ClickTracker& click, CGump* raised, int px, int py)
{
    if (raised)
        raised->BringToFront(0);
    click.PressAt(list, px, py);
}

void ListPressMove(CGump* list, ClickTracker& click, int px, int py)
{
    click.MovedTo(list, px, py);
    // The anchor is in list coordinates, which travel with the parent: grabbed at 10 and now at
    // 13, the window moves 3 and the pointer reads 10 again.
    const int dx = px - list->dragAnchorX, dy = py - list->dragAnchorY;
    if (click.held && list->parent && (dx || dy))
        list->parent->MoveGump(dx, dy);
}

void ListRelease(CGump* list, ClickTracker& click)
{
    click.Release();
    if (MouseManager::GetCapture() == list)
        MouseManager::SetCapture(nullptr);
}

void GrabWindow(ClickTracker& click, CGump* g, int px, int py)
{
    if (g->minimized)
        click.PressAt(g, px, py);
    else
        click.HoldAt(g, px, py);
}

bool MoveGrabbedWindow(ClickTracker& click, CGump* g, int px, int py)
{
    click.MovedTo(g, px, py);
    return click.held;
}
