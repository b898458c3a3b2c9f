#include "gumps/resizehandle.h"

#include "gumps/gumpmgr.h"

CResizeHandleGump::CResizeHandleGump(int x_, int y_, int art, int hoverArt, Begin begin_)
    : CButtonGump(x_, y_, 0, kPush, 0, nullptr, art, art, 0), begin(begin_)
{
    name = "resize handle gump";
    artHover = hoverArt;
}

void CResizeHandleGump::OnLButtonDown(int, int)
{
    CGump* window = parent;
    if (!begin || !window || !CGumpManager::IsLive(window))
        return;
    // The outline links itself at the top and takes the mouse from the handle.
    begin(window);
}
