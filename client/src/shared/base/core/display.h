#pragma once
// The 16-bit back buffer and its presentation. The buffer is a ring: the
// draw manager scrolls by moving the ring start, and presentation unrolls
// the ring onto the screen. The 25 ms cursor timer draws the software cursor
// between frames; it touches only the back buffer, under the display lock,
// while SDL rendering stays on the main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Display {
// Set in full screen when the desktop itself is 5-6-5.
extern bool display565;
// 1 when the display takes 5-6-5 pixels (the use565 directive); the pixel
// routines read it as GraphicManager::use565.
extern uint8_t use565;

// Values read from modules the display does not own; the application wires
// them. Unset, the ring start is 0 and the calls do nothing.
using RingStartFn = int32_t (*)();                // DrawManager::ringStart
using VoidFn = void (*)();                        // dirty list, full redraw
using HueRampFn = const uint16_t* (*)(int hue);   // 32 colours of a hue, or null
void SetRingStartSource(RingStartFn fn);
void SetEmptyDirtyList(VoidFn fn);
void SetInvalidateScreen(VoidFn fn);
void SetHueRampSource(HueRampFn fn);
} // namespace Display

// The back buffer: CApp::screenWidth x CApp::screenHeight pixels, or none.
uint16_t* BackBufferPixels();
size_t BackBufferPixelCount();

// (Re)makes the back buffer at the current screen size, grows the gump
// screen copy to hold it, empties the dirty list and asks for a full redraw.
void CreateBackBuffer();
void DeleteBackBuffer();

// Enter and leave full screen (a desktop-sized window showing the frame at
// a logical size). Called under the display lock. Init answers whether the
// program is now full screen.
bool InitFullScreenDisplay();
void ReleaseFullScreenDisplay();

// Shows the back buffer with the software cursor, under the display lock.
// Only the rectangle in which the frame differs from the one last shown is
// written; an identical frame is not presented again until the window asks
// (it was exposed, its size or its surface changed) or a present failed.
void PresentFrame();
// The next frame is presented in full even when unchanged (the window was
// exposed).
void PresentNextFrameAgain();
// Whether the window still shows the frame last presented and nobody asked
// for a picture of the next one: a frame left undrawn would change nothing.
bool LastFrameStillShown();
// Frames presented since the program started, and pixels written into the
// window's texture or surface since the window was made (diagnostics).
uint32_t PresentedFrameCount();
uint64_t UploadedPixelCount();
// From now on SIGUSR1 makes the next presentation also write the frame it
// shows (the unrolled back buffer with the cursor) to path as a BMP file.
void EnableFrameDumps(const std::string& path);

// Shows a whole picture of width x height pixels in the back buffer's
// format (a movie frame), without the ring or the cursor, under the display
// lock. Nothing without a window.
void PresentPicture(const uint16_t* pixels, int width, int height);

// The ring pixel shown at the top-left corner: ring start minus the game
// area's offset, wrapped into 0 .. width*height-1.
int32_t RingOffset(int32_t ringStart, int gameAreaX, int gameAreaY, int width, int height);
int32_t CurrentRingOffset();

// One rectangle of the unrolled ring: screen (dstX, dstY) takes the block of
// width x height from buffer (srcX, srcY).
struct PresentBlock {
    int dstX, dstY, width, height, srcX, srcY;
};
// The non-empty blocks (1 to 4) that show ring offset d; together they
// cover the screen once.
int ComputePresentBlocks(int32_t d, int width, int height, PresentBlock out[4]);

// A rectangle of the screen; empty when width is 0.
struct PresentRect {
    int x, y, width, height;
};
// Unrolls the ring of width x height pixels at offset d into screen, which
// holds the screen last unrolled; returns the smallest rectangle holding
// every pixel that changed. With whole, screen is written in full and the
// rectangle is the screen.
PresentRect UnrollChanges(const uint16_t* ring, int32_t d, int width, int height, uint16_t* screen, bool whole);

// Copy count ring pixels from buffer pixel firstBuffer onto the surface from
// screen pixel firstScreen, wrapping to the next surface row (rowLength
// pixels apart) at the screen width. Pixels that fall outside the surface
// (surfaceRows rows) or the buffer (bufferPixels) are not copied. The first
// converts 5-5-5 to 5-6-5, the second copies; the last two widen a 5-5-5 or
// a 5-6-5 buffer for a 32-bit surface (0x00RRGGBB). Presentation writes the
// window's texture or surface through the one its format takes, and keeps
// its copy of the screen shown through CopyRows16.
void CopyRows555To565(uint16_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength,
                      int count, int screenWidth, int surfaceRows, size_t bufferPixels);
void CopyRows16(uint16_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength, int count,
                int screenWidth, int surfaceRows, size_t bufferPixels);
void CopyRows555To32(uint32_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength,
                     int count, int screenWidth, int surfaceRows, size_t bufferPixels);
void CopyRows565To32(uint32_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength,
                     int count, int screenWidth, int surfaceRows, size_t bufferPixels);
uint16_t Convert555To565(uint16_t p);
// The name of the CopyRows form that wrote the window's last frame, and
// the pixels those forms wrote since the program started (diagnostics).
const char* LastSurfaceCopy();
uint64_t SurfaceCopiedPixelCount();

// Copies pixels: 0 is skipped, a grey pixel (red = green = blue) takes the
// hue's ramp colour of its red level, others are copied. Without a ramp for
// the hue every non-zero pixel is copied.
void CopyPixelsHued(uint16_t* dst, const uint16_t* src, int count, int hue);

// The cursor timer: a thread calling CursorTimerProc every period while
// the pointer moves; after a tick with the pointer still and no wake it
// waits for WakeCursorTimer.
bool StartCursorTimer(uint32_t periodMs = 25);
// The pointer may have moved or the cursor changed: the timer ticks again.
void WakeCursorTimer();
// The timer waits for a wake; its ticks since the start (tests, diagnostics).
bool CursorTimerQuiet();
uint32_t CursorTimerTickCount();
// Under the display lock: stops the timer when one runs and waits for its
// thread. Safe while the timer waits for that lock, and when the caller
// holds it already.
void KillCursorTimer();
bool CursorTimerRunning();
uint32_t CurrentCursorTimerId();
// One timer tick: does the cursor work only for the current timer with user
// value 1, and never while the busy flag is held.
void CursorTimerProc(uint32_t timerId, uintptr_t user);

// Music and sound hold the busy flag while they set up buffers (waiting a
// millisecond at a time until it is free).
void AcquireTimerBusyFlag();
void ReleaseTimerBusyFlag();

// What the screen shows now, as 0xAARRGGBB pixels (tests, tools).
bool ReadPresentedPixels(std::vector<uint32_t>& out, int* width, int* height);
