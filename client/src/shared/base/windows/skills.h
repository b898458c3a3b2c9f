#pragma once
// The skills window. Stand-in until the window is drawn: it keeps the
// values it is given and counts its list repaints.
#include "gumps/gump.h"

#include "net/mobpackets.h"

#include <cstdint>

class CSkillGump : public CGump {
public:
    CSkillGump(int x, int y);
    int IsSkillGump() override { return 1; }
    void SetSkill(int skill, uint16_t value, uint16_t realValue, uint8_t lock);
    // Shows the window's own values instead of the player's tables.
    void SetUseOwnValues(bool on) { useOwnValues = on; }
    // Repaints the list from entry first on (-1: the whole list).
    void DrawSkillList(int first)
    {
        (void)first;
        ++listDrawCount;
    }

    uint16_t values[kSkillTableSize] = {};
    uint16_t realValues[kSkillTableSize] = {};
    uint8_t locks[kSkillTableSize] = {};
    bool useOwnValues = false;
    bool showsOther = false; // the skills of another mobile
    int listDrawCount = 0;
};

// Whether the player asked for the skills window (it opens with the answer).
bool IsSkillGumpRequested();
void SetSkillGumpRequested(bool on);
