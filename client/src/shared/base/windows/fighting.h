#pragma once
// The fighting-style window: a choice between style 0 and style 1 and, for
// style 1, two values from 0 to 100 on horizontal sliders. The settings live
// in CApp::fightingStyle, fightingValue1 and fightingValue2; applying stores
// them and sends them at once in the war-mode packet. The desktop restore
// makes the window; there is at most one (CGumpManager::fightingGump).
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>

class CButtonGump;
class CThumbGump;

class CFightingGump : public CGump {
public:
    static constexpr int kWindowArt = 2110, kMinimizedArt = 2131;
    static constexpr int kThumbArt = 2117, kThumbHoverArt = 2118;
    static constexpr int kTrackLow = 92, kTrackEnd = 197;

    CFightingGump(int x, int y);
    ~CFightingGump() override;

    CGump* GetGumpAt(int x, int y, CGump* excluded) override;
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int, int, CGump*) override {}
    void OnScrollEnd(int, int, CGump*) override {}
    void OnChildChanged(CGump* child) override;
    int IsFightingGump() override { return 1; }

    // A thumb's value from its place: 0 at the low end, 100 at the high end.
    static int ThumbValue(const CThumbGump* thumb);

    CThumbGump* firstThumb = nullptr;
    CThumbGump* secondThumb = nullptr;
    CButtonGump* styleZero = nullptr;
    CButtonGump* styleOne = nullptr;

    // The press being tracked: a click, a double click or a drag.
    ClickTracker click;
};

// Button callbacks; each receives the window.
void ApplyFightingStyle(CGump* window);
void ApplyFightingStyleAndClose(CGump* window);
void SelectDefaultFightingStyle(CGump* window);
void FightingSliderOneLeft(CGump* window);
void FightingSliderOneRight(CGump* window);
void FightingSliderTwoLeft(CGump* window);
void FightingSliderTwoRight(CGump* window);
