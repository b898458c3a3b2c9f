#include "gumps/mapgump.h"

#include "platform/report.h"
#include "render/graphic.h"

uint8_t CMapGump::criminalWarning = 0;

CMapGump::CMapGump() : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    KSReport::message("CMapGump::CMapGump(): begin.\n");
    name = "map gump";
    AllocFrame(0, 1, 1); // one frame, empty
    AddGump(nullptr);
}

CMapGump::~CMapGump()
{
    KSReport::message("CMapGump::~CMapGump()\n");
    if (GraphicManager::pMapGump == this)
        GraphicManager::pMapGump = nullptr;
}

bool CMapGump::HitTest(int px, int py)
{
    return px >= 0 && py >= 0 && px < GraphicManager::getGameplayWindowPixelWidth() &&
           py < GraphicManager::getGameplayWindowPixelHeight();
}
