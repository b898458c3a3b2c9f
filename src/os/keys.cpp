/*
 * Translates SDL key events into virtual keys, scan codes and packed key data. KeyFromSdl looks a
 * key up by its position on the keyboard, then lets the layout's letter replace the virtual key;
 * MakeKeyData packs the result with the state of the key. The tables are indexed by scancode
 * offset, so their rows must stay in SDL's order.
 */
#include "os/keys.h"

#include "os/messages.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace os {
namespace {

// One key: its virtual key, its scan code and whether it is an extended key. The flag separates
// keys that share a scan code, as Return and the keypad's Enter do with 0x1C.
struct Entry {
    uint8_t vk;
    uint8_t scan;
    bool ext;
};

// Indexed by USB HID usage (the SDL scancode) 0x04-0x64.
constexpr Entry kMain[] = {
    {'A', 0x1E, 0}, {'B', 0x30, 0}, {'C', 0x2E, 0}, {'D', 0x20, 0}, {'E', 0x12, 0}, {'F', 0x21, 0},
    {'G', 0x22, 0}, {'H', 0x23, 0}, {'I', 0x17, 0}, {'J', 0x24, 0}, {'K', 0x25, 0}, {'L', 0x26, 0},
    {'M', 0x32, 0}, {'N', 0x31, 0}, {'O', 0x18, 0}, {'P', 0x19, 0}, {'Q', 0x10, 0}, {'R', 0x13, 0},
    {'S', 0x1F, 0}, {'T', 0x14, 0}, {'U', 0x16, 0}, {'V', 0x2F, 0}, {'W', 0x11, 0}, {'X', 0x2D, 0},
    {'Y', 0x15, 0}, {'Z', 0x2C, 0},
    {'1', 0x02, 0}, {'2', 0x03, 0}, {'3', 0x04, 0}, {'4', 0x05, 0}, {'5', 0x06, 0}, {'6', 0x07, 0},
    {'7', 0x08, 0}, {'8', 0x09, 0}, {'9', 0x0A, 0}, {'0', 0x0B, 0},
    {vk::Return, 0x1C, 0}, {vk::Escape, 0x01, 0}, {vk::Back, 0x0E, 0}, {vk::Tab, 0x0F, 0},
    {vk::Space, 0x39, 0}, {vk::OemMinus, 0x0C, 0}, {vk::OemPlus, 0x0D, 0}, {vk::Oem4, 0x1A, 0},
    {vk::Oem6, 0x1B, 0}, {vk::Oem5, 0x2B, 0}, {vk::Oem5, 0x2B, 0}, {vk::Oem1, 0x27, 0},
    {vk::Oem7, 0x28, 0}, {vk::Oem3, 0x29, 0}, {vk::OemComma, 0x33, 0}, {vk::OemPeriod, 0x34, 0},
    {vk::Oem2, 0x35, 0}, {vk::Capital, 0x3A, 0},
    {vk::F1, 0x3B, 0}, {vk::F1 + 1, 0x3C, 0}, {vk::F1 + 2, 0x3D, 0}, {vk::F1 + 3, 0x3E, 0},
    {vk::F1 + 4, 0x3F, 0}, {vk::F1 + 5, 0x40, 0}, {vk::F1 + 6, 0x41, 0}, {vk::F1 + 7, 0x42, 0},
    {vk::F1 + 8, 0x43, 0}, {vk::F1 + 9, 0x44, 0}, {vk::F1 + 10, 0x57, 0}, {vk::F1 + 11, 0x58, 0},
    {vk::Snapshot, 0x37, 1}, {vk::ScrollLock, 0x46, 0}, {vk::Pause, 0x45, 0},
    {vk::Insert, 0x52, 1}, {vk::Home, 0x47, 1}, {vk::Prior, 0x49, 1}, {vk::Delete, 0x53, 1},
    {vk::End, 0x4F, 1}, {vk::Next, 0x51, 1}, {vk::Right, 0x4D, 1}, {vk::Left, 0x4B, 1},
    {vk::Down, 0x50, 1}, {vk::Up, 0x48, 1}, {vk::NumLock, 0x45, 1},
    {vk::Divide, 0x35, 1}, {vk::Multiply, 0x37, 0}, {vk::Subtract, 0x4A, 0}, {vk::Add, 0x4E, 0},
    {vk::Return, 0x1C, 1},
    {vk::Numpad0 + 1, 0x4F, 0}, {vk::Numpad0 + 2, 0x50, 0}, {vk::Numpad0 + 3, 0x51, 0},
    {vk::Numpad0 + 4, 0x4B, 0}, {vk::Numpad0 + 5, 0x4C, 0}, {vk::Numpad0 + 6, 0x4D, 0},
    {vk::Numpad0 + 7, 0x47, 0}, {vk::Numpad0 + 8, 0x48, 0}, {vk::Numpad0 + 9, 0x49, 0},
    {vk::Numpad0, 0x52, 0}, {vk::Decimal, 0x53, 0}, {vk::Oem102, 0x56, 0},
};
// Catches a missing or extra row, which would shift the keys after it; two swapped rows would
// still pass.
static_assert(sizeof kMain / sizeof kMain[0] == SDL_SCANCODE_NONUSBACKSLASH - SDL_SCANCODE_A + 1);

// SDL_SCANCODE_LCTRL (0xE0) to SDL_SCANCODE_RGUI (0xE7).
constexpr Entry kMods[] = {
    {vk::Control, 0x1D, 0}, {vk::Shift, 0x2A, 0}, {vk::Menu, 0x38, 0}, {vk::LWin, 0x5B, 1},
    {vk::Control, 0x1D, 1}, {vk::Shift, 0x36, 0}, {vk::Menu, 0x38, 1}, {vk::RWin, 0x5C, 1},
};

// SDL_SCANCODE_KP_1 (0x59) to SDL_SCANCODE_KP_PERIOD (0x63) while Num Lock is off.
constexpr uint8_t kKeypadNavigation[] = {vk::End,  vk::Down, vk::Next, vk::Left,  vk::Clear, vk::Right,
                                         vk::Home, vk::Up,   vk::Prior, vk::Insert, vk::Delete};
static_assert(sizeof kKeypadNavigation == SDL_SCANCODE_KP_PERIOD - SDL_SCANCODE_KP_1 + 1);

} // namespace

// A scancode outside the tables and ranges gives zeros, though a letter keycode still sets the
// virtual key.
KeyInfo KeyFromSdl(int sdlScancode, int sdlKeycode, bool numLock)
{
    Entry e{0, 0, false};
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_NONUSBACKSLASH)
        e = kMain[sdlScancode - SDL_SCANCODE_A];
    // The keypad range lies inside kMain, so the entry is already filled and only its virtual key
    // changes. With Num Lock off, keypad 1 becomes End with scan code 0x4F and no extended flag,
    // while the separate End key has the same code with the flag.
    if (!numLock && sdlScancode >= SDL_SCANCODE_KP_1 && sdlScancode <= SDL_SCANCODE_KP_PERIOD)
        e.vk = kKeypadNavigation[sdlScancode - SDL_SCANCODE_KP_1]; // the scan code stays the keypad's
    else if (sdlScancode >= SDL_SCANCODE_LCTRL && sdlScancode <= SDL_SCANCODE_RGUI)
        e = kMods[sdlScancode - SDL_SCANCODE_LCTRL];
    else if (sdlScancode == SDL_SCANCODE_APPLICATION)
        e = {static_cast<uint8_t>(vk::Apps), 0x5D, true};
    else if (sdlScancode >= SDL_SCANCODE_F13 && sdlScancode <= SDL_SCANCODE_F24)
        e = {static_cast<uint8_t>(vk::F12 + 1 + (sdlScancode - SDL_SCANCODE_F13)), 0, false};

    KeyInfo k{e.vk, e.scan, e.ext};
    // Letters follow the user's layout, other keys their position. On a French keyboard the key in
    // the Q position sends SDLK_a, so it gives 'A' but keeps scan code 0x10.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
        k.virtualKey = 'A' + static_cast<uint32_t>(sdlKeycode - SDLK_a);
    return k;
}

uint32_t MakeKeyData(const KeyInfo& key, bool altDown, bool repeat, bool up)
{
    // The low part is a repeat count of 1 and the scan code starts at bit 16, so Return begins as
    // 0x001C0001.
    uint32_t d = 1 | (key.scanCode & 0xFF) << 16;
    if (key.extended)
        d |= kKeyExtendedBit;
    if (altDown)
        d |= kKeyAltDownBit;
    // The bit says the key was already down, which holds for a release as well as for a repeat.
    if (repeat || up)
        d |= kKeyRepeatBit;
    if (up)
        d |= kKeyUpBit;
    return d;
}

} // namespace os
