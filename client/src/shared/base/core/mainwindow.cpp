/*
 * Holds the main window's shared state and turns requests on that window into os calls or
 * messages. Moving and sizing go through PlaceMainWindow, which lets the message handler alter a
 * proposed box before it is applied; FitClientToGameArea sets the client size without asking.
 * Full-screen changes are only requested by a command message: the functions here read
 * CWinApp::fullScreen but never write it.
 */
#include "core/mainwindow.h"

#include "os/message_box.h"
#include "os/exit_list.h"
#include "os/messages.h"
#include "os/window.h"
#include "core/app.h"

#include <algorithm>

SDL_Window* CWinApp::hWnd = nullptr;
int CWinApp::platform = 1;
int CWinApp::fullScreen = 0;
uint8_t CWinApp::fullScreenOption = 0;
uint8_t CWinApp::allowWindowResize = 1;
uint16_t* CWinApp::pScreenPixels = nullptr;
int CWinApp::systemCursorShown = 1;
int CWinApp::fullScreenSwitching = 0;
int CWinApp::savedClientWidth = 0;
int CWinApp::savedClientHeight = 0;
int CWinApp::keyCtrl = 0;
int CWinApp::keyShift = 0;
int CWinApp::keyAlt = 0;
uint32_t CWinApp::capturedKey = 0;
uint32_t CWinApp::capturedKeyFlags = 0;
int CWinApp::introPlaying = 0;

WindowLinks windowLinks;

namespace {
constexpr int kTitleMax = 499;
} // namespace

namespace wndproc {

// Adding 3 and clearing the two low bits rounds up: 5 gives 8, and 8 gives 11, which clears back
// to 8.
int RoundUpTo4(int v) { return (v + 3) & ~3; }

ScreenSize ScreenSizeForClient(int gameplayWidth, int gameplayHeight) { return {gameplayWidth, gameplayHeight}; }

std::string BuildTitle(const char* text)
{
    std::string t = kProductName;
    // Only null leaves the bare product name; an empty text still adds the separator.
    if (text) {
        t += " - ";
        t += text;
    }
    // The limit covers the whole title, so after the 11 characters of "Kestrava - " 488 are left
    // for the text.
    if (t.size() > kTitleMax)
        t.resize(kTitleMax);
    return t;
}

} // namespace wndproc

void SetMainWindowTitle(const char* text) { os::SetWindowTitle8(wndproc::BuildTitle(text)); }

void ToggleFullScreen() { os::SendMessage(os::msg::Command, 40089); }

// The same command switches both ways, so callers must compare the current state first.
static void LeaveOrEnter()
{
    ToggleFullScreen();
    CApp::gameAreaX = 0;
    CApp::gameAreaY = 0;
    if (windowLinks.invalidateScreen)
        windowLinks.invalidateScreen();
}

void LeaveFullScreen()
{
    if (CWinApp::fullScreen)
        LeaveOrEnter();
}

void SetFullScreen(bool on)
{
    // Any nonzero fullScreen counts as on. A request for the state already held must send nothing,
    // since a toggle would undo it.
    if (on != (CWinApp::fullScreen != 0))
        LeaveOrEnter();
}

void PlaceMainWindowOverWorkArea(int bottomMargin)
{
    const os::WorkArea area = os::GetWorkArea();
    if (!CWinApp::hWnd || area.width <= 0 || area.height <= 0)
        return;
    // The work area holds the whole window: its frame and caption come off.
    const os::FrameMetrics fm = os::GetFrameMetrics();
    // A work area of 1920 by 1040 with a frame of 8, a caption of 24 and a bottom margin of 40
    // leaves a client of 1904 by 960.
    const int w = area.width - 2 * fm.frameWidth;
    const int h = area.height - bottomMargin - 2 * fm.frameHeight - fm.captionHeight;
    if (w <= 0 || h <= 0)
        return;
    SetMainWindowPlacement(area.x, area.y, w, h);
}

static ClientArea PlaceMainWindow(int x, int y, bool move, int clientWidth, int clientHeight)
{
    // SDL sizes the client area; the frame and caption come on top.
    const os::FrameMetrics fm = os::GetFrameMetrics();
    const int addW = 2 * fm.frameWidth, addH = fm.captionHeight + 2 * fm.frameHeight;
    os::Message m;
    m.id = os::msg::PositionChanging;
    // The box is an outer one: with a frame of 8 and a caption of 24, a client of 800 by 600 is
    // proposed as 816 by 640. Sizing in place needs kPosNoMove, because x and y are then
    // placeholders of 0 that would move the window.
    m.pos = {x, y, clientWidth + addW, clientHeight + addH, move ? 0u : os::kPosNoMove};
    os::DispatchMessage(m);
    if (!(m.pos.flags & os::kPosNoMove))
        os::SetWindowPosition(m.pos.x, m.pos.y);
    ClientArea c{m.pos.width - addW, m.pos.height - addH};
    // When the size is refused, the current client size is returned in place of the proposed one.
    if (m.pos.flags & os::kPosNoSize)
        os::GetClientSize(&c.width, &c.height);
    else
        os::SetClientSize(c.width, c.height);
    return c;
}

ClientArea SetMainWindowPlacement(int x, int y, int clientWidth, int clientHeight)
{
    return PlaceMainWindow(x, y, true, clientWidth, clientHeight);
}

ClientArea SizeMainWindow(int clientWidth, int clientHeight) { return PlaceMainWindow(0, 0, false, clientWidth, clientHeight); }

void FitClientToGameArea(int gameplayWidth, int gameplayHeight)
{
    const wndproc::ScreenSize s = wndproc::ScreenSizeForClient(gameplayWidth, gameplayHeight);
    CApp::screenWidth = s.width;
    CApp::screenHeight = s.height;
    CApp::gameAreaX = CApp::gameAreaY = 0;
    int w = 0, h = 0;
    os::GetClientSize(&w, &h);
    // Each axis grows on its own: a client of 1000 by 500 with a game area of 800 by 600 becomes
    // 1000 by 600.
    if (w < s.width || h < s.height)
        os::SetClientSize(std::max(w, s.width), std::max(h, s.height));
}

void GetMainWindowPosition(int* left, int* top) { os::GetWindowPosition(left, top); }

void MaximizeMainWindow() { os::MaximizeWindow(); }

bool IsMainWindowMaximized() { return os::IsWindowMaximized(); }

void ShowAlertBox(const char* text, const char* caption, const void* exitFlag)
{
    os::ShowMessageBox(text ? text : "", caption ? caption : "");
    // Only whether exitFlag is null matters; it is not read through. The box comes first, so the
    // text is shown before the program ends with code 1.
    if (exitFlag)
        os::Exit(1);
}

void FocusMainWindow() { os::SetKeyboardFocus(); }
