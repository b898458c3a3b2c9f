#pragma once
// The check box: a box picture with a text label to its right. A click that
// changes the state tells the parent OnChildChanged (the control). A radio
// group is the toggles under one window whose OnChildChanged calls
// SelectRadioToggle.
#include "gumps/gump.h"

#include <cstdint>
#include <string>

class CToggleControlGump : public CGump {
public:
    CToggleControlGump(int x, int y, CGump* ignoredParent, int artUnchecked, int artChecked, int font, int hue,
                       const char* label, int initialChecked, int artDisabledUnchecked, int artDisabledChecked);

    // Repaints the box for the current state.
    void Redraw();

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    int IsToggleControlGump() override { return 1; }

    int artChecked = 0;
    int artDisabledUnchecked = 0, artDisabledChecked = 0;
    int artHoverUnchecked = 0, artHoverChecked = 0;
    int held = 0;
    int hover = 0;
    uint8_t checked = 0;
    int disabled = 0;

private:
    int boxWidth = 0, boxHeight = 0;
};

// Checks chosen and unchecks every other toggle under the same window.
void SelectRadioToggle(CToggleControlGump* chosen);
