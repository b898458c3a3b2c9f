#pragma once
// A plain gump showing one bitmap of its own size (outline edges, fills).
#include "gumps/gump.h"

class CDumbGump : public CGump {
public:
    // flag tells the creator's pieces apart (the outline's edges: 1 top, 2 right, 3 bottom, 4 left).
    // The bitmap starts cleared, takes width x height pixels when given and
    // then the gump art drawn over it when art is 0 or more.
    CDumbGump(int x, int y, int width, int height, int flag, const uint16_t* pixels = nullptr, int art = -1);
    ~CDumbGump() override;
    // A picture only: clicks go to what lies below it.
    bool HitTest(int, int) override { return false; }
    int ClosesWithAll() override { return 0; }

    int flag = 0;
};
