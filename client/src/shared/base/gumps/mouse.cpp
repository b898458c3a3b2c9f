#include "gumps/mouse.h"

#include "platform/display.h"
#include "platform/memory.h"
#include "platform/report.h"
#include "world/app.h"

#include <vector>

namespace {

os::CriticalSection g_locks[4];
bool g_started = false;
bool g_software = false;
int g_kind = 17;
int g_waitCount = 0;
int g_x = 0, g_y = 0;
std::atomic<int> g_changed{0};
CGump* g_capture = nullptr;

// The arrow: '#' outline, '.' fill.
const char* const kArrow[] = {
    "#", "##", "#.#", "#..#", "#...#", "#....#", "#.....#", "#......#", "#.......#", "#........#",
    "#.....####", "#..#..#", "#.# #..#", "##  #..#", "#    #..#", "     ###",
};
constexpr int kArrowRows = sizeof kArrow / sizeof kArrow[0];

struct Saved {
    size_t index;
    uint16_t pixel;
};
std::vector<Saved> g_saved;

} // namespace

os::CriticalSection* MouseManager::displayLock = nullptr;
os::CriticalSection* MouseManager::positionLock = nullptr;
os::CriticalSection* MouseManager::indexLock = nullptr;
os::CriticalSection* MouseManager::imageLock = nullptr;

void MouseManager::startup()
{
    KSReport::message("MouseManager::startup: begin.\n");
    displayLock = &g_locks[0];
    positionLock = &g_locks[1];
    indexLock = &g_locks[2];
    imageLock = &g_locks[3];
    g_started = true;
    g_kind = 17;
    g_waitCount = 0;
    g_changed.store(0);
}

void MouseManager::shutdown()
{
    if (!g_started)
        return;
    g_started = false;
    g_software = false;
    g_saved.clear();
    g_capture = nullptr;
    // The locks stay usable: a late timer tick may still take them.
}

void MouseManager::LoadCursors() {}

void MouseManager::EnableSoftwareCursor(bool on)
{
    os::CriticalSectionGuard g(displayLock);
    g_software = on;
}

void MouseManager::Update() {}

int MouseManager::SetCursorKind(int kind)
{
    {
        os::CriticalSectionGuard g(indexLock);
        g_kind = CApp::inGame ? kind : 17;
    }
    g_changed.store(1);
    return kind;
}

int MouseManager::GetCursorKind()
{
    os::CriticalSectionGuard g(indexLock);
    return g_kind;
}

void MouseManager::BeginWait() { ++g_waitCount; }

void MouseManager::EndWait()
{
    if (g_waitCount > 0)
        --g_waitCount;
}

int MouseManager::WaitCount() { return g_waitCount; }

void MouseManager::OnLButtonDown(int16_t, int16_t) {}
void MouseManager::OnLButtonUp(int16_t, int16_t) {}
void MouseManager::OnRButtonDown(int16_t, int16_t) {}
void MouseManager::OnRButtonUp(int16_t, int16_t) {}
void MouseManager::SetCapture(CGump* gump) { g_capture = gump; }

CGump* MouseManager::GetCapture()
{
    if (g_capture && !MemoryManager::validateRawPointer(g_capture, "mouse", __LINE__))
        g_capture = nullptr;
    return g_capture;
}

void MouseManager::GetCursorMetrics(int* first, int* second)
{
    *first = 10; // the arrow image
    *second = kArrowRows;
}

void MouseManager::DrawCursorIntoBackBuffer()
{
    os::CriticalSectionGuard g(displayLock);
    g_saved.clear();
    uint16_t* buffer = BackBufferPixels();
    const int w = CApp::screenWidth, h = CApp::screenHeight;
    if (!g_software || !buffer || w <= 0 || h <= 0 || static_cast<size_t>(w) * h != BackBufferPixelCount())
        return;
    int cx, cy;
    {
        os::CriticalSectionGuard p(positionLock);
        cx = g_x;
        cy = g_y;
    }
    const size_t total = static_cast<size_t>(w) * h;
    const size_t d = static_cast<size_t>(CurrentRingOffset());
    const uint16_t white = Display::use565 ? 0xFFFF : 0x7FFF;
    for (int r = 0; r < kArrowRows; ++r) {
        for (int c = 0; kArrow[r][c]; ++c) {
            char m = kArrow[r][c];
            int x = cx + c, y = cy + r;
            if (m == ' ' || x < 0 || y < 0 || x >= w || y >= h)
                continue;
            size_t index = (d + static_cast<size_t>(y) * w + static_cast<size_t>(x)) % total;
            g_saved.push_back({index, buffer[index]});
            buffer[index] = m == '#' ? 0x0000 : white;
        }
    }
}

void MouseManager::RestoreBackBuffer()
{
    os::CriticalSectionGuard g(displayLock);
    uint16_t* buffer = BackBufferPixels();
    const size_t total = BackBufferPixelCount();
    for (auto it = g_saved.rbegin(); it != g_saved.rend(); ++it)
        if (buffer && it->index < total)
            buffer[it->index] = it->pixel;
    g_saved.clear();
}

void MouseManager::GetCursorPos(int* x, int* y)
{
    os::CriticalSectionGuard p(positionLock);
    *x = g_x; // the arrow's hot spot is its tip
    *y = g_y;
}

void MouseManager::SelectCursor() {}

bool MouseManager::GetCursorChanged() { return g_changed.load() != 0; }

void MouseManager::SetCursorPos(int x, int y)
{
    os::CriticalSectionGuard p(positionLock);
    g_x = x;
    g_y = y;
}

void MouseManager::DrawCursor(int)
{
    os::CriticalSectionGuard g(displayLock);
    g_changed.store(0);
}
