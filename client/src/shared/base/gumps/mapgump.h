#pragma once
// The world view gump: stands for the isometric view in the gump list. It
// draws nothing itself (the world is drawn into the back buffer before the
// gumps); its hit test covers the gameplay window.
#include "gumps/gump.h"

#include <cstdint>

class CMapGump : public CGump {
public:
    // Links itself at the top of the list (the front end opens its screens above it).
    CMapGump();
    ~CMapGump() override;

    bool HitTest(int x, int y) override;
    // A press on the world: an armed placement preview is dropped first;
    // with a target cursor up the object or place under it answers.
    void OnLButtonDown(int x, int y) override;
    int IsDropTarget() override { return 1; }
    int IsGameAreaRelative() override { return 1; }
    int IsMapGump() override { return 1; }
    int ClosesWithAll() override { return 0; }

    // Set: the attack prompt warns "This may flag you criminal!"; cleared
    // when a notoriety of 100 or more is read.
    static uint8_t criminalWarning;
};
