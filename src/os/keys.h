#pragma once
// Virtual-key codes (the values key messages, accelerators and macros use)
// and their making from SDL key events.
#include <cstdint>

namespace os {

namespace vk {
constexpr uint32_t Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12;
constexpr uint32_t Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20;
constexpr uint32_t Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
constexpr uint32_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
constexpr uint32_t Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E;
// '0'-'9' are 0x30-0x39 and 'A'-'Z' are 0x41-0x5A.
constexpr uint32_t LWin = 0x5B, RWin = 0x5C, Apps = 0x5D;
constexpr uint32_t Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F;
constexpr uint32_t F1 = 0x70, F4 = 0x73, F10 = 0x79, F12 = 0x7B;
constexpr uint32_t NumLock = 0x90, ScrollLock = 0x91;
constexpr uint32_t Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE;
constexpr uint32_t Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
} // namespace vk

struct KeyInfo {
    uint32_t virtualKey = 0; // 0: a key we do not map
    uint32_t scanCode = 0;   // PC keyboard scan code (0-127)
    bool extended = false;   // the extended (0xE0) form of the scan code
};

// From an SDL scancode and keycode. Letters follow the keyboard layout (the
// keycode), every other key its place on the keyboard (the scancode). Without
// Num Lock the keypad's digits and point are its navigation keys.
KeyInfo KeyFromSdl(int sdlScancode, int sdlKeycode, bool numLock);

// The key data of a key message: repeat count 1, scan code, extended bit,
// Alt-down bit, previous-state (repeat) bit and key-up bit.
uint32_t MakeKeyData(const KeyInfo& key, bool altDown, bool repeat, bool up);

} // namespace os
