#include "windows/container.h"

#include "gumps/gumpmgr.h"
#include "net/clientsock.h"
#include "net/packet.h"
#include "net/requests.h"
#include "world/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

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

int CContainerGump::DropItem(int px, int py, int w, int h)
{
    CGump* window = parent ? parent : this;
    window->BringToFront(0);
    if (CObjectManager::pDragGump && CGumpManager::IsLive(CObjectManager::pDragGump))
        CObjectManager::pDragGump->BringToFront(0);
    if (!owner || !owner->IsDynamic())
        return 0;
    Rect area;
    CGumpManager::ContainerItemArea(CGumpManager::ContainerGumpForGraphic(owner->artId), &area);
    int ix = px - w / 2, iy = py - h / 2;
    if (ix + w > area.right)
        ix = area.right - w;
    if (ix < area.left)
        ix = area.left;
    if (iy + h > area.bottom)
        iy = area.bottom - h;
    if (iy < area.top)
        iy = area.top;
    PacketBuf<14> packet;
    BuildDropRequestPacket(packet, CObjectManager::draggedSerial, ix, iy, 0, static_cast<CDynamicObj*>(owner)->serial);
    CClientSock::Send(CApp::pClientSock, packet);
    return 1;
}
