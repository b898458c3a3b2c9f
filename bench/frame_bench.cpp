// The frame after a burst of a server's windows: a frame draws the windows
// over the view of a 640 x 480 screen (saves what lies under them, draws
// them, puts the view back), after one window of the burst changed. With N
// windows held where a server piles them (full-screen dialogs at the top
// left and dialogs at the cascade's places, each a whole picture), the
// frame is held against the same frame with 4 such windows: "x_few" is the
// fastest frame with N over the fastest with 4, within 3 of it ("x_limit"
// = x_few / 3). A frame that saves and draws every window held costs N / 4
// times more.
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "core/app.h"
#include "core/config.h"
#include "core/display.h"
#include "render/graphic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr double kTimesFew = 3;
constexpr int kFew = 4;

// A window whose whole picture the server's packet painted.
struct PaintedWindow : CGump {
    PaintedWindow(int x, int y, int w, int h, uint16_t colour) : CGump(x, y, nullptr, nullptr, 1, w, h)
    {
        if (WindowBitmap* b = AllocFrame(0, w, h))
            std::fill_n(WindowBitmapPixels(b), w * h, colour);
        AddGump(nullptr);
    }
    bool PictureIsCurrent() override { return true; }
};

// Opens n windows: every fourth a full-screen dialog, the others dialogs of
// 300 x 200 at the cascade's 16 places.
std::vector<CGump*> Open(int n)
{
    std::vector<CGump*> out;
    for (int i = 0; i < n; ++i) {
        const uint16_t colour = static_cast<uint16_t>(0x0421 * (1 + i % 30));
        if (i % 4 == 0)
            out.push_back(new PaintedWindow(0, 0, 640, 480, colour));
        else
            out.push_back(new PaintedWindow(16 * (i % 16), 16 * (i % 16), 300, 200, colour));
    }
    return out;
}

// The fastest frame after a change of the top window's picture, in ns.
double FastestFrame(int n, int rounds)
{
    std::vector<CGump*> windows = Open(n);
    const Rect screen{0, 0, CApp::screenWidth, CApp::screenHeight};
    CGumpManager::DrawAllGumps(screen, 1); // the burst's first frame
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        WindowBitmap* top = windows.back()->CurrentBitmap();
        WindowBitmapPixels(top)[i % (top->width * top->height)] ^= 0x0842;
        const auto t0 = std::chrono::steady_clock::now();
        CGumpManager::DrawAllGumps(screen, 1);
        best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
    }
    for (CGump* g : windows)
        delete g;
    return best;
}

void BM_FrameWithWindowsHeld(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    configSettings().useToolTips = 0;
    MouseManager::startup();
    CGumpManager::startup();
    CGumpManager::RecreateMemoryDC();
    CGumpManager::noBackBuffer = 1; // no window to present to
    // Both measured in turn, so that other work on the machine weighs on neither.
    double few = 1e30, best = 1e30;
    for (auto _ : state) {
        few = std::min(few, FastestFrame(kFew, 100));
        best = std::min(best, FastestFrame(n, 20));
    }
    state.counters["few_ns"] = few;
    state.counters["best_ns"] = best;
    state.counters["x_few"] = few > 0 ? best / few : 0;
    state.counters["x_limit"] = state.counters["x_few"] / kTimesFew;
    state.counters["hidden"] = CGumpManager::lastHiddenCount;
    CGumpManager::shutdown();
    MouseManager::shutdown();
}

BENCHMARK(BM_FrameWithWindowsHeld)->Arg(64)->Arg(512)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
