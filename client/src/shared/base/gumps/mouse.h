#pragma once
// The mouse manager. Stand-in until the mouse and cursor work lands: it owns
// the display lock and the three cursor locks, keeps the cursor kind and
// position, and draws a plain arrow as the software cursor. Buttons reach no
// gump yet.
#include "os/locks.h"

#include <atomic>
#include <cstdint>

class CGump;

class MouseManager {
public:
    // Creates the locks; logs "MouseManager::startup: begin.\n".
    static void startup();
    static void shutdown();

    static void LoadCursors();
    static void EnableSoftwareCursor(bool on);
    static void Update();

    // Forces the cursor kind (17 normal, 19 target, 20 wait; outside the
    // world always 17) and raises the changed flag. Returns the kind asked.
    static int SetCursorKind(int kind);
    static int GetCursorKind();
    static void BeginWait();
    static void EndWait();
    static int WaitCount();

    static void OnLButtonDown(int16_t x, int16_t y);
    static void OnLButtonUp(int16_t x, int16_t y);
    static void OnRButtonDown(int16_t x, int16_t y);
    static void OnRButtonUp(int16_t x, int16_t y);
    static void SetCapture(CGump* gump);
    // The capturing gump (checked against the live-object registry), or NULL.
    static CGump* GetCapture();
    // The cursor's first and second metric (width and height of its image).
    static void GetCursorMetrics(int* first, int* second);

    // Around a frame's presentation, under the display lock: save the pixels
    // under the software cursor and draw it; then put them back.
    static void DrawCursorIntoBackBuffer();
    static void RestoreBackBuffer();

    static void GetCursorPos(int* x, int* y);
    static void SelectCursor();
    static bool GetCursorChanged();
    static void SetCursorPos(int x, int y);
    // From the cursor timer: takes the display lock and takes in the new
    // position and image (shown with the next presentation).
    static void DrawCursor(int flag);

    // Lock order: display, position, index, image.
    static os::CriticalSection* displayLock;
    static os::CriticalSection* positionLock;
    static os::CriticalSection* indexLock;
    static os::CriticalSection* imageLock;
};
