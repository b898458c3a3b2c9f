/*
 * Installs the callbacks through which the browser, server work, preview and general window code
 * reach particular windows, the mouse and the network. WireLowerModuleLinks is the one entry point
 * and runs the smaller wiring functions in turn. Each fills a shared link table in place, and the
 * callbacks fetch state such as the map window or the player only when called.
 */
#include "app/wiring_gumps.h"

#include "session/desktop.h"
#include "gumps/drag.h"
#include "gumps/gmchat.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "gumps/serverwindows.h"
#include "gumps/windowlinks.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "net/target.h"
#include "core/browser.h"
#include "core/serverwork.h"
#include "render/graphic.h"
#include "render/preview.h"
#include "services/gms.h"
#include "services/gmslinks.h"
#include "services/webpage.h"
#include "windows/bboard.h"
#include "windows/bill.h"
#include "windows/container.h"
#include "windows/book.h"
#include "windows/editlist.h"
#include "windows/paperdoll.h"
#include "windows/party.h"
#include "windows/profile.h"
#include "windows/shop.h"
#include "windows/skills.h"
#include "windows/stack.h"
#include "windows/status.h"
#include "core/app.h"
#include "world/objects.h"

namespace {

// The first matching kind decides the cast, and a window of another kind is left alone. Profile
// and edit list windows end or commit the edit, while the others only redraw. `lost` is used
// unchecked, so it must not be null.
void FinishEdit(CGump* lost)
{
    if (lost->IsProfileGump())
        static_cast<CProfileGump*>(lost)->EndEdit();
    else if (lost->IsStackGump())
        static_cast<CStackGump*>(lost)->RedrawAmount();
    else if (lost->IsBookGump())
        static_cast<CBookGump*>(lost)->Redraw();
    else if (lost->IsBBMsgGump())
        static_cast<CBBMsgGump*>(lost)->RedrawBody();
    else if (lost->IsEditListGump())
        static_cast<CEditListGump*>(lost)->CommitEdit();
}

void WireGumpWindowLinks()
{
    GumpWindowLinks& g = gumpWindowLinks();
    // These casts are unchecked: the caller must pass a window of the kind the link expects.
    g.shopBill = [](CGump* shop) -> CGump* { return static_cast<CShopGump*>(shop)->bill; };
    g.finishEdit = FinishEdit;
    g.isSkillRenameField = [](CGump* window, CGump* field) {
        return static_cast<CSkillGump*>(window)->renameField == field;
    };
    g.redrawStatusBar = [](CGump* bar) { return static_cast<CStatusGump*>(bar)->Redraw(); };
    // The link's address is in the visited pages already (HTMLDocument::HitLink).
    g.openServicePage = [](const char16_t* href) { SendGmsPageLine(1, href); };
    g.helpQueueCaller = HelpQueueCaller;
}

void WireGMChatLinks()
{
    GMChatLinks& g = gmChatLinks();
    // Opening, closing and ordinary lines share GmsSendLine and differ only in the kind passed
    // first.
    g.sendOpened = [](const char16_t* text) { GmsSendLine(kGmsChatOpened, text); };
    g.sendClosed = [](const char16_t* text) { GmsSendLine(kGmsChatClosed, text); };
    g.sendLine = [](const char16_t* text) { GmsSendLine(kGmsChatLine, text); };
    g.savedGeometry = Desktop::GMChatGeometry;
}

// On false the cell outputs are left unwritten, so callers must test the result before reading
// them.
bool CellUnderPointer(int* cellX, int* cellY)
{
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    // Another window over the map at this point also gives false. The null test comes first
    // because a missing map would otherwise equal a null result from GetGumpAt.
    if (!GraphicManager::pMapGump || CGumpManager::GetGumpAt(px, py, nullptr, 0) != GraphicManager::pMapGump)
        return false;
    MouseManager::GetTileAtPoint(px, py, cellX, cellY);
    return true;
}

// Reuses the mobile's window if one is found, otherwise creates it, then hands it the mouse
// capture and sends a query for the mobile.
bool PullStatusBar(CMobile* m)
{
    CGump* bar = CGumpManager::FindGumpForObject(m, 0, 0, CGumpManager::gumpList, 1);
    if (!bar) {
        // The player's own window in its full view, any other mobile's as a bar.
        bar = new CStatusGump(m, m == CApp::pPlayer ? 0 : 1);
        bar->AddGump(nullptr);
    }
    // The window found for the mobile may be of another kind; leaving here comes before the cast,
    // the capture and the packet.
    if (!bar->IsStatusGump())
        return false;
    auto* status = static_cast<CStatusGump*>(bar);
    status->Pull();
    MouseManager::SetCapture(status);
    // The drag is recorded by serial, the same one the query carries.
    status->record.draggedMobile = m->serial;
    PacketBuf<10> packet;
    BuildMobileQueryPacket(packet, 4, m->serial);
    CClientSock::Send(CApp::pClientSock, packet);
    return true;
}

void WireMapGumpLinks()
{
    MapGumpLinks& g = mapGumpLinks();
    // SendTargetObject is overloaded, and the cast picks the version by parameter type: CObj*
    // here, CDrawItem* below.
    g.defaultTargetAnswer = static_cast<void (*)(CObj*)>(SendTargetObject);
    g.answerTargetDrawable = static_cast<void (*)(CDrawItem*)>(SendTargetObject);
    g.sendTargetCancel = SendTargetCancel;
    g.isPartyMember = [](uint32_t serial) { return partyList.IsMember(serial); };
    g.pullStatusBar = PullStatusBar;
}

void WireDragLinks()
{
    DragLinks& d = dragLinks();
    d.highlightPaperdollLayer = [](CGump* doll, int layer) {
        auto* p = static_cast<CPaperdollGump*>(doll);
        p->highlightedLayer = layer;
        p->MarkForReDraw();
    };
    d.paperdollLayerAt = [](CGump* doll, int x, int y) {
        return static_cast<CPaperdollGump*>(doll)->GetLayerAt(x, y, true);
    };
    // DropItem's number is reduced to yes or no: any nonzero result counts as dropped.
    d.dropIntoContainer = [](CGump* window, int x, int y, int w, int h) {
        return static_cast<CContainerGump*>(window)->DropItem(x, y, w, h) != 0;
    };
}

} // namespace

void WireLowerModuleLinks()
{
    browserLinks().showMessage = [](const char* text) {
        // The choice is made per message: during server work it goes through ServerWindows under
        // the browser's bound, otherwise it opens as an ordinary message window.
        if (ServerWork::Active())
            ServerWindows::ShowMessage(text, bounds::kBrowserBoxes, 0); // one, however often the server asks
        else
            CGumpManager::ShowMessageGump(text, nullptr, 0, 0, 0);
    };
    serverWorkLinks().settleWindows = ServerWindows::Settle;
    WireGumpWindowLinks();
    WireGMChatLinks();
    previewLinks().cellUnderPointer = CellUnderPointer;
    WireMapGumpLinks();
    WireDragLinks();
}
