#pragma once
// The paperdoll window of a mobile. Stand-in until the window is drawn: it
// keeps its mobile and the flag that asks for a rebuild from the layers.
#include "gumps/gump.h"

class CMobile;

class CPaperdollGump : public CGump {
public:
    CPaperdollGump(int x, int y, CMobile* mobile, const char* title, int flags);
    int IsPaperdollGump() override { return 1; }
    // The next draw rebuilds the window from the mobile's layers.
    void MarkForReDraw() { rebuildPending = 1; }

    int rebuildPending = 0;
};
