#pragma once
// A person at an X server, for tests of the real program: finds the window
// of a process, moves the pointer, presses buttons and keys through the X
// test extension, and reads the window's pixels back from the server.
#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace kstest {

// The window's pixels as the screen shows them, reduced to 5-5-5.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
    bool operator==(const ScreenPicture&) const = default;
};

class XSession {
public:
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return m_display != nullptr; }

    // Waits up to timeoutMs for a mapped top-level window of the process.
    bool FindWindow(pid_t pid, int timeoutMs);

    // Pointer and buttons (1 left, 3 right), in the window's coordinates.
    void MoveTo(int x, int y);
    void Press(int button);
    void Release(int button);
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y);
    // A key by its X name ("Return", "a"), with modifiers held ("Alt_L").
    void Key(const char* name, std::initializer_list<const char*> modifiers = {});
    // Holds a key down (true) or lets it go (false).
    void Hold(const char* name, bool down);
    // Types printable ASCII text a key at a time.
    void Type(const std::string& text);
    // Gives the window a new client size, as a drag of its frame does.
    void Resize(int width, int height);

    // The window's place on the screen and its pixels.
    bool Grab(ScreenPicture* out);

    // Asks the window to close, as a window manager's close button does
    // (WM_DELETE_WINDOW).
    void CloseWindow();

private:
    void SendKey(unsigned code, bool down);
    void Flush();

    Display* m_display = nullptr;
    unsigned long m_window = 0;
};

} // namespace kstest
