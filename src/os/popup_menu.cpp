/*
 * Hands a pop-up menu request to one installed callback and checks its answer against the menu
 * before passing it on. The callback lives in a function-local static shared by the setter, the
 * query and the show call, so until one is set a menu yields 0. Small builders make separators and
 * submenu entries.
 */
#include "os/popup_menu.h"

#include <utility>

namespace os {

namespace {

PopupMenuChooser& chooser()
{
    static PopupMenuChooser c;
    return c;
}

// Whether command is an enabled entry of the menu or of one it opens.
bool Offers(const std::vector<PopupMenuItem>& items, int command)
{
    // Within one list the first match decides, even when a later entry repeats the command.
    for (const PopupMenuItem& item : items) {
        if (item.separator)
            continue;
        if (!item.submenu.empty()) {
            if (item.enabled && Offers(item.submenu, command))
                return true;
            continue;
        }
        if (item.command == command)
            return item.enabled;
    }
    return false;
}

} // namespace

PopupMenuItem PopupSeparator()
{
    PopupMenuItem item;
    item.separator = true;
    return item;
}

PopupMenuItem PopupSubmenu(std::string text, std::vector<PopupMenuItem> items)
{
    PopupMenuItem item;
    item.text = std::move(text);
    item.submenu = std::move(items);
    return item;
}

char PopupAccelerator(const std::string& text)
{
    // "&&Save &As" skips the pair and gives 'A'; a lone '&' at the very end marks nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i; // a plain '&'
            continue;
        }
        const char c = text[i + 1];
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return 0;
}

int ShowPopupMenu(int x, int y, const std::vector<PopupMenuItem>& items)
{
    if (items.empty() || !chooser())
        return 0;
    // The chooser's answer is not taken as it comes: a command the menu does not offer, or offers
    // disabled, turns into 0.
    const int command = chooser()(x, y, items);
    return command != 0 && Offers(items, command) ? command : 0;
}

void SetPopupMenuChooser(PopupMenuChooser c) { chooser() = std::move(c); }

bool PopupMenuChooserInstalled() { return bool(chooser()); }

} // namespace os
