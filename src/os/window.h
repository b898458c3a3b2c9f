#pragma once
// The one main window, on SDL. Its events reach the window procedure as
// messages (os/messages.h); these calls place, size, title and focus it.
// Everything but GetPointerPos is for the main thread.
#include "os/messages.h"
#include "os/socket.h"

#include <cstdint>
#include <string>
#include <string_view>

struct SDL_Window;

namespace os {

// Starts SDL's video (once; later calls only answer). False without video.
bool InitVideo();
void ShutdownVideo();
bool VideoReady();

struct DesktopInfo {
    int width = 0, height = 0, bitsPerPixel = 0;
};
DesktopInfo GetDesktopInfo();

// The part of the desktop that windows may cover (without task bars), in
// screen pixels; all 0 without video.
struct WorkArea {
    int x = 0, y = 0, width = 0, height = 0;
};
WorkArea GetWorkArea();

// Frame and caption sizes the desktop adds around the client area (0 when
// the window system does not tell).
struct FrameMetrics {
    int frameWidth = 0, frameHeight = 0, captionHeight = 0;
};
FrameMetrics GetFrameMetrics();

// Makes the window hidden at the client size, installs the procedure, then
// sends Create and Size. False when SDL gives no window (the procedure then
// got no message).
bool CreateMainWindow(std::string_view title8, int clientWidth, int clientHeight, WindowProc proc);
// Sends Destroy, then frees the window with its renderer. Nothing when
// there is none.
void DestroyMainWindow();
bool MainWindowExists();
SDL_Window* MainNativeWindow();
// Tells main windows apart over the run (SDL's window ids start again after
// the video restarts): a new number for each window made, 0 while none.
uint64_t MainWindowSerial();

void ShowMainWindow(bool show);
// Titles are 8-bit (code page 1252).
void SetWindowTitle8(std::string_view title8);
std::string GetWindowTitle8();

void GetClientSize(int* width, int* height);
void SetClientSize(int width, int height);
void GetWindowPosition(int* x, int* y);
void SetWindowPosition(int x, int y);
// Caption and sizing frame on or off (off for full screen).
void SetWindowDecorated(bool on);
// Full screen as a desktop-sized window; false when refused.
bool SetWindowFullScreen(bool on);
bool IsWindowFullScreen();
// Maximised to the desktop's work area (false without a window).
void MaximizeWindow();
bool IsWindowMaximized();

void SetKeyboardFocus();
bool HasKeyboardFocus();
void SetMouseCapture(bool on);
bool HasMouseCapture();
// Off: keys make no characters (a menu that reads the keys itself, so that
// the letter choosing an entry is not typed as well); on again by default.
void SetTextInput(bool on);

// The pointer in client coordinates as last seen; any thread.
void GetPointerPos(int* x, int* y);

// kMod* bits of the keyboard now.
uint32_t CurrentNativeKeyMods();

// Turns pending SDL events into queued messages (PeekMessage calls it).
// A user's resize first sends PositionChanging to the procedure and applies
// the size it leaves.
void PumpNativeEvents();

// Waits at most timeoutMs for a native event without taking it, or for
// traffic on one of the sockets; true when one is waiting. Without video it
// only waits for the sockets.
bool WaitNativeEvent(uint32_t timeoutMs, const WaitSocket* sockets = nullptr, size_t count = 0);

} // namespace os
