#include "windows/container.h"

#include "world/objects.h"

int CContainerGump::containerFillInProgress = 0;

CContainerGump::CContainerGump(int x_, int y_, int gumpArt, CContainerObj* container)
    : CGump(x_, y_, nullptr, container, 0, 0, 0)
{
    name = "container gump";
    artId = gumpArt;
}

void CContainerGump::Redraw(const Rect& clip)
{
    ++redrawCount;
    lastRedraw = clip;
}

void CContainerGump::RedrawItem(CDynamicObj* shown)
{
    if (containerFillInProgress)
        return;
    ++itemRedrawCount;
    lastRedrawnItem = shown;
}
