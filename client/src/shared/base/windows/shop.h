#pragma once
// The vendor's shop window. Stand-in until the window is drawn: it keeps the
// serials it was told about and counts its repaints.
#include "gumps/gump.h"

#include <cstdint>
#include <vector>

class CMobile;

class CShopGump : public CGump {
public:
    // buyMode: the window lists the vendor's stock for the player to buy.
    CShopGump(int x, int y, CMobile* vendor, int buyMode);
    int IsShopGump() override { return 1; }
    // A vendor item changed or vanished.
    void OnItemRemoved(uint32_t serial) { changedSerials.push_back(serial); }
    void Redraw() { ++redrawCount; }

    int buyMode = 0;
    int sent = 0;
    std::vector<uint32_t> changedSerials;
    int redrawCount = 0;
    // The player's value the bill shows (the low 16 bits of status value A).
    uint16_t billValue = 0;
};
