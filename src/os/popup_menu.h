#pragma once
// A pop-up menu over the main window. The display layer has no native menus:
// without a chooser installed the menu closes at once with no choice.
#include <functional>
#include <string>
#include <vector>

namespace os {

// An entry: a command, a line between entries, or a menu of its own that
// opens beside it. In a text, '&' marks the letter that chooses the entry
// from the keyboard ("&&" is a plain '&').
struct PopupMenuItem {
    std::string text;
    int command = 0; // non-zero; returned when the entry is chosen
    bool enabled = true;
    bool separator = false;
    std::vector<PopupMenuItem> submenu = {}; // non-empty: the entry opens it
};

PopupMenuItem PopupSeparator();
PopupMenuItem PopupSubmenu(std::string text, std::vector<PopupMenuItem> items);

// The letter after an entry's '&' (upper case), 0 for none.
char PopupAccelerator(const std::string& text);

// Shows the entries at the client position (x, y) and returns the command of
// the chosen one, 0 when none was chosen. A disabled entry, a separator and
// an entry that opens a menu cannot be chosen.
int ShowPopupMenu(int x, int y, const std::vector<PopupMenuItem>& items);

// What chooses an entry (a native menu, or a test); nullptr restores the
// default, which chooses nothing.
using PopupMenuChooser = std::function<int(int x, int y, const std::vector<PopupMenuItem>& items)>;
void SetPopupMenuChooser(PopupMenuChooser chooser);
bool PopupMenuChooserInstalled();

} // namespace os
