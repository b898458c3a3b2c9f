/*
 * Drives the client's main loop from a test: input is put in the message queue, passes run until a
 * condition holds, and an optional step runs the servers after each pass. Much of the state is
 * global to the program, so the constructor saves the packet handlers and resets the rest, and the
 * destructor cleans up for the next test. Start has to come before Run, RunUntilQuit, Frames or
 * Click, which all end up in Passes.
 */
#include "support/program_runner.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "wire/keys.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "os/codepage.h"
#include "os/clock.h"
#include "os/messages.h"
#include "core/config.h"
#include "app/winmain.h"
#include "app/wndproc.h"
#include "render/graphic.h"
#include "support/net_app.h"
#include "core/app.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kstest {

void Hands::PostPress(int x, int y) { os::PostMessage(os::msg::LButtonDown, 0, os::MakeLParam(x, y)); }

void Hands::PostRelease(int x, int y) { os::PostMessage(os::msg::LButtonUp, 0, os::MakeLParam(x, y)); }

void Hands::PostRightPress(int x, int y) { os::PostMessage(os::msg::RButtonDown, 0, os::MakeLParam(x, y)); }

void Hands::PostRightRelease(int x, int y) { os::PostMessage(os::msg::RButtonUp, 0, os::MakeLParam(x, y)); }

// This calls the mouse manager directly and queues nothing, so the pointer moves ahead of presses
// that still wait in the queue.
void Hands::PostMove(int x, int y) { MouseManager::SetCursorPos(x, y); }

void Hands::PostText(const std::string& text)
{
    // One message carries one UTF-16 unit, so a character above U+FFFF is posted as two messages,
    // its surrogate pair.
    for (char16_t unit : os::Utf8ToUtf16(text))
        os::PostMessage(os::msg::Char, unit, 1);
}

void Hands::PostKey(uint32_t virtualKey) { os::PostMessage(os::msg::KeyDown, virtualKey, 1); }

ProgramRunner::ProgramRunner(std::initializer_list<RegisterHandlers> handlers)
{
    // The handlers are saved before the given sets are registered; otherwise the destructor would
    // put the test's own handlers back.
    for (int id = 0; id < kPacketIdCount; ++id)
        m_saved.push_back(GetPacketHandler(static_cast<uint8_t>(id)));
    for (RegisterHandlers r : handlers)
        r();
    MouseManager::startup();
    CGumpManager::startup();
    configSettings().useToolTips = 0;
    CApp::showTips = 0;
    CApp::acctID[0] = CApp::acctPassword[0] = 0;
    ResetLoginServerForTesting();
    ResetCharacterListForTesting();
    CApp::gameLoginSent = 0;
}

ProgramRunner::~ProgramRunner()
{
    for (size_t id = 0; id < m_saved.size(); ++id)
        RegisterPacketHandler(static_cast<uint8_t>(id), m_saved[id]);
    os::ResetMessagesForTesting();
    delete m_input;
    CGumpManager::modalGump = nullptr;
    // The loop relies on a gump's deletion taking it off gumpList, which moves the head on until
    // the list is empty.
    while (CGumpManager::gumpList)
        delete CGumpManager::gumpList;
    delete GraphicManager::pMapGump;
    GraphicManager::pMapGump = nullptr;
    ResetNetworkGlobals();
    CApp::FreeServerList();
    CApp::FreeCharacterList();
    ResetLoginServerForTesting();
    ResetCharacterListForTesting();
    ProtocolKeys::Unload();
    MapManager::mapCheckEnabled = false;
    CApp::gameLoginSent = 0;
    CApp::inGame = 0;
    CApp::loggedIn = 0;
    CGumpManager::shutdown();
    MouseManager::shutdown();
}

void ProgramRunner::Start()
{
    os::ResetMessagesForTesting();
    os::SetWindowProc(MainWndProc);
    CreateStartupGumps();
    m_input = new CInputWindow();
    CApp::pClientSock = new CClientSock();
    m_pacer.Reset(os::GetTickCount());
    m_started = true;
}

bool ProgramRunner::Run(const std::function<bool()>& done, int rounds)
{
    bool quit = false;
    const bool ran = Passes(done, rounds, &quit);
    if (quit)
        ADD_FAILURE() << "the main loop took a quit message";
    // Passes also returns true when the rounds run out, so done() is asked once more to tell
    // success from running out.
    return ran && !quit && done();
}

int ProgramRunner::RunUntilQuit(int rounds)
{
    bool quit = false;
    int code = -1;
    // The condition never holds, so only a quit, the round limit or a failing step ends the
    // passes. A quit is the expected end here and is not reported as a failure.
    Passes([] { return false; }, rounds, &quit, &code);
    return quit ? code : -1;
}

bool ProgramRunner::Passes(const std::function<bool()>& done, int rounds, bool* quit, int* exitCode)
{
    if (!m_started) {
        ADD_FAILURE() << "the program was not started";
        return false;
    }
    MainLoopPass pass = ProgramMainLoopPass();
    // Servers pumped beside the program answer only between its passes: a
    // pass that slept until the frame is due, waiting on their sockets, would
    // wait out every round trip. Without the socket list a pass sleeps as it
    // does with sockets it cannot list (a short wait).
    if (m_beside)
        pass.sockets = nullptr;
    // The condition is tested before each pass, so one that already holds runs no pass at all.
    for (int round = 0; round < rounds && !done(); ++round) {
        // The pause falls between rounds only. At the default 8000 rounds the pauses alone add
        // about 2 seconds (7999 times 250 microseconds).
        if (round > 0)
            ::usleep(250);
        int code = 0;
        // A false result means the loop took the quit message; the step beside is then skipped for
        // this round.
        if (!RunMainLoopPass(pass, m_pacer, CApp::frameInterval, false, &code)) {
            *quit = true;
            if (exitCode)
                *exitCode = code;
            return false;
        }
        std::string why;
        if (m_beside && !m_beside(&why)) {
            ADD_FAILURE() << why;
            return false;
        }
    }
    return true;
}

void ProgramRunner::Frames(int n)
{
    // A frame counts as 50 ms of clock time, so Frames(3) runs passes until 150 ms have gone by,
    // however many passes that takes.
    const uint32_t until = os::GetTickCount() + static_cast<uint32_t>(n) * 50;
    Run([&] { return os::GetTickCount() >= until; });
}

void ProgramRunner::Click(int x, int y)
{
    // The release is posted only after the loop has run for about 150 ms, so the program sees the
    // button held down in between.
    Hands::PostPress(x, y);
    Frames(3);
    Hands::PostRelease(x, y);
    Frames(1);
}

} // namespace kstest
