#include "os/window.h"

#include "os/clock.h"
#include "os/codepage.h"
#include "os/keys.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace os {
namespace {

SDL_Window* g_window = nullptr;
uint64_t g_windowSerial = 0; // of the last window made
bool g_videoReady = false;
bool g_focus = false;
bool g_capture = false;
int g_lastSizeW = -1, g_lastSizeH = -1;
std::atomic<int> g_pointerX{0}, g_pointerY{0};

uint32_t ModsFromSdl(Uint16 mod)
{
    uint32_t m = 0;
    if (mod & KMOD_CTRL)
        m |= kModCtrl;
    if (mod & KMOD_SHIFT)
        m |= kModShift;
    if (mod & KMOD_ALT)
        m |= kModAlt;
    return m;
}

void Post(uint32_t id, uint32_t wParam, uint32_t lParam, uint32_t mods)
{
    Message m;
    m.id = id;
    m.wParam = wParam;
    m.lParam = lParam;
    m.mods = mods;
    PostMessage(m);
}

void PostSizeIfChanged()
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    if (w == g_lastSizeW && h == g_lastSizeH)
        return;
    g_lastSizeW = w;
    g_lastSizeH = h;
    Post(msg::Size, 0, MakeLParam(w, h), CurrentNativeKeyMods());
}

// A resize by the user: let the procedure correct the proposed box first.
void OnUserResize(int clientW, int clientH)
{
    FrameMetrics fm = GetFrameMetrics();
    int addW = 2 * fm.frameWidth, addH = fm.captionHeight + 2 * fm.frameHeight;
    Message m;
    m.id = msg::PositionChanging;
    m.mods = CurrentNativeKeyMods();
    GetWindowPosition(&m.pos.x, &m.pos.y);
    m.pos.width = clientW + addW;
    m.pos.height = clientH + addH;
    DispatchMessage(m);
    if (!(m.pos.flags & kPosNoSize)) {
        int w = m.pos.width - addW, h = m.pos.height - addH;
        if (w > 0 && h > 0 && (w != clientW || h != clientH))
            SDL_SetWindowSize(g_window, w, h);
    }
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        if (g_window)
            Post(msg::Close, 0, 0, 0);
        else
            PostQuitMessage(0);
        break;
    case SDL_WINDOWEVENT:
        if (!g_window || e.window.windowID != SDL_GetWindowID(g_window))
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(msg::Close, 0, 0, 0);
            break;
        case SDL_WINDOWEVENT_RESIZED:
            OnUserResize(e.window.data1, e.window.data2);
            PostSizeIfChanged();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            PostSizeIfChanged();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            g_focus = true;
            Post(msg::Activate, 1, 0, CurrentNativeKeyMods());
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            g_focus = false;
            Post(msg::Activate, 0, 0, CurrentNativeKeyMods());
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Post(msg::Paint, 0, 0, CurrentNativeKeyMods());
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        KeyInfo k = KeyFromSdl(e.key.keysym.scancode, e.key.keysym.sym, (e.key.keysym.mod & KMOD_NUM) != 0);
        if (k.virtualKey == 0)
            break;
        uint32_t mods = ModsFromSdl(e.key.keysym.mod);
        bool up = e.type == SDL_KEYUP;
        bool alt = (mods & kModAlt) != 0;
        bool sys = alt || k.virtualKey == vk::F10 || k.virtualKey == vk::Menu;
        uint32_t id = up ? (sys ? msg::SysKeyUp : msg::KeyUp) : (sys ? msg::SysKeyDown : msg::KeyDown);
        Post(id, k.virtualKey, MakeKeyData(k, alt, e.key.repeat != 0, up), mods);
        break;
    }
    case SDL_TEXTINPUT: {
        uint32_t mods = CurrentNativeKeyMods();
        if (SDL_GetModState() & KMOD_LALT)
            break; // Alt+key is a system key, not text
        for (char16_t unit : Utf8ToUtf16(e.text.text))
            Post(msg::Char, unit, 1, mods);
        break;
    }
    case SDL_MOUSEMOTION:
        g_pointerX.store(e.motion.x);
        g_pointerY.store(e.motion.y);
        Post(msg::MouseMove, 0, MakeLParam(e.motion.x, e.motion.y), CurrentNativeKeyMods());
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t id;
        if (e.button.button == SDL_BUTTON_LEFT)
            id = down ? msg::LButtonDown : msg::LButtonUp;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            id = down ? msg::RButtonDown : msg::RButtonUp;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            id = down ? msg::MButtonDown : msg::MButtonUp;
        else
            break;
        g_pointerX.store(e.button.x);
        g_pointerY.store(e.button.y);
        Post(id, 0, MakeLParam(e.button.x, e.button.y), CurrentNativeKeyMods());
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches == 0)
            break;
        Post(msg::MouseWheel, static_cast<uint32_t>(notches), MakeLParam(g_pointerX.load(), g_pointerY.load()),
             CurrentNativeKeyMods());
        break;
    }
    default:
        break;
    }
}

} // namespace

bool InitVideo()
{
    if (g_videoReady)
        return true;
    // Our own handlers turn SIGINT and SIGTERM into the quit message.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The software renderer draws into the window system's own framebuffer.
    // Unasked, SDL makes a throwaway OpenGL window and context to choose
    // one, which loads the whole OpenGL stack into a start that needs none.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // SDL's OpenGL renderer keeps its shaders (SDL_HINT_RENDER_OPENGL_SHADERS
    // stays unset): without them, SDL 2.26 draws a texture made after the
    // first frame, as every change of the frame's size makes one, as a white
    // square.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    g_videoReady = true;
    return true;
}

void ShutdownVideo()
{
    if (g_window)
        DestroyMainWindow();
    if (g_videoReady) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_videoReady = false;
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit(); // also frees SDL's hints and other process-wide state
    }
}

bool VideoReady() { return g_videoReady; }

DesktopInfo GetDesktopInfo()
{
    DesktopInfo d;
    SDL_DisplayMode mode;
    int index = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (g_videoReady && SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) == 0) {
        d.width = mode.w;
        d.height = mode.h;
        d.bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    }
    return d;
}

WorkArea GetWorkArea()
{
    WorkArea a;
    SDL_Rect r;
    const int index = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (g_videoReady && SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &r) == 0 && r.w > 0 && r.h > 0) {
        a.x = r.x;
        a.y = r.y;
        a.width = r.w;
        a.height = r.h;
    }
    return a;
}

FrameMetrics GetFrameMetrics()
{
    FrameMetrics fm;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (g_window && SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) == 0) {
        fm.frameWidth = left;
        fm.frameHeight = bottom;
        fm.captionHeight = top > bottom ? top - bottom : 0;
    }
    return fm;
}

bool CreateMainWindow(std::string_view title8, int clientWidth, int clientHeight, WindowProc proc)
{
    if (g_window)
        return true;
    if (!InitVideo())
        return false;
    std::string title = Cp1252ToUtf8(title8);
    g_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth,
                                clientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!g_window)
        return false;
    ++g_windowSerial;
    g_focus = false;
    g_capture = false;
    g_lastSizeW = clientWidth;
    g_lastSizeH = clientHeight;
    SetWindowProc(proc);
    SendMessage(msg::Create);
    SendMessage(msg::Size, 0, MakeLParam(clientWidth, clientHeight));
    return true;
}

void DestroyMainWindow()
{
    if (!g_window)
        return;
    SendMessage(msg::Destroy);
    if (g_capture)
        SDL_CaptureMouse(SDL_FALSE);
    // A renderer outlives its window in SDL 2: free it (and its textures)
    // first. The presenter sees the window gone and forgets them.
    if (SDL_Renderer* r = SDL_GetRenderer(g_window))
        SDL_DestroyRenderer(r);
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    g_focus = false;
    g_capture = false;
    g_lastSizeW = g_lastSizeH = -1;
}

bool MainWindowExists() { return g_window != nullptr; }
SDL_Window* MainNativeWindow() { return g_window; }

uint64_t MainWindowSerial() { return g_window ? g_windowSerial : 0; }

void ShowMainWindow(bool show)
{
    if (!g_window)
        return;
    if (show)
        SDL_ShowWindow(g_window);
    else
        SDL_HideWindow(g_window);
}

void SetWindowTitle8(std::string_view title8)
{
    if (g_window)
        SDL_SetWindowTitle(g_window, Cp1252ToUtf8(title8).c_str());
}

std::string GetWindowTitle8()
{
    return g_window ? Utf8ToCp1252(SDL_GetWindowTitle(g_window)) : std::string();
}

void GetClientSize(int* width, int* height)
{
    int w = 0, h = 0;
    if (g_window)
        SDL_GetWindowSize(g_window, &w, &h);
    *width = w;
    *height = h;
}

void SetClientSize(int width, int height)
{
    if (g_window && width > 0 && height > 0) {
        SDL_SetWindowSize(g_window, width, height);
        PostSizeIfChanged();
    }
}

void GetWindowPosition(int* x, int* y)
{
    int px = 0, py = 0;
    if (g_window)
        SDL_GetWindowPosition(g_window, &px, &py);
    *x = px;
    *y = py;
}

void SetWindowPosition(int x, int y)
{
    if (g_window)
        SDL_SetWindowPosition(g_window, x, y);
}

void SetWindowDecorated(bool on)
{
    if (g_window) {
        SDL_SetWindowBordered(g_window, on ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(g_window, on ? SDL_TRUE : SDL_FALSE);
    }
}

bool SetWindowFullScreen(bool on)
{
    if (!g_window)
        return false;
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(g_window);
    if (on && SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) == 0) {
        // SDL takes a full-screen window for screen-sized at once; without a
        // window manager nobody makes it so, and the picture is drawn for a
        // size the window does not have. Cover the screen first.
        SDL_SetWindowPosition(g_window, screen.x, screen.y);
        SDL_SetWindowSize(g_window, screen.w, screen.h);
    }
    bool ok = SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    PostSizeIfChanged();
    return ok;
}

bool IsWindowFullScreen()
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void MaximizeWindow()
{
    if (g_window)
        SDL_MaximizeWindow(g_window);
}

bool IsWindowMaximized()
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void SetKeyboardFocus()
{
    if (!g_window)
        return;
    SDL_RaiseWindow(g_window);
    g_focus = true;
}

bool HasKeyboardFocus() { return g_window && g_focus; }

void SetMouseCapture(bool on)
{
    if (!g_window || on == g_capture)
        return;
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); // refused by some drivers; we still route as captured
    g_capture = on;
}

bool HasMouseCapture() { return g_capture; }

void SetTextInput(bool on)
{
    if (on) {
        SDL_FlushEvent(SDL_TEXTINPUT); // none made meanwhile
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void GetPointerPos(int* x, int* y)
{
    *x = g_pointerX.load();
    *y = g_pointerY.load();
}

uint32_t CurrentNativeKeyMods() { return g_videoReady ? ModsFromSdl(static_cast<Uint16>(SDL_GetModState())) : 0; }

namespace {

// The X connection of the main window and Xlib's XPending (SDL loads Xlib
// itself), to wait on X events and sockets in one poll; null elsewhere.
struct XWait {
    void* display = nullptr;
    int fd = -1;
    int (*pending)(void*) = nullptr;
};

XWait FindXWait()
{
    XWait x;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_window || !SDL_GetWindowWMInfo(g_window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return x;
    void* lib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return x;
    auto pending = reinterpret_cast<int (*)(void*)>(::dlsym(lib, "XPending"));
    auto number = reinterpret_cast<int (*)(void*)>(::dlsym(lib, "XConnectionNumber"));
    ::dlclose(lib); // SDL keeps it loaded
    if (!pending || !number)
        return x;
    x.display = info.info.x11.display;
    x.fd = number(x.display);
    x.pending = pending;
    return x;
}

} // namespace

bool WaitNativeEvent(uint32_t timeoutMs, const WaitSocket* sockets, size_t count)
{
    // SDL's headless drivers have no event wait of their own: SDL would wake
    // every millisecond to look, so they sleep through the time-out instead.
    static const bool canWait = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    }();
    // A post of another thread ends the poll as traffic does.
    const int wake = MessageWakeFd();
    if (!g_videoReady || !canWait) {
        if (count > 0 || wake >= 0)
            return WaitForSockets(sockets, count, wake, timeoutMs);
        SleepMs(timeoutMs);
        return false;
    }
    // With an X connection the wait is one poll on it and the sockets.
    static uint64_t xWaitSerial = 0;
    static XWait x;
    if (xWaitSerial != g_windowSerial) {
        xWaitSerial = g_windowSerial;
        x = FindXWait();
    }
    if (!x.pending) {
        if (count == 0)
            return SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs)) == 1;
        // No X connection to watch: the sockets are read again soon.
        return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(timeoutMs, 10))) == 1;
    }
    // Events SDL or Xlib hold already would not make the connection readable.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 || x.pending(x.display) > 0)
        return true;
    if (wake < 0)
        return WaitForSockets(sockets, count, x.fd, timeoutMs);
    static std::vector<WaitSocket> watched;
    watched.assign(sockets, sockets + count);
    watched.push_back({wake, false});
    return WaitForSockets(watched.data(), watched.size(), x.fd, timeoutMs);
}

void PumpNativeEvents()
{
    if (!g_videoReady)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}

} // namespace os
