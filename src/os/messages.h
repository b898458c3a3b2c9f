#pragma once
// The main window's messages and the process's message queue. Native events
// (SDL) become messages when the queue is read; the program posts its own.
// Only the main thread reads the queue; any thread may post.
#include "os/socket.h"

#include <cstdint>

namespace os {

namespace msg {
constexpr uint32_t Create = 0x0001;          // sent while the window is made
constexpr uint32_t Destroy = 0x0002;         // sent while the window goes
constexpr uint32_t Size = 0x0005;            // lParam: client width | height << 16
constexpr uint32_t Activate = 0x0006;        // wParam: 1 activated, 0 deactivated
constexpr uint32_t Paint = 0x000F;
constexpr uint32_t Close = 0x0010;           // the user asks to close
constexpr uint32_t Quit = 0x0012;            // wParam: the exit code
constexpr uint32_t PositionChanging = 0x0046; // Message::pos: proposed window box
constexpr uint32_t KeyDown = 0x0100;         // wParam: virtual key, lParam: key data
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;            // wParam: one UTF-16 unit
constexpr uint32_t SysKeyDown = 0x0104;      // a key pressed with Alt (or F10)
constexpr uint32_t SysKeyUp = 0x0105;
constexpr uint32_t Command = 0x0111;         // low 16 bits of wParam: the command
constexpr uint32_t MouseMove = 0x0200;       // lParam: client x | y << 16 (signed)
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MouseWheel = 0x020A;      // wParam: signed notches away from the player, lParam: client x | y << 16
constexpr uint32_t MusicNotify = 0x03B9;     // the music sequencer finished a song
constexpr uint32_t User = 0x0400;            // the program's own messages from here
} // namespace msg

// Key data (lParam of key messages).
constexpr uint32_t kKeyRepeatCountMask = 0x0000FFFF;
constexpr uint32_t kKeyExtendedBit = 0x01000000;
constexpr uint32_t kKeyAltDownBit = 0x20000000;
constexpr uint32_t kKeyRepeatBit = 0x40000000; // the key was already down
constexpr uint32_t kKeyUpBit = 0x80000000;

// Modifier state carried by every message taken from the queue.
constexpr uint32_t kModCtrl = 1, kModShift = 2, kModAlt = 4;

// WindowPos::flags.
constexpr uint32_t kPosNoSize = 1, kPosNoMove = 2;

struct WindowPos {
    int x = 0, y = 0;          // window position on the desktop
    int width = 0, height = 0; // window size, frame and caption included
    uint32_t flags = 0;
};

struct Message {
    uint32_t id = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    uint32_t mods = 0; // kMod* when the message was made
    WindowPos pos;     // PositionChanging only
};

using WindowProc = intptr_t (*)(Message& m);

constexpr uint32_t MakeLParam(int lo, int hi)
{
    return (static_cast<uint32_t>(lo) & 0xFFFF) | (static_cast<uint32_t>(hi) & 0xFFFF) << 16;
}
constexpr int LoWord(uint32_t v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HiWord(uint32_t v) { return static_cast<int>(v >> 16); }
constexpr int SignedLoWord(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int SignedHiWord(uint32_t v) { return static_cast<int16_t>(v >> 16); }

void PostMessage(const Message& m);
void PostMessage(uint32_t id, uint32_t wParam = 0, uint32_t lParam = 0);
void PostQuitMessage(int exitCode);

// Takes the next message without waiting; false when there is none. Native
// events are read first and queue behind what was posted before them.
bool PeekMessage(Message& out);

// Sleeps until a message or native event is waiting, a quit signal came,
// one of the sockets has traffic, or timeoutMs passed. A message another
// thread posts ends the wait, but where the platform waits on neither an X
// connection nor a headless sleep (SDL's own wait): there it is seen once
// the time-out ends.
void WaitForMessage(uint32_t timeoutMs, const WaitSocket* sockets = nullptr, size_t count = 0);
// Readable from the post of a message into an empty queue until PeekMessage
// finds the queue empty again: the native wait watches it (-1: none).
int MessageWakeFd();

// The modifier state of the message last taken (kMod* bits).
uint32_t CurrentKeyMods();

// Hands a message to the window procedure; 0 when there is no procedure.
intptr_t DispatchMessage(Message& m);
// The same, for a message made on the spot.
intptr_t SendMessage(uint32_t id, uint32_t wParam = 0, uint32_t lParam = 0);
// Queues the character that a key-down makes when no text event brings it
// (Enter 13, Escape 27, Tab 9, Backspace 8, Ctrl+A to Ctrl+Z 1 to 26) as the
// next message, ahead of what was read after the key.
void TranslateMessage(const Message& m);

// What a procedure does not handle.
intptr_t DefWindowProc(Message& m);

// The procedure that DispatchMessage and SendMessage call.
void SetWindowProc(WindowProc proc);
WindowProc GetWindowProc();

// SIGINT, SIGTERM and SIGHUP close the main window as the user does
// (msg::Close), so the desktop is saved; without one they post the quit
// message (code 0).
void InstallQuitSignals();
// A quit signal came that the next PeekMessage turns into the close (it
// stays pending). Any thread may ask.
bool QuitSignalPending();

// Empties the queue and forgets the procedure (tests only).
void ResetMessagesForTesting();

} // namespace os
