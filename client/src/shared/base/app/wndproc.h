#pragma once
// The main window and its window procedure: mouse buttons to the mouse
// manager, keys through a fixed routing, characters through CApp::HandleKey,
// commands from the accelerators and from other modules; window sizing,
// full-screen switching, title, placement, paste and alert boxes.
#include "os/messages.h"
#include "os/window.h"
#include "core/mainwindow.h"

#include <cstdint>
#include <string>
#include <vector>

// Makes and shows the window. With reuse set and a window there, only the
// title, showing and full-screen steps run. False when no window results.
bool CreateMainWindow(int reuse, int show);
intptr_t MainWndProc(os::Message& m);
// Whether a main window of the client lives, in this or another process.
bool MainWindowClassExists();

void SwitchToFullScreen();
void SwitchToWindowed();
// Leaves full screen, runs between() in the window and enters full screen
// again, taking its size and format anew; the full-screen option and the
// settings file stay as they are.
void ReenterFullScreen(void (*between)());
void PasteClipboardText();

// The accelerator table: Ctrl+Shift+F 40143, Alt+Enter 40089, Ctrl+Z 40114,
// Alt+Z 40117.
int MatchAccelerator(uint32_t virtualKey, uint32_t mods);
// For a key-down that matches, sends the command to the window; true then.
bool TranslateMainAccelerator(const os::Message& m);

// The rules of the window procedure, apart from their effects.
namespace wndproc {

constexpr int kNoRequest = -2;
// The war-mode request a Tab press or release makes, or kNoRequest.
int WarModeOnTabDown(bool holdTab, bool inGame, bool autoRepeat, int pendingWarMode, bool atWar);
int WarModeOnTabUp(bool holdTab, bool inGame, int pendingWarMode, bool atWar);

enum class KeyAction { CaptureKey, StartMacro, GumpKey, GumpDefault, InputWindow };
struct KeyRoute {
    KeyAction action;
    int value; // macro position or gump key code
};
bool IsGumpNavigationKey(uint32_t virtualKey);
KeyRoute RouteKeyDown(uint32_t virtualKey, bool focusIsKeyField, bool gumpHasFocus, int macroPosition);

enum class CharAction { CancelPrompt, CancelTarget, GiveBackDrag, GumpKey, Walk, InputChar, Nothing };
struct CharRoute {
    CharAction action;
    int value; // key for the gump or the input line, walking direction + 1
};
// dragHeld: an item is on the pointer (Escape gives it back).
CharRoute RouteHandleKey(int key, bool promptActive, bool targetCursorUp, bool gumpHasFocus, bool dragHeld = false);

enum class Command {
    Default, Close, OpenOptions, ToggleFullScreen, ToggleMusic, ToggleSound, ToggleWarMode,
    OpenSpellbook, OpenRadar, ToggleObscenityFilter, HelpRequest, ToggleFootsteps, Nothing
};
Command ClassifyCommand(int command, bool inGame);

void AdjustProposedWindow(os::WindowPos& pos, const os::FrameMetrics& fm, int gameplayWidth, int gameplayHeight,
                          int desktopWidth, int desktopHeight, bool allowResize);

enum class PasteTarget { SpeechLine, SingleLineField, OtherGump };
// The keys a paste of 8-bit text types: 80 (single-line field) or 240
// (speech line) characters ending at the first carriage return, or 1000
// characters with line breaks. A lone line feed counts as CR LF. Values are
// the unsigned byte, or its UTF-16 unit when `utf16` is set.
std::vector<int> PasteKeys(const std::string& text8, PasteTarget target, bool utf16);

} // namespace wndproc
