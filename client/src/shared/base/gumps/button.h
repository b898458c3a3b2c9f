#pragma once
// The image button: push, toggle and auto-repeat buttons, and invisible hot
// spots. A button fires its callback with its parent window; a button made
// with the pass-id flag first stores its id in the parent, so one
// ForwardButtonPress serves every button of a window.
#include "gumps/gump.h"

class CButtonGump : public CGump {
public:
    enum Kind { kPush = 0, kToggle = 1, kAutoRepeat = 2 };
    static constexpr int kDisabledHue = 960;
    using Callback = void (*)(CGump* parent);

    // Size from artUp (from artDown when artUp is 0); initialState is the
    // frame shown (0 up, 1 down).
    CButtonGump(int x, int y, int ignored, int kind, int initialState, Callback callback, int artUp, int artDown,
                int minimizedView);
    // A hot spot without art, hit anywhere inside {left, top, right, bottom}
    // (inclusive; an odd width grows by one).
    CButtonGump(int left, int top, int right, int bottom, int ignored, int kind, int initialState, Callback callback,
                int minimizedView);
    ~CButtonGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseTick() override;
    void Update() override;
    int IsButtonGump() override { return 1; }

    // 0 up, 1 down (the current frame).
    int State() const { return currentFrame; }

    int kind = kPush;
    int repeatCountdown = 0;
    int buttonId = 0;
    int artDown = 0;
    int artHover = 0;
    int flashPeriod = 10;
    int flashLength = 1;
    int flashArt = 0;
    int passId = 0;
    int disabled = 0;
    int useFrameBitmaps = 0;
    int hover = 0;
    int pixelHitTest = 1;
    Callback callback = nullptr;
    int pressed = 0;
    int flashPhase = 0;
    int flashCounter = 0;

private:
    void Fire();
    bool hotSpot = false;
};

// An art push button with its hover art and tooltip number, added to parent.
CButtonGump* AddPushButton(CGump* parent, int x, int y, int up, int down, int hover, int tooltip,
                           CButtonGump::Callback fn);

// The callback of pass-id buttons: hands the window's pressed-button id (as
// the child button that carries it) to the window's own HandleButtonPress.
void ForwardButtonPress(CGump* gump);
