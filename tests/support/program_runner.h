#pragma once
// The program's main loop run headless by a test, beside the servers the
// client talks to. The runner saves every packet handler and registers the
// sets it is given, starts the mouse and gump managers, and returns the
// front end's state (account, login server, character list) to its start;
// Start() then makes what the program makes before its loop: the window
// procedure, the start-up gumps, the typed-text line and an unconnected main
// connection. Its destructor undoes all of it, the world's objects aside.
#include "wire/receive.h"
#include "app/mainloop.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class CInputWindow;

namespace kstest {

// The player's hands: messages for the main loop to take.
struct Hands {
    static void PostPress(int x, int y);
    static void PostRelease(int x, int y);
    static void PostRightPress(int x, int y);
    static void PostRightRelease(int x, int y);
    // The pointer's place, as the cursor timer takes it from the window.
    static void PostMove(int x, int y);
    static void PostText(const std::string& text);
    static void PostKey(uint32_t virtualKey);
};

class ProgramRunner {
public:
    using RegisterHandlers = void (*)();
    // One step of what runs beside the loop; false stops the run as a
    // failure, with the reason in *why.
    using Beside = std::function<bool(std::string* why)>;

    explicit ProgramRunner(std::initializer_list<RegisterHandlers> handlers);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    void Start();
    // What each round runs after the loop's pass (the servers).
    void RunBeside(Beside beside) { m_beside = std::move(beside); }

    // Passes of the program's main loop, each followed by the servers' step
    // and a short real pause (the loopback's time), until done or `rounds`
    // passes; a quit message or a failing step is a test failure.
    bool Run(const std::function<bool()>& done, int rounds = 8000);
    // Passes of the loop, as Run, until it takes the quit message (the
    // window was closed): the message's code, or -1 when `rounds` passes end
    // first or a step beside fails.
    int RunUntilQuit(int rounds = 8000);
    // The loop for n frame intervals.
    void Frames(int n);
    // A press held over a few frames (lists choose while the button is
    // down), then the release.
    void Click(int x, int y);

private:
    // The passes of Run and RunUntilQuit; false when the loop quit (*quit
    // set, its code in *exitCode) or a step beside failed.
    bool Passes(const std::function<bool()>& done, int rounds, bool* quit, int* exitCode = nullptr);

    std::vector<PacketHandler> m_saved;
    Beside m_beside;
    CInputWindow* m_input = nullptr;
    FramePacer m_pacer;
    bool m_started = false;
};

} // namespace kstest
