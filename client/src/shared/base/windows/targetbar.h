#pragma once
// Target health bars: the combatant bar and the last-target bar. Stand-in
// until the bars are drawn: a bar keeps its mobile's serial and first stat
// bar.
#include "gumps/gump.h"

#include <cstdint>

class CMobile;

class CTargetGump : public CGump {
public:
    // combatant: the bar of the current combatant, else a last-target bar.
    CTargetGump(CMobile* mobile, int combatant);
    int IsTargetGump() override { return 1; }
    void SetBar(uint16_t maximum, uint16_t current)
    {
        barMaximum = maximum;
        barCurrent = current;
    }

    uint32_t mobileSerial = 0;
    int combatant = 0;
    uint16_t barMaximum = 0, barCurrent = 0;
};

// Opens the combatant's bar (an open one of the mobile is raised instead).
void OpenCombatantGump(CMobile* mobile);
// Opens the last target's bar (an open one of the mobile is raised instead).
void OpenLastTargetGump(CMobile* mobile);

// Closes the open target bar of that kind (1, 2 or 3). Stand-in: requests
// are counted.
void CloseTargetGump(int kind);
// Close requests made, by kind 1..3 (tests).
int TargetGumpCloseRequests(int kind);
