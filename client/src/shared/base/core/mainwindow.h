#pragma once
// The main window's state and the calls on it that need no window procedure:
// the title, full-screen switching, placement, focus and alert boxes.
#include "os/messages.h"
#include "os/window.h"

#include <cstdint>
#include <string>

struct SDL_Window;

class CWinApp {
public:
    static SDL_Window* hWnd;        // null until the first size message or creation
    static int platform;            // 1: characters arrive as UTF-16 (always here)
    static int fullScreen;          // 0 windowed, 1 full screen
    static uint8_t fullScreenOption;  // `FullScreen`, its one owner
    static uint8_t allowWindowResize; // `AllowWindowResize`, its one owner
    static uint16_t* pScreenPixels; // the back buffer's pixels

    static int systemCursorShown;   // 1 while the system pointer is shown
    static int fullScreenSwitching; // while 1, destruction does not end the program
    static int savedClientWidth, savedClientHeight;
    static int keyCtrl, keyShift, keyAlt; // at the last key-down (keyCtrl also runs)
    static uint32_t capturedKey, capturedKeyFlags;
    static int introPlaying;

    // `HoldTabForCombat`, `Footsteps`, `Mouse`/`MouseThread`, `GDIFullScreen`
    // and `FullScreenRes` are read from configSettings(), `ObscenityFilter`
    // from CApp::obscenityFilter.
};

// Calls into modules the window layer does not own; the application wires
// them. Unset, they do nothing (the gameplay size is 640 by 480).
struct WindowLinks {
    void (*saveConfigOptions)() = nullptr;          // SaveConfigOptions
    void (*sendTargetCancel)() = nullptr;           // SendTargetCancel
    void (*gameplaySize)(int* w, int* h) = nullptr; // GraphicManager::getGameplayWindowPixel*
    void (*invalidateScreen)() = nullptr;           // DrawManager::InvalidateScreen
    void (*switchToWindowed)() = nullptr;           // SwitchToWindowed (out of memory in full screen)
};
extern WindowLinks windowLinks;

inline constexpr const char* kProductName = "Kestrava";

// "Kestrava", or "Kestrava - " and the text (8-bit; at most 499 characters).
void SetMainWindowTitle(const char* text);
void ToggleFullScreen();
void LeaveFullScreen();
void SetFullScreen(bool on);
// The window over the desktop's work area, less bottomMargin pixels at the
// bottom; nothing without a window or a work area.
void PlaceMainWindowOverWorkArea(int bottomMargin);
// Moves and sizes the window as the window system does for the program: the
// window procedure first sees the proposed box (PositionChanging, frame and
// caption included) and may change it or refuse the move or the size, as
// its size rule says. Both answer the client size the window takes.
struct ClientArea {
    int width, height;
};
ClientArea SetMainWindowPlacement(int x, int y, int clientWidth, int clientHeight);
// The same in place.
ClientArea SizeMainWindow(int clientWidth, int clientHeight);
void GetMainWindowPosition(int* left, int* top);
void MaximizeMainWindow();
bool IsMainWindowMaximized();
void ShowAlertBox(const char* text, const char* caption, const void* exitFlag);
void FocusMainWindow();

// The client area is never smaller than the game area: the back buffer
// (CApp::screenWidth by CApp::screenHeight) takes the size the window
// procedure's size rule gives, and a smaller client area grows to it.
// Windowed use only; the caller rebuilds the back buffer.
void FitClientToGameArea(int gameplayWidth, int gameplayHeight);

namespace wndproc {
int RoundUpTo4(int v);
struct ScreenSize {
    int width, height;
};
// The size rule: the back buffer holds the game area, whatever the client
// area's size; a client area of another size shows it scaled with its shape
// kept, as full screen does.
ScreenSize ScreenSizeForClient(int gameplayWidth, int gameplayHeight);
std::string BuildTitle(const char* text);
} // namespace wndproc
