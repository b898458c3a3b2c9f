#pragma once
// The pop-up menu the program shows for os::ShowPopupMenu (installed by
// WireModules): the entries as a gump list at the pointer, modal as a native
// menu is. While it is open it reads the window's messages itself: the
// pointer over an entry that opens a menu opens that menu beside it; a left
// release on an enabled entry chooses it; a press outside every menu closes
// them all with no choice; a release also ends the window's pointer capture.
// Keys act on the menu opened last: an entry's '&' letter acts on it (lights
// the next one when several share it), Up and Down light the next entry,
// Enter acts on the lit one, Right opens its menu, Left and Esc close the
// menu opened last (Esc on the first closes it with no choice). A quit
// message closes it and stays queued. Other messages go to the window
// procedure; every pass draws the frame.
#include "os/popup_menu.h"

#include <vector>

int RunPopupMenu(int x, int y, const std::vector<os::PopupMenuItem>& items);
