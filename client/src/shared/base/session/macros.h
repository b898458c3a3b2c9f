#pragma once
// Keyboard macros: "macros.txt" read and written, and one step played per
// game tick. The window procedure matches keys against CApp::macroList.
// Actions whose window or queue is not built yet report so once.
#include "windows/macrorecord.h"

#include <cstdint>
#include <string>

// The position (from 0) of the first macro bound to the key and modifier
// state, or -1.
int FindMacroForKey(const MacroRecord* list, int virtualKey, bool ctrl, bool alt, bool shift);

// Ticks left of the arm/disarm lock-out; the frame counts it down.
extern int macroArmLockout;

// The action name of a kind ("NULL" for 0 and anything out of range).
const char* MacroActionName(int kind);
// Clears the step, then reads it from a step line; false when the text
// argument had to be cut.
bool ParseMacroStep(const char* line, MacroStep& step);
void FormatMacroStep(const MacroStep& step, std::string& out);
void FreeMacroStep(MacroStep& step);

// The keyboard's names and virtual keys by scan code (0-88): the names
// "macros.txt" is written with; "" for a code without a key.
const char* MacroKeyNameForScanCode(int scanCode);
int MacroVirtualKeyForScanCode(int scanCode);

// The state of other windows that macros read and act on. The program wires
// every one; an empty one makes its action do nothing.
struct MacroLinks {
    // Answers the open target cursor with the last target (object, ground or
    // static) or with the player, and takes the cursor down. The first is
    // false, and answers nothing, while there is no last target.
    bool (*answerTargetWithLast)() = nullptr;
    void (*answerTargetWithSelf)() = nullptr;
    // The last target's serial (0 none), and making a mobile the last target.
    uint32_t (*lastTargetSerial)() = nullptr;
    void (*setLastTarget)(uint32_t serial) = nullptr;
    void (*openLastTargetGump)(uint32_t serial) = nullptr;
    // The last skill and spell used (-1 none).
    int (*lastSkill)() = nullptr;
    int (*lastSpell)() = nullptr;
    // The spell table's names (before the parenthesis), 64 entries; null past it.
    const char* (*spellName)(int spell) = nullptr;
    // Following another mobile.
    bool (*isFollowing)() = nullptr;
    void (*stopFollowing)() = nullptr;
};
void SetMacroLinks(const MacroLinks& links);
const MacroLinks& CurrentMacroLinks();

// The steps that reach the main window and the connection above the macros:
// the paste into the focused field and the two wrestling moves. Unset, such a
// step reports once that it is not available and does nothing.
struct MacroCommandLinks {
    void (*pasteClipboardText)() = nullptr;  // PasteClipboardText
    void (*sendWresDisarm)() = nullptr;      // SendWresDisarmRequest
    void (*sendWresStun)() = nullptr;        // SendWresStunRequest
};
MacroCommandLinks& macroCommandLinks();

// Playback state (tests read it).
struct MacroPlayback {
    bool playing = false;
    MacroRecord* current = nullptr;
    int step = 0;
    int failures = 0;
    bool delayActive = false;
    int delayCounter = 0;
    int delayLimit = 0;
    int waitForTarget = 0;
    uint32_t handSerial[2] = {0, 0}; // left, right
};
MacroPlayback& macroPlayback();
// Ends any playback before the macro list is freed or replaced; the hands'
// remembered items stay, so Arm/Disarm still arms what it disarmed.
void StopMacroPlayback();
