#pragma once
// A window's resize handle: a press opens the window's resize outline, which
// then follows the pointer while the button is held and sets the new size
// when it is let go.
#include "gumps/button.h"

class CResizeHandleGump : public CButtonGump {
public:
    using Begin = void (*)(CGump* window);

    CResizeHandleGump(int x, int y, int art, int hoverArt, Begin begin);
    void OnLButtonDown(int x, int y) override;

    Begin begin = nullptr;
};
