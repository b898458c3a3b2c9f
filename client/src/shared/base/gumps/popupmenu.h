#pragma once
// The program's pop-up menu: the entries as a small list at the pointer, a
// row each, framed; the row under the pointer is lit, a disabled entry is
// grey and cannot be chosen. It is only a picture with its hit test: the
// program's modal loop (app/) reads the mouse and the keys while it is open.
#include "gumps/gump.h"
#include "os/popup_menu.h"

#include <string>
#include <vector>

class CPopupMenuGump : public CGump {
public:
    static constexpr int kFont = 1;
    static constexpr int kPadX = 8, kPadY = 2;

    // Its top left corner just right of and below screen point (x, y), moved
    // in to stay on the screen.
    CPopupMenuGump(int x, int y, const std::vector<os::PopupMenuItem>& items);

    int IsColorKeyed() override { return 0; }
    bool HitTest(int x, int y) override { return x >= 0 && y >= 0 && x < width && y < height; }

    // The entry at screen point (sx, sy), -1 for none.
    int EntryAt(int sx, int sy);
    // Lights the entry under screen point (sx, sy), if any.
    void Hover(int sx, int sy);
    // The command of the enabled entry at screen point (sx, sy), 0 for none.
    int CommandAt(int sx, int sy);

    int rowHeight = 0;
    int lit = -1;
    // The texts shown: an entry's text without its '&' marks.
    std::vector<std::string> labels;

private:
    void Paint();
    std::vector<os::PopupMenuItem> m_items;
};
