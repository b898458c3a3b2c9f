/*
 * Drives one top-level window through Xlib and reads back what the screen shows there. FindWindow
 * has to succeed first for MoveTo, Resize, CloseWindow and Grab, which do nothing without a
 * window. Presses and keys need just the display and land wherever the pointer or the keyboard
 * focus is. Input requests end in Flush, so the server has handled them before the next step, and
 * the pauses leave the program time to react.
 */
#include "support/x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace kstest {
namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The process id a top-level window names, or 0.
pid_t WindowPid(Display* d, Window w)
{
    // Looked up without creating it, so it stays None until some client has made the name; the
    // lookup is repeated until then and the result kept.
    static Atom pidAtom = None;
    if (pidAtom == None)
        pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    // Xlib returns format 32 items as unsigned long even where a long has 64 bits, hence the cast
    // below.
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && format == 32 && items == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// A window listed by XQueryTree may be gone by the next request about it
// (a renderer's probe window, say): such an error is no failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Counts the zero bits below a colour mask: 0xFF00 gives 8. A zero mask gives 0, as the loop would
// otherwise never end.
int Shift(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

} // namespace

XSession::XSession(const std::string& display) { m_display = XOpenDisplay(display.c_str()); }

XSession::~XSession()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool XSession::FindWindow(pid_t pid, int timeoutMs)
{
    if (!m_display)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    XSync(m_display, False);
    // The handler serves the whole process. The XSync before it leaves earlier errors to the
    // previous handler, and the one after the loop collects errors of this search before that
    // handler returns.
    const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    // The test comes last, so even a timeout of 0 looks once.
    do {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count)) {
            // Looks at direct children of the root, where top-level windows sit unless a window
            // manager reparents them. A window that is not yet viewable is passed over and tried
            // again in the next round.
            for (unsigned i = 0; i < count && !m_window; ++i) {
                XWindowAttributes a;
                if (WindowPid(m_display, children[i]) == pid && XGetWindowAttributes(m_display, children[i], &a) &&
                    a.map_state == IsViewable)
                    m_window = children[i];
            }
            if (children)
                XFree(children);
        }
        if (m_window)
            break;
        Pause(50);
    } while (std::chrono::steady_clock::now() < end);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return m_window != 0;
}

void XSession::Flush()
{
    XFlush(m_display);
    // Waits until the server has processed everything sent, which XFlush alone does not.
    XSync(m_display, False);
}

void XSession::CloseWindow()
{
    if (!m_display || !m_window)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = m_window;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(m_display, m_window, False, NoEventMask, &e);
    Flush();
}

void XSession::MoveTo(int x, int y)
{
    if (!m_display || !m_window)
        return;
    // No source window is given, so the pointer moves from wherever it is; x and y count from the
    // window's own corner.
    XWarpPointer(m_display, None, m_window, 0, 0, 0, 0, x, y);
    Flush();
    Pause(30);
}

void XSession::Press(int button)
{
    if (!m_display)
        return;
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
    Flush();
}

void XSession::Release(int button)
{
    if (!m_display)
        return;
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
    Flush();
}

void XSession::Click(int x, int y, int button)
{
    MoveTo(x, y);
    Press(button);
    Pause(120); // lists choose while the button is down
    Release(button);
    Pause(60);
}

void XSession::DoubleClick(int x, int y)
{
    MoveTo(x, y);
    // The pointer stays put between the clicks, and the two presses start roughly 100 ms apart (40
    // + 60).
    for (int i = 0; i < 2; ++i) {
        Press(1);
        Pause(40);
        Release(1);
        Pause(60);
    }
}

// Does not test the display itself; callers do that first.
void XSession::SendKey(unsigned code, bool down)
{
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    Flush();
}

void XSession::Key(const char* name, std::initializer_list<const char*> modifiers)
{
    if (!m_display)
        return;
    std::vector<unsigned> held;
    for (const char* m : modifiers)
        if (unsigned c = XKeysymToKeycode(m_display, XStringToKeysym(m)))
            held.push_back(c);
    const unsigned code = XKeysymToKeycode(m_display, XStringToKeysym(name));
    // Leaves before anything is pressed, so an unknown key name cannot leave modifiers held. An
    // unknown modifier is merely skipped.
    if (!code)
        return;
    for (unsigned c : held)
        SendKey(c, true);
    SendKey(code, true);
    Pause(30);
    SendKey(code, false);
    // Modifiers are let go in the reverse order of pressing.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        SendKey(*it, false);
    Pause(40);
}

void XSession::Hold(const char* name, bool down)
{
    if (!m_display)
        return;
    if (const unsigned code = XKeysymToKeycode(m_display, XStringToKeysym(name)))
        SendKey(code, down);
}

void XSession::Type(const std::string& text)
{
    if (!m_display)
        return;
    const unsigned shift = XKeysymToKeycode(m_display, XK_Shift_L);
    for (char ch : text) {
        const KeySym sym = ch == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(ch));
        const unsigned code = XKeysymToKeycode(m_display, sym);
        if (!code)
            continue;
        // Shift is needed when the key's plain symbol is not the wanted one: "A" has the keycode
        // of "a", whose unshifted symbol is "a", so Shift goes round it.
        const bool shifted = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(code), 0, 0) != sym;
        if (shifted)
            SendKey(shift, true);
        SendKey(code, true);
        Pause(20);
        SendKey(code, false);
        if (shifted)
            SendKey(shift, false);
        Pause(30);
    }
}

void XSession::Resize(int width, int height)
{
    // A negative size would turn into a huge unsigned one in the casts below, and X refuses zero.
    if (!m_display || !m_window || width <= 0 || height <= 0)
        return;
    XResizeWindow(m_display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    Flush();
}

bool XSession::Grab(ScreenPicture* out)
{
    if (!m_display || !m_window)
        return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_display, m_window, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return false;
    Window root = DefaultRootWindow(m_display), child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(m_display, m_window, root, 0, 0, &x, &y, &child);
    // From the root: what the screen shows there, whatever draws it.
    XImage* img = XGetImage(m_display, root, x, y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    const int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
    // The picture is written once the image is in hand, so a failed Grab leaves the caller's
    // picture as it was.
    out->width = a.width;
    out->height = a.height;
    out->pixels.assign(static_cast<size_t>(a.width) * a.height, 0);
    for (int py = 0; py < a.height; ++py)
        for (int px = 0; px < a.width; ++px) {
            const unsigned long p = XGetPixel(img, px, py);
            const unsigned r = (p & img->red_mask) >> rs, g = (p & img->green_mask) >> gs, b = (p & img->blue_mask) >> bs;
            // Keeps the top five bits of an 8-bit channel: r 255, g 128, b 8 become 31, 16 and 1,
            // packed as 31744 + 512 + 1 = 32257.
            out->pixels[static_cast<size_t>(py) * a.width + px] = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        }
    XDestroyImage(img);
    return true;
}

} // namespace kstest
