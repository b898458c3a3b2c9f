#pragma once
// Graphical effects. Stand-in until effects land: only the lightning at a
// location exists, as a "missile gump" that lives for its six frames and
// ends; it files no draw item, so nothing is shown yet.
#include "gumps/gump.h"

class CMissileGump : public CGump {
public:
    static constexpr int kLightningFrames = 6;

    // Lightning at world location (x, y, z).
    CMissileGump(int x, int y, int z);
    ~CMissileGump() override;
    void Update() override;
    void Draw(const Rect&) override {}
    bool HitTest(int, int) override { return false; }
    int IsMissileGump() override { return 1; }

    int targetX = 0, targetY = 0, targetZ = 0;
    int updatesLeft = kLightningFrames;
};

// Moves every missile effect by (dx, dy) view pixels after the view
// scrolled. The stand-in lightning is placed by world location, so nothing
// moves yet.
void ShiftAllEffects(int dx, int dy);
