#pragma once
// A keyboard macro as the macro list keeps it: the key, its modifiers and up
// to kMacroStepMax steps. The options window edits copies of these.
#include <cstdint>

struct MacroStep {
    int32_t action = 0;
    int32_t number = 0;
    char* text = nullptr; // owned, at most kMacroTextMax characters (speech, Delay, the spell's name)
    int32_t reserved[2] = {0, 0};
};

constexpr int kMacroStepMax = 10;
constexpr int kMacroTextMax = 127;
constexpr int kMacroKindCount = 37; // 0 "NULL" to 36 "WresStun"
constexpr int kMacroKeyNameCount = 89;

struct MacroRecord {
    int32_t virtualKey = 0;
    int32_t scanCode = 0; // scan code << 16
    int32_t ctrl = 0, alt = 0, shift = 0;
    int32_t stepCount = 0;
    MacroStep steps[kMacroStepMax];
    MacroRecord* next = nullptr;
};
