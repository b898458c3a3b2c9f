#include "os/popup_menu.h"

namespace os {

namespace {

PopupMenuChooser& chooser()
{
    static PopupMenuChooser c;
    return c;
}

} // namespace

int ShowPopupMenu(int x, int y, const std::vector<PopupMenuItem>& items)
{
    if (items.empty() || !chooser())
        return 0;
    const int command = chooser()(x, y, items);
    if (command == 0)
        return 0;
    for (const PopupMenuItem& item : items)
        if (item.command == command)
            return item.enabled ? command : 0;
    return 0; // not one of the entries
}

void SetPopupMenuChooser(PopupMenuChooser c) { chooser() = std::move(c); }

bool PopupMenuChooserInstalled() { return bool(chooser()); }

} // namespace os
