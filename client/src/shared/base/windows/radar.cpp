#include "windows/radar.h"

#include "gumps/gumpmgr.h"

CRadarGump::CRadarGump() : CGump(0, 0, nullptr, nullptr, 0, 0, 0) { name = "radar gump"; }

CRadarGump* CRadarGump::FindOpen()
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (CGumpManager::IsLive(g) && g->IsRadarGump())
            return static_cast<CRadarGump*>(g);
    return nullptr;
}
