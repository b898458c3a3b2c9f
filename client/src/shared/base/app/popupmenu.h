#pragma once
// The pop-up menu the program shows for os::ShowPopupMenu (installed by
// WireModules): the entries as a gump list at the pointer, modal as a native
// menu is. While it is open it reads the window's messages itself: a left
// release on an enabled entry chooses it; a press outside the list or Esc
// closes it with no choice; a quit message closes it and stays queued. Other
// messages go to the window procedure; every pass draws the frame.
#include "os/popup_menu.h"

#include <vector>

int RunPopupMenu(int x, int y, const std::vector<os::PopupMenuItem>& items);
