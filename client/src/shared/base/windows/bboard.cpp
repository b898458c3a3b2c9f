#include "windows/bboard.h"

#include "gumps/gumpmgr.h"
#include "world/objects.h"

CBBGump::CBBGump(CContainerObj* board, const char*) : CGump(0, 0, nullptr, board, 0, 0, 0) { name = "bb gump"; }

void CBBGump::RemoveLine(CGump* line)
{
    if (line && CGumpManager::IsLive(line) && line->parent == this)
        delete line;
}

CBBLineGump::CBBLineGump(CDynamicObj* message, CBBGump* board) : CGump(0, 0, board, message, 0, 0, 0)
{
    name = "bb line gump";
    AddGump(board);
}
