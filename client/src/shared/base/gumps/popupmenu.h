#pragma once
// The program's pop-up menu: the entries as a small list at the pointer, a
// row each, framed; a separator is a thin line, an entry that opens a menu of
// its own carries a mark at its right; the row lit is the one under the
// pointer or chosen by the keys; a disabled entry is grey and cannot be
// chosen. It is only a picture with its hit test: the program's modal loop
// (app/) reads the mouse and the keys while it is open and opens the menus
// beside it.
#include "gumps/gump.h"
#include "os/popup_menu.h"

#include <string>
#include <vector>

class CPopupMenuGump : public CGump {
public:
    static constexpr int kFont = 1;
    static constexpr int kPadX = 8, kPadY = 2;
    static constexpr int kSeparatorHeight = 7;
    static constexpr int kMarkWidth = 12; // room for the mark of an entry that opens a menu

    // Its top left corner just right of and below screen point (x, y), moved
    // in to stay on the screen.
    CPopupMenuGump(int x, int y, const std::vector<os::PopupMenuItem>& items);
    // The menu an entry of parent opens: beside the entry's row, on its right
    // (on its left when there is no room), its first row level with it.
    CPopupMenuGump(const CPopupMenuGump& parent, int entry);

    int IsColorKeyed() override { return 0; }
    bool HitTest(int x, int y) override { return x >= 0 && y >= 0 && x < width && y < height; }

    int Count() const { return static_cast<int>(m_items.size()); }
    const os::PopupMenuItem& Item(int entry) const { return m_items[static_cast<size_t>(entry)]; }
    // An enabled entry that is not a separator: it can be lit and acted on.
    bool Selectable(int entry) const;
    bool OpensMenu(int entry) const { return Selectable(entry) && !Item(entry).submenu.empty(); }
    // The entry at screen point (sx, sy), -1 for none (a separator is none).
    int EntryAt(int sx, int sy);
    // The row of an entry on the screen.
    Rect RowBox(int entry) const;
    // Lights the selectable entry under screen point (sx, sy), if any.
    void Hover(int sx, int sy);
    // Lights an entry (-1: none; one that cannot be lit lights none).
    void Light(int entry);
    // The command of the enabled entry at screen point (sx, sy), 0 for none
    // (an entry that opens a menu has none).
    int CommandAt(int sx, int sy);
    // The selectable entries whose '&' letter is the letter, in order.
    std::vector<int> EntriesFor(char letter) const;
    // The selectable entry after (step 1) or before (step -1) an entry,
    // round the menu; -1 when there is none.
    int NextSelectable(int from, int step) const;

    int rowHeight = 0;
    int lit = -1;
    // The texts shown: an entry's text without its '&' marks.
    std::vector<std::string> labels;

private:
    void Layout();
    void Paint();
    int RowTop(int entry) const; // in the menu's own pixels
    std::vector<os::PopupMenuItem> m_items;
};
