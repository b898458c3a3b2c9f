#include "core/display.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/frame_request.h"
#include "os/message_box.h"
#include "os/presenter.h"
#include "os/window.h"
#include "core/config.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "core/app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace Display {
bool display565 = false;
uint8_t use565 = 0;
} // namespace Display

namespace {

std::vector<uint16_t> g_back;
os::Presenter g_presenter;

// The screen as the window shows it (the back buffer's format, unrolled):
// a frame writes only the rectangle in which it differs from it, and an
// identical frame is not presented again (the window keeps showing it)
// until the window asks.
struct ShownFrame {
    std::vector<uint16_t> pixels;
    int width = 0, height = 0;
    uint32_t presenterGeneration = 0;
    bool convert = false;
    bool fullScreen = false;
    bool valid = false;
};
ShownFrame g_presented;
uint32_t g_presenterGeneration = 0;
uint32_t g_presentCount = 0;
bool g_presentFailing = false; // reported once until a frame is shown again
bool g_fallbackReported = false;

// Whether the window shows g_presented's pixels for this frame's mode.
bool WindowHoldsShown(int w, int h, bool convert)
{
    const ShownFrame& p = g_presented;
    return p.valid && p.width == w && p.height == h && p.presenterGeneration == g_presenterGeneration &&
           p.convert == convert && p.fullScreen == (CWinApp::fullScreen != 0) && g_presenter.HoldsFrame();
}

std::string g_dumpPath; // empty: no frame dumps

Display::RingStartFn g_ringStart = nullptr;
Display::VoidFn g_emptyDirtyList = nullptr;
Display::VoidFn g_invalidateScreen = nullptr;
Display::HueRampFn g_hueRamp = nullptr;

// Cursor timer.
std::thread g_timer;
std::mutex g_timerWaitLock;
std::condition_variable g_timerWake;
bool g_timerStop = false; // under g_timerWaitLock
uint64_t g_timerWakes = 0; // under g_timerWaitLock: WakeCursorTimer calls
std::atomic<bool> g_timerQuiet{false};
std::atomic<uint32_t> g_timerTicks{0};
std::atomic<uint32_t> g_timerId{0};
uint32_t g_lastTimerId = 0;
os::CriticalSection g_timerLock; // guards g_busy
bool g_busy = false;
std::atomic<bool> g_inTimerWork{false};

bool TextureIs565()
{
    return CWinApp::fullScreen ? (Display::display565 || Display::use565) : Display::use565;
}

bool DoCursorWork();
bool TimerTick(uint32_t timerId, uintptr_t user);

bool ConvertOnPresent() { return TextureIs565() && !Display::use565; }

// Once the presenter gave its renderer up, says so (once a run); true then.
bool ReportFallback()
{
    if (g_fallbackReported || g_presenter.fallbackReason().empty())
        return false;
    g_fallbackReported = true;
    KSReport::error("PresentFrame: %s; frames are drawn in software from now on.\n",
                    g_presenter.fallbackReason().c_str());
    return true;
}

// Makes sure the presenter matches the back buffer and the mode.
bool PreparePresenter(int w, int h)
{
    if (!os::MainWindowExists())
        return false;
    if (!g_presenter.IsReady() || g_presenter.width() != w || g_presenter.height() != h ||
        g_presenter.is565() != TextureIs565()) {
        const bool made = g_presenter.Create(w, h, TextureIs565());
        ReportFallback();
        if (!made)
            return false;
        ++g_presenterGeneration;
    }
    // Full screen, and a window whose client area is not the frame's size,
    // show the frame scaled with its shape kept; the window's pointer
    // positions come back in the frame's pixels.
    int cw = 0, ch = 0;
    os::GetClientSize(&cw, &ch);
    g_presenter.SetLogicalSize(CWinApp::fullScreen != 0 || cw != w || ch != h);
    return true;
}

// One run of pixels in the surface's format: copied, 5-5-5 made 5-6-5, or
// widened to 0x00RRGGBB.
void CopyRun(uint16_t* dst, const uint16_t* src, int count)
{
    std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint16_t));
}
void ConvertRun(uint16_t* dst, const uint16_t* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Convert555To565(src[i]);
}
void Widen555Run(uint32_t* dst, const uint16_t* src, int count) { os::Presenter::Widen555(src, dst, count); }
void Widen565Run(uint32_t* dst, const uint16_t* src, int count) { os::Presenter::Widen565(src, dst, count); }

// The ring copy behind every CopyRows form.
template <typename Pixel, void (*Run)(Pixel*, const uint16_t*, int)>
void CopyRowsImpl(Pixel* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength, int count,
                  int screenWidth, int surfaceRows, size_t bufferPixels)
{
    if (!surface || !buffer || count <= 0 || screenWidth <= 0 || rowLength < screenWidth || surfaceRows <= 0 ||
        firstScreen < 0 || firstBuffer < 0)
        return;
    // Clamp to the buffer and to the surface.
    size_t avail = static_cast<size_t>(firstBuffer) < bufferPixels ? bufferPixels - static_cast<size_t>(firstBuffer) : 0;
    size_t screenAvail = static_cast<size_t>(screenWidth) * static_cast<size_t>(surfaceRows);
    screenAvail = static_cast<size_t>(firstScreen) < screenAvail ? screenAvail - static_cast<size_t>(firstScreen) : 0;
    size_t left = std::min({static_cast<size_t>(count), avail, screenAvail});
    size_t s = static_cast<size_t>(firstScreen), b = static_cast<size_t>(firstBuffer);
    while (left > 0) {
        size_t row = s / static_cast<size_t>(screenWidth), col = s % static_cast<size_t>(screenWidth);
        size_t run = std::min(left, static_cast<size_t>(screenWidth) - col);
        Run(surface + row * static_cast<size_t>(rowLength) + col, buffer + b, static_cast<int>(run));
        s += run;
        b += run;
        left -= run;
    }
}

template <typename Pixel>
using CopyRowsFn = void (*)(Pixel*, const uint16_t*, int, int, int, int, int, int, size_t);

// Copies the rectangle (x, y, width x height) of the screen that ring offset
// d shows, from the ring of w x h pixels, onto surface (the rectangle's
// top-left pixel, rowLength pixels a row): whole rows as one stretch of the
// ring, others a row at a time, each cut in two where the ring wraps.
template <typename Pixel>
void CopyRingRect(CopyRowsFn<Pixel> copy, Pixel* surface, int rowLength, const uint16_t* ring, int32_t d, int w, int h,
                  const PresentRect& r)
{
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto stretch = [&](int firstScreen, int count, size_t start) {
        const int first = static_cast<int>(std::min(static_cast<size_t>(count), n - start));
        copy(surface, ring, firstScreen, static_cast<int>(start), rowLength, first, r.width, r.height, n);
        if (first < count)
            copy(surface, ring, firstScreen + first, 0, rowLength, count - first, r.width, r.height, n);
    };
    const size_t ringStart = static_cast<size_t>(RingOffset(d, 0, 0, w, h));
    if (r.width == w) {
        stretch(0, r.width * r.height, (ringStart + static_cast<size_t>(r.y) * static_cast<size_t>(w)) % n);
        return;
    }
    for (int row = 0; row < r.height; ++row)
        stretch(row * r.width, r.width,
                (ringStart + static_cast<size_t>(r.y + row) * static_cast<size_t>(w) + static_cast<size_t>(r.x)) % n);
}

const char* g_lastSurfaceCopy = "";
uint64_t g_surfaceCopied = 0;

// Writes the rectangle r of the screen that ring offset d shows into the
// presenter's destination (a texture or the window's surface), from the
// ring of w x h pixels in the back buffer's format (a picture is a ring at
// offset 0), through the CopyRows form of the destination's format, and
// shows it. False when the presenter refuses. A rectangle wholly outside a
// smaller window changes nothing it shows.
bool WriteRing(const uint16_t* ring, int32_t d, int w, int h, const PresentRect& r)
{
    os::Presenter::Lock lock;
    bool ok = g_presenter.LockRect(r.x, r.y, r.width, r.height, &lock);
    if (!ok && g_presenter.lastError().empty())
        return true;
    if (ok) {
        const PresentRect locked{lock.x, lock.y, lock.width, lock.height};
        const bool is565 = Display::use565 != 0;
        if (lock.format == os::Presenter::Format::kXrgb32) {
            g_lastSurfaceCopy = is565 ? "CopyRows565To32" : "CopyRows555To32";
            CopyRingRect<uint32_t>(is565 ? CopyRows565To32 : CopyRows555To32, static_cast<uint32_t*>(lock.pixels),
                                   lock.pitch / 4, ring, d, w, h, locked);
        } else {
            // A 5-5-5 destination takes only 5-5-5 frames.
            const bool convert = lock.format == os::Presenter::Format::k565 && !is565;
            g_lastSurfaceCopy = convert ? "CopyRows555To565" : "CopyRows16";
            CopyRingRect<uint16_t>(convert ? CopyRows555To565 : CopyRows16, static_cast<uint16_t*>(lock.pixels),
                                   lock.pitch / 2, ring, d, w, h, locked);
        }
        g_surfaceCopied += static_cast<uint64_t>(locked.width) * static_cast<uint64_t>(locked.height);
        g_presenter.Unlock(lock);
        ok = g_presenter.Present();
    }
    return ok;
}

// WriteRing; when the renderer is given up on the way, the whole frame again
// on the software path. False when the frame is not shown: the window then
// shows no frame of ours, and the next one is written whole.
bool ShowRing(const uint16_t* ring, int32_t d, int w, int h, const PresentRect& r)
{
    bool ok = WriteRing(ring, d, w, h, r);
    if (ReportFallback())
        ok = g_presenter.IsReady() && WriteRing(ring, d, w, h, {0, 0, w, h});
    if (!ok && !g_presentFailing)
        KSReport::error("PresentFrame: the frame cannot be shown: %s\n", g_presenter.lastError().c_str());
    g_presentFailing = !ok;
    return ok;
}

} // namespace

namespace Display {
void SetRingStartSource(RingStartFn fn) { g_ringStart = fn; }
void SetEmptyDirtyList(VoidFn fn) { g_emptyDirtyList = fn; }
void SetInvalidateScreen(VoidFn fn) { g_invalidateScreen = fn; }
void SetHueRampSource(HueRampFn fn) { g_hueRamp = fn; }
} // namespace Display

uint16_t* BackBufferPixels() { return g_back.empty() ? nullptr : g_back.data(); }
size_t BackBufferPixelCount() { return g_back.size(); }

void CreateBackBuffer()
{
    const int w = CApp::screenWidth, h = CApp::screenHeight;
    {
        os::CriticalSectionGuard g(MouseManager::displayLock);
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
            KSReport::error("CreateBackBuffer: refusing a %dx%d back buffer.\n", w, h);
            g_back.clear();
            CWinApp::pScreenPixels = nullptr;
            return;
        }
        const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (g_back.size() == pixels)
            std::memset(g_back.data(), 0, pixels * sizeof(uint16_t)); // kept, cleared in one call
        else
            g_back.assign(pixels, 0);
        CWinApp::pScreenPixels = g_back.data();
        if (CGumpManager::screenCopy.size() < g_back.size())
            CGumpManager::screenCopy.resize(g_back.size(), 0);
        PreparePresenter(w, h);
    }
    if (g_emptyDirtyList)
        g_emptyDirtyList();
    if (g_invalidateScreen)
        g_invalidateScreen();
}

void DeleteBackBuffer()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    g_back.clear();
    g_back.shrink_to_fit();
    CWinApp::pScreenPixels = nullptr;
}

bool InitFullScreenDisplay()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    if (!os::MainWindowExists())
        return false;
    // The frame holds the game area (640 x 480 outside the world), as a
    // window's does: the screen shows it scaled with its shape kept. The
    // full-screen resolution names no size of its own here.
    int gw = 640, gh = 480;
    if (CApp::inGame && windowLinks.gameplaySize)
        windowLinks.gameplaySize(&gw, &gh);
    const wndproc::ScreenSize frame = wndproc::ScreenSizeForClient(gw, gh);
    const int w = frame.width, h = frame.height;
    if (!os::SetWindowFullScreen(true))
        return false; // stays windowed without a word
    CApp::screenWidth = w;
    CApp::screenHeight = h;
    CApp::gameAreaX = 0;
    CApp::gameAreaY = 0;
    Display::display565 = os::GetDesktopInfo().bitsPerPixel == 16;
    CWinApp::fullScreen = 1;
    CGumpManager::RecreateMemoryDC();
    if (!g_presenter.IsReady()) {
        CWinApp::fullScreen = 0;
        os::SetWindowFullScreen(false);
        os::ShowMessageBox("Failed to create primary surface.", "Note!");
        return false;
    }
    return true;
}

void ReleaseFullScreenDisplay()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    if (CWinApp::fullScreen || os::IsWindowFullScreen())
        os::SetWindowFullScreen(false);
    g_presenter.SetLogicalSize(false);
    CWinApp::fullScreen = 0;
}

int32_t RingOffset(int32_t ringStart, int gameAreaX, int gameAreaY, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t total = static_cast<int64_t>(width) * height;
    int64_t d = static_cast<int64_t>(ringStart) - (static_cast<int64_t>(gameAreaY) * width + gameAreaX);
    d %= total; // a true modulo: offsets far outside the ring still land inside
    if (d < 0)
        d += total;
    return static_cast<int32_t>(d);
}

int32_t CurrentRingOffset()
{
    return RingOffset(g_ringStart ? g_ringStart() : 0, CApp::gameAreaX, CApp::gameAreaY, CApp::screenWidth,
                      CApp::screenHeight);
}

int ComputePresentBlocks(int32_t d, int width, int height, PresentBlock out[4])
{
    if (width <= 0 || height <= 0)
        return 0;
    d = RingOffset(d, 0, 0, width, height);
    const int col = d % width, row = d / width;
    const PresentBlock all[4] = {
        {0, 0, width - col, height - row, col, row},
        {width - col, 0, col, height - row - 1, 0, row + 1},
        {0, height - row, width - col, row, col, 0},
        {width - col, height - row - 1, col, row + 1, 0, 0},
    };
    int n = 0;
    for (const PresentBlock& b : all)
        if (b.width > 0 && b.height > 0)
            out[n++] = b;
    return n;
}

uint16_t Convert555To565(uint16_t p) { return os::Pixel555To565(p); }

void CopyRows555To565(uint16_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength,
                      int count, int screenWidth, int surfaceRows, size_t bufferPixels)
{
    CopyRowsImpl<uint16_t, ConvertRun>(surface, buffer, firstScreen, firstBuffer, rowLength, count, screenWidth,
                                       surfaceRows, bufferPixels);
}

void CopyRows16(uint16_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength, int count,
                int screenWidth, int surfaceRows, size_t bufferPixels)
{
    CopyRowsImpl<uint16_t, CopyRun>(surface, buffer, firstScreen, firstBuffer, rowLength, count, screenWidth,
                                    surfaceRows, bufferPixels);
}

void CopyRows555To32(uint32_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength,
                     int count, int screenWidth, int surfaceRows, size_t bufferPixels)
{
    CopyRowsImpl<uint32_t, Widen555Run>(surface, buffer, firstScreen, firstBuffer, rowLength, count, screenWidth,
                                        surfaceRows, bufferPixels);
}

void CopyRows565To32(uint32_t* surface, const uint16_t* buffer, int firstScreen, int firstBuffer, int rowLength,
                     int count, int screenWidth, int surfaceRows, size_t bufferPixels)
{
    CopyRowsImpl<uint32_t, Widen565Run>(surface, buffer, firstScreen, firstBuffer, rowLength, count, screenWidth,
                                        surfaceRows, bufferPixels);
}

const char* LastSurfaceCopy() { return g_lastSurfaceCopy; }
uint64_t SurfaceCopiedPixelCount() { return g_surfaceCopied; }

void CopyPixelsHued(uint16_t* dst, const uint16_t* src, int count, int hue)
{
    if (!dst || !src)
        return;
    const uint16_t* ramp = g_hueRamp ? g_hueRamp(hue) : nullptr;
    for (int i = 0; i < count; ++i) {
        uint16_t p = src[i];
        if (p == 0)
            continue;
        const int r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
        dst[i] = ramp && r == g && g == b ? ramp[r] : p;
    }
}

PresentRect UnrollChanges(const uint16_t* ring, int32_t d, int width, int height, uint16_t* screen, bool whole)
{
    if (!ring || !screen || width <= 0 || height <= 0)
        return {0, 0, 0, 0};
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (whole) {
        // The ring from d to its end, then from its start.
        const int start = RingOffset(d, 0, 0, width, height), tail = static_cast<int>(total) - start;
        CopyRows16(screen, ring, 0, start, width, tail, width, height, total);
        CopyRows16(screen, ring, tail, 0, width, start, width, height, total);
        return {0, 0, width, height};
    }
    PresentBlock blocks[4];
    const int n = ComputePresentBlocks(d, width, height, blocks);
    const size_t w = static_cast<size_t>(width);
    int x0 = width, x1 = 0, y0 = height, y1 = 0;
    for (int k = 0; k < n; ++k) {
        const PresentBlock& b = blocks[k];
        const size_t count = static_cast<size_t>(b.width);
        for (int r = 0; r < b.height; ++r) {
            const size_t dstAt = static_cast<size_t>(b.dstY + r) * w + static_cast<size_t>(b.dstX);
            const size_t srcAt = static_cast<size_t>(b.srcY + r) * w + static_cast<size_t>(b.srcX);
            const uint16_t* dst = screen + dstAt;
            const uint16_t* src = ring + srcAt;
            if (std::memcmp(dst, src, count * sizeof(uint16_t)) == 0)
                continue;
            size_t lo = 0, hi = count;
            while (dst[lo] == src[lo])
                ++lo;
            while (dst[hi - 1] == src[hi - 1])
                --hi;
            CopyRows16(screen, ring, static_cast<int>(dstAt + lo), static_cast<int>(srcAt + lo), width,
                       static_cast<int>(hi - lo), width, height, total);
            x0 = std::min(x0, b.dstX + static_cast<int>(lo));
            x1 = std::max(x1, b.dstX + static_cast<int>(hi));
            y0 = std::min(y0, b.dstY + r);
            y1 = std::max(y1, b.dstY + r + 1);
        }
    }
    if (x1 <= x0)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void PresentFrame()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    MouseManager::DrawCursorIntoBackBuffer();
    const int w = CApp::screenWidth, h = CApp::screenHeight;
    if (!g_back.empty() && static_cast<size_t>(w) * static_cast<size_t>(h) == g_back.size() && PreparePresenter(w, h)) {
        const bool convert = ConvertOnPresent();
        ShownFrame& shown = g_presented;
        const bool whole = !WindowHoldsShown(w, h, convert);
        if (whole) {
            shown.pixels.assign(g_back.size(), 0);
            shown.width = w;
            shown.height = h;
        }
        // In a window and in full screen alike, screen pixel i shows ring
        // pixel d + i (modulo the ring).
        const int32_t d = CurrentRingOffset();
        const PresentRect r = UnrollChanges(g_back.data(), d, w, h, shown.pixels.data(), whole);
        if (!g_dumpPath.empty() && os::TakeFrameRequest() &&
            !os::WritePicture555(g_dumpPath, shown.pixels.data(), w, h))
            KSReport::error("PresentFrame: cannot write the frame to '%s'.\n", g_dumpPath.c_str());
        if (r.width == 0) {
            // Unchanged: the window still shows it.
        } else if (ShowRing(g_back.data(), d, w, h, r)) {
            shown.presenterGeneration = g_presenterGeneration;
            shown.convert = convert;
            shown.fullScreen = CWinApp::fullScreen != 0;
            shown.valid = true;
            if (++g_presentCount == 1)
                KSReport::message("PresentFrame: the first frame is shown.\n");
        } else {
            shown.valid = false; // the window may show part of it: all of the next one
        }
    }
    MouseManager::RestoreBackBuffer();
}

void PresentPicture(const uint16_t* pixels, int width, int height)
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    if (!pixels || width <= 0 || height <= 0 || !PreparePresenter(width, height))
        return;
    ShowRing(pixels, 0, width, height, {0, 0, width, height});
    g_presented.valid = false; // the next frame is drawn over the picture in full
}

void PresentNextFrameAgain() { g_presented.valid = false; }

bool LastFrameStillShown()
{
    return g_presented.valid && g_presented.presenterGeneration == g_presenterGeneration &&
           g_presented.fullScreen == (CWinApp::fullScreen != 0) && !os::FrameRequestPending() &&
           g_presenter.HoldsFrame();
}

uint32_t PresentedFrameCount() { return g_presentCount; }
uint64_t UploadedPixelCount() { return g_presenter.uploadedPixels(); }

void EnableFrameDumps(const std::string& path)
{
    g_dumpPath = path;
    if (!path.empty())
        os::InstallFrameRequestSignal();
}

bool ReadPresentedPixels(std::vector<uint32_t>& out, int* width, int* height)
{
    return g_presenter.ReadPixels(out, width, height);
}

// ---- the cursor timer ----

bool StartCursorTimer(uint32_t periodMs)
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    if (g_timer.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lk(g_timerWaitLock);
        g_timerStop = false;
    }
    const uint32_t id = ++g_lastTimerId == 0 ? ++g_lastTimerId : g_lastTimerId;
    g_timerId.store(id);
    try {
        // A tick in which the pointer stood still and nothing woke the
        // timer leaves it waiting until something does: a still pointer
        // costs no wake-ups.
        g_timer = std::thread([id, periodMs] {
            for (;;) {
                uint64_t seen = 0;
                {
                    std::unique_lock<std::mutex> lk(g_timerWaitLock);
                    if (g_timerWake.wait_for(lk, std::chrono::milliseconds(periodMs), [] { return g_timerStop; }))
                        return;
                    seen = g_timerWakes;
                }
                if (TimerTick(id, 1))
                    continue;
                std::unique_lock<std::mutex> lk(g_timerWaitLock);
                g_timerQuiet.store(true);
                g_timerWake.wait(lk, [seen] { return g_timerStop || g_timerWakes != seen; });
                g_timerQuiet.store(false);
                if (g_timerStop)
                    return;
            }
        });
    } catch (const std::system_error&) {
        g_timerId.store(0);
        KSReport::error("StartCursorTimer: cannot start the cursor timer thread.\n");
        return false;
    }
    // An exit that skips the program's own exit list (Xlib ends the process
    // when its X server goes away) must still stop the thread: a running
    // std::thread destroyed at exit aborts the process.
    static const bool stopAtExit = std::atexit([] { KillCursorTimer(); }) == 0;
    (void)stopAtExit;
    return true;
}

void KillCursorTimer()
{
    std::thread stopped;
    {
        os::CriticalSectionGuard g(MouseManager::displayLock);
        if (!g_timer.joinable())
            return;
        {
            std::lock_guard<std::mutex> lk(g_timerWaitLock);
            g_timerStop = true;
        }
        g_timerId.store(0);
        g_timerWake.notify_all();
        stopped = std::move(g_timer);
    }
    // Joined after the display lock is left. A caller that still holds it
    // (a stop under the display lock) is safe too: the timer gives up
    // waiting for the lock once it is stopped.
    if (stopped.get_id() == std::this_thread::get_id())
        stopped.detach();
    else
        stopped.join();
}

bool CursorTimerRunning()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    return g_timer.joinable();
}

uint32_t CurrentCursorTimerId() { return g_timerId.load(); }

void WakeCursorTimer()
{
    {
        std::lock_guard<std::mutex> lk(g_timerWaitLock);
        ++g_timerWakes;
    }
    g_timerWake.notify_all();
}

bool CursorTimerQuiet() { return g_timerQuiet.load(); }
uint32_t CursorTimerTickCount() { return g_timerTicks.load(); }

void CursorTimerProc(uint32_t timerId, uintptr_t user) { TimerTick(timerId, user); }

namespace {
// One tick; true when the timer has to tick again (the pointer moved, or
// the work could not be done now).
bool TimerTick(uint32_t timerId, uintptr_t user)
{
    {
        os::CriticalSectionGuard g(&g_timerLock);
        if (g_busy)
            return true;
        g_busy = true;
    }
    bool again = true;
    if (timerId != 0 && timerId == g_timerId.load() && user == 1 && !g_inTimerWork.exchange(true)) {
        // Take the display lock first (it comes first in the lock order), but
        // give up when this timer is stopped meanwhile: the thread stopping
        // it may hold the lock while it waits for this one to end.
        os::CriticalSection* display = MouseManager::displayLock;
        bool locked = !display;
        while (!locked && timerId == g_timerId.load()) {
            locked = display->TryEnter();
            if (!locked)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (locked)
            again = DoCursorWork();
        if (locked && display)
            display->Leave();
        g_inTimerWork.store(false);
        g_timerTicks.fetch_add(1);
    }
    os::CriticalSectionGuard g(&g_timerLock);
    g_busy = false;
    return again;
}

// The timer's cursor work, with the display lock held; true when the
// pointer had moved.
bool DoCursorWork()
{
    int px, py, cx, cy;
    os::GetPointerPos(&px, &py);
    MouseManager::GetCursorPos(&cx, &cy);
    MouseManager::SelectCursorFromTimer();
    const bool moved = px != cx || py != cy;
    if (moved || MouseManager::GetCursorChanged()) {
        MouseManager::MoveCursorFromTimer(px, py);
        MouseManager::DrawCursor(1);
    }
    return moved;
}
} // namespace

void AcquireTimerBusyFlag()
{
    for (;;) {
        {
            os::CriticalSectionGuard g(&g_timerLock);
            if (!g_busy) {
                g_busy = true;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ReleaseTimerBusyFlag()
{
    os::CriticalSectionGuard g(&g_timerLock);
    g_busy = false;
}
