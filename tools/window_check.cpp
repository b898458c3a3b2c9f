// Opens the main window and shows a test pattern through the real
// presentation path (ring back buffer, software cursor, frame pacing), for
// checking the platform layer by eye: under X11, Wayland or Xvfb.
//
//   window_check [--seconds N] [--ring OFFSET] [--565] [--fullscreen]
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "os/exit_list.h"
#include "os/message_box.h"
#include "os/messages.h"
#include "os/window.h"
#include "core/display.h"
#include "app/mainloop.h"
#include "report/report.h"
#include "app/wndproc.h"
#include "render/graphic.h"
#include "core/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int32_t g_ring = 0;
int32_t RingStart() { return g_ring; }

uint16_t Rgb(int r, int g, int b)
{
    return GraphicManager::use565 ? static_cast<uint16_t>(r << 11 | (g * 63 / 31) << 5 | b)
                           : static_cast<uint16_t>(r << 10 | g << 5 | b);
}

// Draws the pattern so that it shows upright: screen pixel (x, y) lives at
// ring pixel (ring offset + y * width + x) mod size.
void DrawPattern()
{
    uint16_t* back = BackBufferPixels();
    const int w = CApp::screenWidth, h = CApp::screenHeight;
    if (!back)
        return;
    const size_t total = BackBufferPixelCount();
    const size_t d = static_cast<size_t>(CurrentRingOffset());
    static const int bars[8][3] = {{31, 31, 31}, {31, 31, 0}, {0, 31, 31}, {0, 31, 0},
                                   {31, 0, 31},  {31, 0, 0},  {0, 0, 31},  {0, 0, 0}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint16_t p;
            if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4)
                p = Rgb(31, 16, 0); // orange border: a stale strip would show
            else if (y < h / 2)
                p = Rgb(bars[x * 8 / w][0], bars[x * 8 / w][1], bars[x * 8 / w][2]);
            else if (y < h * 3 / 4)
                p = Rgb(x * 31 / w, x * 31 / w, x * 31 / w); // grey ramp
            else
                p = ((x / 16 + y / 16) & 1) ? Rgb(31, 31, 31) : Rgb(0, 0, 12); // checkerboard
            back[(d + static_cast<size_t>(y) * w + x) % total] = p;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 5;
    bool fullScreen = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--ring") && i + 1 < argc)
            g_ring = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--565"))
            GraphicManager::use565 = true;
        else if (!std::strcmp(argv[i], "--fullscreen"))
            fullScreen = true;
    }
    KSReport::start();
    os::AtExit(KSReport::stop);
    os::InstallReportMessageBox();
    os::InstallQuitSignals();
    MouseManager::startup();
    os::AtExit(MouseManager::shutdown);
    CGumpManager::startup();
    os::AtExit(CGumpManager::shutdown);
    os::AtExit(os::ShutdownVideo);
    os::AtExit(KillCursorTimer); // runs before the video goes
    Display::SetRingStartSource(RingStart);
    CWinApp::fullScreenOption = fullScreen;

    if (!CreateMainWindow(0, 1)) {
        std::fprintf(stderr, "window_check: no window (is there a display?)\n");
        os::Exit(1);
    }
    MouseManager::EnableSoftwareCursor(true);
    MouseManager::SetCursorPos(CApp::screenWidth / 2, CApp::screenHeight / 2);
    SetMainWindowTitle("window check");
    std::printf("window_check: %dx%d, %s, ring offset %d\n", CApp::screenWidth, CApp::screenHeight,
                GraphicManager::use565 ? "5-6-5" : "5-5-5", CurrentRingOffset());

    FramePacer pacer;
    const uint32_t start = os::GetTickCount();
    pacer.Reset(start);
    MainLoopPass pass;
    pass.update = [&](int skip) {
        if (!skip) {
            DrawPattern();
            PresentFrame();
        }
        if (seconds > 0 && os::GetTickCount() - start >= static_cast<uint32_t>(seconds) * 1000u)
            os::PostQuitMessage(0);
    };
    int code = 0;
    while (RunMainLoopPass(pass, pacer, 50, false, &code))
        os::SleepMs(1);
    os::Exit(code);
}
