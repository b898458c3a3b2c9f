#pragma once
// The amount picker: how many items of a pile the player picks up. A slider,
// a typed number and an OK button; accepting picks that many up, a right
// click cancels.
#include "gumps/gump.h"
#include "world/objects.h"
class CThumbGump;

class CStackGump : public CGump {
public:
    static constexpr int kArt = 2140, kSliderArt = 2117, kOkArt = 2141, kTravel = 136;

    CStackGump(int x, int y, CDynamicObj* pile);
    ~CStackGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void HandleKey(int key) override;
    void OnEnter() override;
    int IsStackGump() override { return 1; }

    // Repaints the picture (the caret shows while the window has the focus).
    void RedrawAmount();

    int dragging = 0;
    int typed = 0;
    int amount = 0;
    int maximum = 0;
    char amountText[8] = {};
    CThumbGump* slider = nullptr;
    // The pile while it lives (a picker that found no free slot on it is
    // not closed with it).
    ObjRef<CDynamicObj> pile;
};

// The OK button and the Enter key: closes the picker and picks the amount up.
void AcceptStack(CGump* picker);
