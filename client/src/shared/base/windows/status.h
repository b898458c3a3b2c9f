#pragma once
// A status bar of a mobile. Stand-in until the bar is drawn.
#include "gumps/gump.h"

class CMobile;

class CStatusGump : public CGump {
public:
    CStatusGump(CMobile* mobile, int flag);
    int IsStatusGump() override { return 1; }
    // Rebuilds the window's picture; counted until the bar is drawn.
    void Redraw() { ++redrawCount; }

    int redrawCount = 0;
};
