#pragma once
// The mouse manager: routes the main window's mouse buttons to gumps, keeps
// the capture, chooses the cursor (walk and run arrows over the game area,
// forced kinds, war and peace pictures), draws the software cursor into the
// back buffer around each presentation, and runs the popup-help hover timer.
//
// Threads: the 25 ms cursor timer (mouse option "fast") calls
// MoveCursorFromTimer, SelectCursorFromTimer, GetCursorPos, GetCursorChanged
// and DrawCursor; everything else is for the main thread. The timer reads no
// world state: it chooses from the view (war mode, game area, gameplay size)
// that the main thread's SelectCursor last published under its own lock.
// Locks are taken in the order display, position, index, image; the view
// lock is taken alone; the forced kind and the changed flag are atomics.
//
// One drawing path serves both mouse modes: SDL draws on the main thread
// only, so the timer takes in the new position and picture, and the cursor
// appears with the next presentation.
#include "os/locks.h"

#include <cstdint>

class CGump;
class CDrawItem;

// Calls into modules the mouse manager does not own; the application wires
// them. Unset, each answers "nothing there".
struct MouseLinks {
    // The pointer in client coordinates (os::GetPointerPos when unset).
    void (*pointerPos)(int* x, int* y) = nullptr;
    // The drawable under a point of the world view (view coordinates), land
    // tiles left out when skipLand is set (DrawMapThingie::GetItemAtScreenLoc).
    CDrawItem* (*itemAtViewPoint)(int x, int y, int skipLand) = nullptr;
    // The land tile under a point of the world view (view coordinates)
    // nearest to its centre (DrawMapThingie::GetLandTileAtScreenLoc).
    CDrawItem* (*landTileAtViewPoint)(int x, int y) = nullptr;
    // The serial of a world object the server sent.
    uint32_t (*serialOf)(CDrawItem* item) = nullptr;
    // Sends the popup-help request for a serial (packet 0xB6, flag 0).
    void (*sendHelpTextRequest)(uint32_t serial) = nullptr;
    // The map the player is on (CApp::mapNumber when unset).
    int (*mapNumber)() = nullptr;
    // The player's war flag (CApp::IsPlayerInWarMode when unset).
    bool (*warMode)() = nullptr;
};

class MouseManager {
public:
    static constexpr int kCursorCount = 46; // 23 war-mode entries, then the same in peace mode
    static constexpr int kPeaceOffset = 23;
    static constexpr int kFirstCursorArt = 24659;
    static constexpr int kLastCursorArt = 24697;
    static constexpr int kNormal = 17, kTarget = 19, kWait = 20;
    static constexpr int kDoubleClickMs = 500; // the system double-click time

    // Clears the state, points the four locks and fills the cursor table;
    // logs "MouseManager::startup: begin.\n".
    static void startup();
    // Frees the cursor pictures and the save-under buffers.
    static void shutdown();

    // Reads the cursor arts: hot spots, sizes, the two picture copies (war
    // tint, 5-6-5 conversion) and the save-under buffers.
    static void LoadCursors();
    static void EnableSoftwareCursor(bool on);
    static bool SoftwareCursorEnabled();

    // Per-frame mouse work: help hovering, the captured gump's move, the
    // mouse-over changes between gumps.
    static void Update();

    // Forces a cursor kind (0 automatic, 17 normal, 19 target, 20 wait, ...;
    // 17 outside the world). Returns the kind asked for.
    static int SetCursorKind(int kind);
    // The forced kind now.
    static int GetCursorKind();
    static void BeginWait();
    static void EndWait();
    static int WaitCount();

    // Client coordinates; each first stores the position. A left press with
    // no capture gives it to the gump under the pointer until the release;
    // a gump that means to keep the mouse past it (a drag, an open list)
    // gives the capture to that gump.
    static void OnLButtonDown(int16_t x, int16_t y);
    static void OnLButtonUp(int16_t x, int16_t y);
    static void OnRButtonDown(int16_t x, int16_t y);
    static void OnRButtonUp(int16_t x, int16_t y);
    // The wheel turned by notches (positive away from the player) with the
    // pointer there: the window under the pointer scrolls.
    static void OnMouseWheel(int16_t x, int16_t y, int notches);
    // True while the left press being handled came within the double-click
    // time of the one before, on the same gump, at most 4 pixels away.
    static bool IsDoubleClick();
    // True from a right press until its release.
    static bool RightButtonDown();

    static void SetCapture(CGump* gump);
    // The capturing gump (checked against the live-object registry), or NULL.
    static CGump* GetCapture();
    // The current cursor's size (largest picture of its entry).
    static void GetCursorMetrics(int* width, int* height);

    // Around a frame's presentation, under the display lock: save the pixels
    // under the software cursor and draw it; then put them back.
    static void DrawCursorIntoBackBuffer();
    static void RestoreBackBuffer();

    // The pointer position (the cursor picture's corner plus its hot spot).
    static void GetCursorPos(int* x, int* y);
    // Stores the pointer position, then SelectCursor.
    static void SetCursorPos(int x, int y);
    // Chooses the picture from the forced kind, the pointer over the game
    // area and war or peace mode (main thread; publishes the view it read).
    static void SelectCursor();
    // The cursor timer's forms: the choice from the published view, and a
    // new position followed by that choice.
    static void SelectCursorFromTimer();
    static void MoveCursorFromTimer(int x, int y);
    static bool GetCursorChanged();
    // Takes in the current position and picture (the display lock first when
    // takeDisplayLock); the picture shows with the next presentation.
    static void DrawCursor(int takeDisplayLock);
    // The table index shown now, -1 before the first choice.
    static int CurrentCursorIndex();

    // 0-7 clockwise from up, or -1 outside the gameplay window (unless noBounds).
    static int GetWalkDirection(int noBounds);
    // 9 dx^2 + 16 dy^2 <= 409600 around the gameplay window's centre.
    static bool InWalkEllipse();
    // The world cell of the land tile under a screen point, or -1, -1.
    static void GetTileAtPoint(int x, int y, int* cellX, int* cellY);

    // Popup help over world objects (state 0 idle .. 4).
    static void UpdateHelpHovering();
    static int HelpHoverState();

    static void SetLinks(const MouseLinks& links);
    static const MouseLinks& Links();

    // Lock order: display, position, index, image.
    static os::CriticalSection* displayLock;
    static os::CriticalSection* positionLock;
    static os::CriticalSection* indexLock;
    static os::CriticalSection* imageLock;
};

// Back to the automatic pointer for the hit-test codes 1-8 and 31-38 (the
// window's edges), else to the normal pointer.
void ResetMouseCursor(int code);
