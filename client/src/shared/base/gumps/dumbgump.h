#pragma once
// A plain gump showing one bitmap of its own size (outline edges, fills).
#include "gumps/gump.h"

class CDumbGump : public CGump {
public:
    // flag tells the creator's pieces apart (the outline's edges: 1 top, 2 right, 3 bottom, 4 left).
    CDumbGump(int x, int y, int width, int height, int flag);
    ~CDumbGump() override;
    // A picture only: clicks go to what lies below it.
    bool HitTest(int, int) override { return false; }
    int ClosesWithAll() override { return 0; }

    int flag = 0;
};
