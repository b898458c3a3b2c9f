/*
 * Gives the code that places world objects its way to speech bubbles, windows and lights. The
 * helpers find the windows concerned through an object's owner list or its window pointers, then
 * redraw or close them. Stored window pointers are checked with CGumpManager::IsLive before use,
 * as a window may be gone while an object still names it. WirePlacementLinks collects the helpers
 * in a local table and installs it at the end.
 */
#include "app/wiring_placement.h"

#include "gumps/bark.h"
#include "gumps/gumpmgr.h"
#include "render/drawmgr.h"
#include "render/lights.h"
#include "windows/bboard.h"
#include "windows/book.h"
#include "windows/container.h"
#include "windows/paperdoll.h"
#include "windows/party.h"
#include "windows/radar.h"
#include "windows/shop.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/placement.h"

#include <algorithm>
#include <vector>

namespace {

// Accepts null and pointers to windows already gone; both are left alone.
void DeleteGump(CGump* g)
{
    if (g && CGumpManager::IsLive(g))
        delete g;
}

void CloseWindowsOwnedBy(const CObj* owner)
{
    DeleteEach(GumpsOwnedBy(owner)); // a window takes its children along
}

// The wearer's paperdoll, or the window of the container holding the item.
CGump* WindowShowing(CObj* obj)
{
    // The caller must pass a CDynamicObj that has an owner: the cast is unchecked and holder is
    // used at once.
    CContainerObj* holder = static_cast<CDynamicObj*>(obj)->owner;
    if (holder->IsMobile())
        return CGumpManager::FindGumpForObject(holder, 1, 0, CGumpManager::gumpList, 0);
    return CGumpManager::IsLive(holder->containerWindow) ? holder->containerWindow : nullptr;
}

void RefreshPaperdolls(const CObj* mobile)
{
    for (CGump* g : GumpsOwnedBy(mobile))
        if (g->IsPaperdollGump())
            static_cast<CPaperdollGump*>(g)->MarkForReDraw();
}

// The personal light changed the picture: the radar and the whole view.
void ChangePersonalLight(int delta)
{
    // The change is relative, so a light that goes out is undone by passing the negative of what
    // it added.
    lightLevelPersonal += delta;
    if (CRadarGump* radar = CRadarGump::FindOpen())
        radar->MarkImage();
    DrawManager::InvalidateScreen();
}

void ItemEntered(CDynamicObj* item, CContainerObj* container)
{
    // Buy windows belong to the container's owner, not to the container, so they are looked up one
    // level higher.
    if (container->artId == 11000 && container->owner)
        for (CGump* g : GumpsOwnedBy(container->owner))
            if (g->IsShopGump() && static_cast<CShopGump*>(g)->buyMode) {
                static_cast<CShopGump*>(g)->OnItemRemoved(item->serial);
                static_cast<CShopGump*>(g)->RedrawAtFrame();
            }
    CGump* w = container->containerWindow;
    if (!w || !CGumpManager::IsLive(w))
        return;
    // The kind of window decides the update: books redraw whole, a container window redraws just
    // the item, and a bulletin board sends a packet naming the board and the item.
    if (w->IsSpellbookGump() || w->IsBookGump()) {
        static_cast<CBookGump*>(w)->MarkRedraw();
    } else if (w->IsContainerGump()) {
        static_cast<CContainerGump*>(w)->RedrawItem(item);
    } else if (w->IsBBGump()) {
        PacketBuf<32> packet;
        BuildBulletinBoardPacket(packet, 4, container->serial, item->serial);
        CClientSock::Send(CApp::pClientSock, packet);
    }
}

// Redraws the item's box in the container's windows and in the container windows found among their
// children.
void ItemLeftContainer(const CDynamicObj* item, const CContainerObj* container)
{
    std::vector<CGump*> windows;
    for (CGump* g : GumpsOwnedBy(container))
        if (g->IsContainerGump()) {
            windows.push_back(g);
            CollectOpenGumps(g->firstChild, nullptr, windows, 1);
        }
    // A window can be both owned by the container and a child of another such window, and so be
    // gathered twice; this list keeps it to one redraw.
    std::vector<CGump*> done;
    for (CGump* g : windows) {
        if (!g->IsContainerGump() || std::find(done.begin(), done.end(), g) != done.end())
            continue;
        done.push_back(g);
        static_cast<CContainerGump*>(g)->RedrawBox(item);
    }
}

// Stops at the first shop window of the vendor, whereas ItemEntered goes through all those in buy
// mode.
void VendorItemRemoved(const CObj* vendor, uint32_t serial)
{
    for (CGump* g : GumpsOwnedBy(vendor))
        if (g->IsShopGump()) {
            static_cast<CShopGump*>(g)->OnItemRemoved(serial);
            static_cast<CShopGump*>(g)->RedrawAtFrame();
            return;
        }
}

// Returns false, with nothing closed, when the first slot holds a live status window of the player
// or a party member; that window is to outlast the object.
bool CloseAttachedWindows(CDynamicObj* item)
{
    CGump* first = item->attachedWindows[0];
    if (first && CGumpManager::IsLive(first) && first->IsStatusGump() &&
        (partyList.IsMember(item->serial) || item->IsPlayer()))
        return false;
    // The board windows by their own checked references; they clear the
    // slots that named them.
    CloseBoardWindowsOf(item);
    // Reads the slot again instead of using first, since closing the board windows may have
    // cleared it.
    DeleteGump(item->attachedWindows[0]);
    DeleteGump(item->attachedWindows[1]);
    return true;
}

} // namespace

void WirePlacementLinks()
{
    PlacementLinks p;
    p.addBubble = [](CObj* speaker, const char* text, uint16_t hue, int font, CGump* over, int keep) {
        return new CBarkGump(speaker, text, hue, font, over, keep); // links itself
    };
    p.trimBubbles = CBarkGump::TrimStack;
    p.deleteUnkeptBubbles = CBarkGump::DeleteUnkept;
    p.deleteBubbles = CBarkGump::DeleteStack;
    p.dirtyLight = DirtyLightRect;
    p.changePersonalLight = ChangePersonalLight;
    p.closeWindowsOwnedBy = CloseWindowsOwnedBy;
    p.windowShowing = WindowShowing;
    p.itemEntered = ItemEntered;
    p.itemLeftContainer = ItemLeftContainer;
    p.vendorItemRemoved = VendorItemRemoved;
    p.wornItemsChanged = RefreshPaperdolls;
    p.closeAttachedWindows = CloseAttachedWindows;
    SetPlacementLinks(p);
}
