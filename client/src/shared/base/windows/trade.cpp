/*
 * Builds the trade window once in its constructor: the frame bitmap with both names, an accept box
 * for each side and a container window for each side that RefusedSide lets through, all linked as
 * children. Mouse input then either drags the frame or turns into a trade packet that names the
 * player's container. The boxes follow SetAccepted, so a click asks for a change but does not
 * decide it. The side windows can be gone before this one, so their pointers are used only after a
 * liveness check, and the destructor unlinks everything before it deletes the sides and releases
 * their containers.
 */
#include "windows/trade.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/toggle.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "windows/container.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kArt = 2150;
constexpr int kSideArt = 82;
constexpr int kBoxArt = 2151, kBoxHoverArt = 2152, kTickedArt = 2153, kTickedHoverArt = 2154;
constexpr int kFont = 1, kHue = 902;

// Returns null for serial 0, an unknown object or a refused one, and the constructor then leaves
// that side empty. The IsContainer test has to come before the cast below.
CContainerGump* MakeSide(CTradeGump* trade, uint32_t serial, uint32_t otherSide, int sx, int sy)
{
    CObj* o = serial ? CObjectManager::FindObject(serial) : nullptr;
    if (!o || !o->IsContainer() || CTradeGump::RefusedSide(serial, otherSide))
        return nullptr;
    auto* side = new CContainerGump(sx, sy, kSideArt, static_cast<CContainerObj*>(o));
    side->tradeWindow = trade;
    return side;
}

CToggleControlGump* MakeBox(int bx, int by, int disabled)
{
    auto* box = new CToggleControlGump(bx, by, nullptr, kBoxArt, kTickedArt, kFont, kHue, "", 0, kBoxArt, kTickedArt);
    box->artHoverUnchecked = kBoxHoverArt;
    box->artHoverChecked = kTickedHoverArt;
    box->disabled = disabled;
    return box;
}

// The stored side pointer can outlive its window, so IsLive is asked before the pointer is
// followed. Callers treat null as a side with no container to name.
CContainerObj* SideContainer(CContainerGump* side)
{
    if (!side || !CGumpManager::IsLive(side) || !side->owner || !side->owner->IsContainer())
        return nullptr;
    return static_cast<CContainerObj*>(side->owner);
}

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

} // namespace

CTradeGump::CTradeGump(CMobile* partner, uint32_t mine, uint32_t theirs, const char* theirName)
    : CGump(0, 0, nullptr, partner, 1, GumpArtWidth(kArt), GumpArtHeight(kArt)),
      partnerName(theirName ? theirName : ""), myContainerSerial(mine), theirContainerSerial(theirs)
{
    name = "trade gump";
    artId = kArt;
    if (partner)
        partner->tradeWindow = this;
    // The lower bound of 1 still gives a valid frame size when the art reports no width or height.
    WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "trade frame0");
    if (bmp) {
        const Surface s = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, kArt, 0, 0, s);
        const Rect clip{0, 0, bmp->width, bmp->height};
        int w = 0, h = 0, base = 0;
        FontManager::CalcInfo(kFont, "Aq", &w, &h, &base);
        FontManager::DrawString(84, 40 + base, kFont, kHue, CApp::playerName, s, clip);
        // Measured again for the partner's name, because its width right-aligns the text at x 260:
        // a name 60 pixels wide starts at 200.
        FontManager::CalcInfo(kFont, partnerName.c_str(), &w, &h, &base);
        FontManager::DrawString(260 - w, 170 + base, kFont, kHue, partnerName.c_str(), s, clip);
    }
    // The own side is linked last so that it is the first child.
    theirBox = MakeBox(266, 160, 1);
    theirBox->AddGump(this);
    myBox = MakeBox(52, 29, 0);
    myBox->AddGump(this);
    // Each call passes the two serials in its own order, so if both name the same container both
    // calls refuse and neither side gets a window.
    theirWindow = MakeSide(this, theirs, mine, 192, 71);
    if (theirWindow)
        theirWindow->AddGump(this);
    myWindow = MakeSide(this, mine, theirs, 46, 88);
    if (myWindow)
        myWindow->AddGump(this);
}

CTradeGump::~CTradeGump()
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // Every link to this window goes before anything is released, so that no
    // destructor run by a release finds the window again.
    if (owner && owner->IsMobile() && static_cast<CMobile*>(owner)->tradeWindow == this)
        static_cast<CMobile*>(owner)->tradeWindow = nullptr;
    // The pointers move to locals and the members become null first, so code run by the deletions
    // below sees a trade without sides.
    CContainerGump* sides[] = {myWindow, theirWindow};
    uint32_t serials[] = {0, 0};
    myWindow = theirWindow = nullptr;
    for (int i = 0; i < 2; ++i) {
        if (!sides[i] || !CGumpManager::IsLive(sides[i])) {
            sides[i] = nullptr;
            continue;
        }
        // The serial is noted while the side is still live. A serial is kept rather than a pointer
        // because the deletions may free the container, and a later lookup then simply finds
        // nothing.
        sides[i]->tradeWindow = nullptr;
        if (CContainerObj* c = SideContainer(sides[i]))
            serials[i] = c->serial;
    }
    // A side's contents may hold the other side's container, which takes
    // its window along.
    std::vector<CGump*> windows;
    for (CContainerGump* w : sides)
        if (w)
            windows.push_back(w);
    DeleteEach(windows);
    // Each trade container leaves the world once; one that went with its
    // window (the bank box) or inside the other side is not found again.
    for (uint32_t serial : serials) {
        CObj* o = serial ? CObjectManager::FindObject(serial) : nullptr;
        if (o && o->IsContainer() && !o->IsMobile())
            o->Release();
    }
}

const char* CTradeGump::RefusedSide(uint32_t serial, uint32_t otherSide)
{
    CObj* o = serial ? CObjectManager::FindObject(serial) : nullptr;
    if (!o || !o->IsContainer())
        return nullptr;
    // Tested before the cast further down, since a mobile can also answer IsContainer and must not
    // be treated as a container object.
    if (o->IsMobile())
        return o == CApp::pPlayer ? "the player" : "a mobile";
    if (serial == otherSide)
        return "both sides";
    CGump* window = static_cast<CContainerObj*>(o)->containerWindow;
    if (window && CGumpManager::IsLive(window))
        return "open in a window";
    return nullptr;
}

// A pixel of value 0 counts as outside, so clicks pass through the transparent parts of the frame.
// In a bitmap 300 wide, the point (10, 2) reads index 610.
bool CTradeGump::HitTest(int px, int py)
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void CTradeGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    dragging = 1;
    dragAnchorX = px;
    dragAnchorY = py;
}

// Moves by the distance from the point first pressed: grabbed at (20, 10) with the pointer now at
// (25, 8), it passes 5 and -2.
void CTradeGump::HandleMouseMoveCaptured(int px, int py)
{
    if (dragging)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CTradeGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CTradeGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // With a container of the player's own the cancel is only sent, and the window stays until the
    // server closes it. Without one there is no serial to send, so the window deletes itself and
    // nothing may touch it afterwards.
    if (CContainerObj* c = SideContainer(myWindow)) {
        PacketBuf<32> packet;
        BuildSecureTradePacket(packet, 1, c->serial, 0, 0);
        Send(packet);
        return;
    }
    delete this;
}

void CTradeGump::OnChildChanged(CGump* child)
{
    if (child != myBox || !myBox)
        return;
    CContainerObj* c = SideContainer(myWindow);
    if (!c || !CApp::pClientSock)
        return;
    PacketBuf<32> packet;
    // The box has already flipped when this runs, so checked is the wanted state. From unticked,
    // the click makes it 1, the packet carries 1, and the flip below returns it to 0 until
    // SetAccepted reports the server's answer.
    BuildSecureTradePacket(packet, 2, c->serial, myBox->checked ? 1 : 0, 0);
    Send(packet);
    // The box shows the server's state, not the click.
    myBox->checked ^= 1;
    myBox->Redraw();
}

// Reduces any non-zero value to 1, which the flip in OnChildChanged relies on.
void CTradeGump::SetAccepted(uint32_t mine, uint32_t theirs)
{
    if (myBox) {
        myBox->checked = mine ? 1 : 0;
        myBox->Redraw();
    }
    if (theirBox) {
        theirBox->checked = theirs ? 1 : 0;
        theirBox->Redraw();
    }
}
