#pragma once
// Keyboard macros: the records the window procedure matches keys against.
// The macro reader and player are still to come; this holds the record.
#include <cstdint>

struct MacroStep {
    int32_t action = 0;
    int32_t number = 0;
    char* text = nullptr;
    int32_t reserved[2] = {0, 0};
};

struct MacroRecord {
    int32_t virtualKey = 0;
    int32_t scanCode = 0; // scan code << 16
    int32_t ctrl = 0, alt = 0, shift = 0;
    int32_t stepCount = 0;
    MacroStep steps[10];
    MacroRecord* next = nullptr;
};

// The position (from 0) of the first macro bound to the key and modifier
// state, or -1.
int FindMacroForKey(const MacroRecord* list, int virtualKey, bool ctrl, bool alt, bool shift);

// Ticks left of the arm/disarm lock-out; the frame counts it down.
extern int macroArmLockout;
