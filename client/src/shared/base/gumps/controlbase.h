#pragma once
// Slot bodies that many controls share: the frame-box hit test, passing a
// right release to the parent, drawing an art straight onto the screen, and
// the press and double-click tracking of the list and text controls.
#include "gumps/gump.h"
#include "render/rle.h"

#include <cstdint>

// Inside the current frame bitmap's box (0 <= x < width, 0 <= y < height).
bool HitTestFrameBox(CGump* g, int x, int y);

// Releases the mouse capture and hands the release to the parent's OnRButtonUp.
void PassRButtonUpToParent(CGump* g, int x, int y);

// Draws a gump art at screen (sx, sy) into the back buffer, clipped to clip.
void DrawArtOnScreen(RowCopyFn fn, int art, int sx, int sy, const Rect& clip);

// Press tracking of a control: held while the button is down, a pending
// first click that becomes a double click on the second press, and the drag
// flag of a press held past the double-click time.
struct ClickTracker {
    int dragFlag = 0;
    int held = 0;
    uint32_t firstClickTime = 0;
    int clickState = 0; // 0 none, 1 one click pending, 2 second click seen

    // A press: held; state 1 becomes 2, else 1 with the time noted.
    void Press();
    // The single-click timeout: after the double-click time a pending click
    // ends, and a press still held becomes a drag.
    void Tick();
    // A release: not held; a drag clears the flag and the click state.
    // Returns true when the release ends a double click (state 2, no drag).
    bool Release();
    // A captured move (dx, dy) from the press point: more than 4 pixels in x
    // or y turns a pending click into a drag.
    void Moved(int dx, int dy);

    // A press at (x, y) of g: as Press, with no drag yet, g's grab point
    // (dragAnchorX, dragAnchorY) there and its screen point noted.
    void PressAt(CGump* g, int x, int y);
    // A press at (x, y) of g that counts no click: held, no drag, the grab
    // point and the screen point noted (a window that counts clicks only on
    // its minimised picture).
    void HoldAt(CGump* g, int x, int y);
    // A captured move to (x, y) of g, measured from the press on the screen:
    // a window that follows the pointer keeps it at its grab point.
    void MovedTo(CGump* g, int x, int y);

    int pressScreenX = 0, pressScreenY = 0;
};

// The list controls' press handling (the ignore, word and macro step lists):
// the press is tracked and remembered at (x, y) and raises raised (the list
// or its window); ticks time the double click; a captured move drags the
// window the list lies in while the button is held; the release lets go.
void ListPress(CGump* list, ClickTracker& click, CGump* raised, int x, int y);
void ListPressMove(CGump* list, ClickTracker& click, int x, int y);
void ListRelease(CGump* list, ClickTracker& click);

// The press of a window that counts clicks only on its minimised picture
// (the chat, GM chat and web page windows): there a press counts toward a
// double click, elsewhere it only holds the window.
void GrabWindow(ClickTracker& click, CGump* g, int x, int y);
// A captured move of such a window, measured from the press on the screen;
// true while the button is held.
bool MoveGrabbedWindow(ClickTracker& click, CGump* g, int x, int y);
