#include "gumps/mapgump.h"

#include "platform/report.h"
#include "net/target.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/preview.h"
#include "world/app.h"
#include "world/objects.h"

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

void CMapGump::OnLButtonDown(int px, int py)
{
    if (!PreviewTakesWorldClick())
        return;
    if (!CApp::targetCursorUp || !CApp::targetCallback)
        return;
    CDrawItem* item = DrawMapThingie::GetItemAtScreenLoc(px, py, 0);
    if (!item)
        return;
    // The reply to the server takes land as well as objects.
    if (CApp::targetCallback == static_cast<CApp::TargetCallback>(&SendTargetObject))
        SendTargetObject(item);
    else if (item->IsObj())
        CApp::targetCallback(static_cast<CObj*>(item));
}
