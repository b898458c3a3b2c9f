#pragma once
// A small three-state art button (normal, hovered, pressed) that reports its
// code to a listener when it is released over it.
#include "gumps/sliders.h"
#include "gumps/gump.h"

class CSimpleButton : public CGump {
public:
    CSimpleButton(int normalArt, int hoverArt, int pressedArt, CSliderListener* listener, int code);

    // Redraws the bitmap for the current state.
    void RenderFrame();

    bool HitTest(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    CSliderListener* listener = nullptr;
    int code = 0;
    uint8_t pressed = 0;
    uint8_t hovered = 0;
    int pressedArt = 0, hoverArt = 0, normalArt = 0;
};
