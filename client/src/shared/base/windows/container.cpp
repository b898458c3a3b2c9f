/*
 * Shows an open container as a picture with its items on it and turns mouse input into looks,
 * uses, lifts and drops. Changes to the contents or the hover are not painted at once: they leave
 * marks, for the whole picture, for one box or for items newly on top, and RedrawMarked settles
 * them at the next update, draw or hit test. Painting walks the contents from tail to head and hit
 * testing from head to tail, so the item drawn topmost is found first. Hovering and pressing share
 * one item reference, read through Item(), which hides an item that has left this container.
 */
#include "windows/container.h"

#include "core/framedemand.h"
#include "core/huenumber.h"
#include "gumps/button.h"
#include "gumps/drag.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "report/report.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "windows/trade.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// While this is nonzero RedrawItem marks nothing, so whoever sets it has to get the picture marked
// in another way.
int CContainerGump::containerFillInProgress = 0;

namespace {

constexpr int kMinimizedArt = 80;
constexpr int kCensoredFleshImage = 24871;
// A board piece is drawn from gump art, numbered by its art id less this base: art id 11370 shows
// gump 1.
constexpr int kBoardPieceBase = 11369;
constexpr uint32_t kWearable = 0x400000;
constexpr int kHoverHue = 53;

// One row pairs a container's gump art with its two sounds. An art without a row opens and closes
// silently.
struct ContainerSound {
    int art, open, close;
};
constexpr ContainerSound kSounds[] = {
    {60, 72, 88}, {61, 72, 88}, {63, 79, 88}, {65, 79, 88}, {62, 47, 46}, {72, 47, 46}, {77, 47, 46},
    {81, 47, 46}, {66, 45, 44}, {67, 45, 44}, {68, 45, 44}, {73, 45, 44}, {74, 45, 44}, {75, 45, 44},
    {76, 45, 44}, {78, 45, 44}, {79, 45, 44},
};

void PlayContainerSound(int art, bool opening)
{
    for (const ContainerSound& s : kSounds)
        if (s.art == art) {
            SoundManager::PlaySound(opening ? s.open : s.close, 0, 0, false, 0, false);
            return;
        }
}

// On these arts the items are gump pictures instead of item art, so measuring, painting and hit
// testing each branch on this.
bool IsBoard(int art) { return art == CContainerGump::kBoardArt || art == CContainerGump::kSmallBoardArt; }

// Hair and facial hair are worn, never shown in a container.
bool IsHair(const CDynamicObj* d)
{
    if (d->artId >= 0x4000)
        return false;
    const ItemTileData& t = TileData::Item(d->artId);
    return (t.flags & kWearable) && (t.quality == 11 || t.quality == 16);
}

// Measuring, painting and hit testing all take the picture number from here, so a censored item is
// clicked by the shape that is shown.
int ImageIdOf(const CDynamicObj* d)
{
    if (CApp::censorFlesh && d->IsFleshArt())
        return kCensoredFleshImage;
    return d->GetArtImageId();
}

// Walks to the last item of the chain, where Redraw starts; an empty container gives null.
CDynamicObj* Tail(CDynamicObj* head)
{
    CDynamicObj* d = head;
    while (d && d->worldNext)
        d = static_cast<CDynamicObj*>(d->worldNext);
    return d;
}

void SendLook(uint32_t serial)
{
    PacketBuf<8> packet;
    BuildLookRequestPacket(packet, serial);
    CClientSock::Send(CApp::pClientSock, packet);
}

} // namespace

// Art 60 gets a second frame for its minimized picture. Sizes are held to at least 1, so missing
// art still yields a frame and ClampedBox never clamps to a negative range.
CContainerGump::CContainerGump(int x_, int y_, int gumpArt, CContainerObj* container)
    : CGump(x_, y_, nullptr, container, gumpArt == 60 ? 2 : 1, std::max(GumpArtWidth(gumpArt), 1),
            std::max(GumpArtHeight(gumpArt), 1) + (gumpArt == kBoardArt ? 20 : 0))
{
    name = "container gump";
    artId = gumpArt;
    // The board art is drawn 20 rows down, while the pieces keep their own y. A piece can
    // therefore stand above the board's upper edge.
    topMargin = gumpArt == kBoardArt ? 20 : 0;
    if (container)
        container->containerWindow = this;
    AllocFrame(0, width, height, "container frame0");
    if (gumpArt == 60) {
        int mw = 0, mh = 0;
        GetGumpSize(kMinimizedArt, &mw, &mh);
        if (mw > 0 && mh > 0) {
            WindowBitmap* small = AllocFrame(1, mw, mh, "container frame1");
            DrawGump(SpanCopyTransparent, kMinimizedArt, 0, 0, WindowBitmapSurface(small));
            minimizedWidth = mw;
            minimizedHeight = mh;
        }
        auto* minimize = new CButtonGump(103, 161, 123, 180, 0, CButtonGump::kPush, 0, [](CGump* g) { g->Minimize(); }, 0);
        minimize->AddGump(this);
    }
    // Nothing is painted here. Items that arrive before the next update, draw or hit test are
    // taken in by one full redraw, and Redraw refuses to work until RedrawMarked takes this mark.
    paintMark.Mark();
    // Layer 29 on the player is the bank box. The destructor uses this pointer to know that the
    // box has to go together with its window.
    if (container && container->layer == 29 && container->owner && container->owner == CApp::pPlayer)
        CGumpManager::bankBoxGump = this;
    PlayContainerSound(gumpArt, true);
}

CContainerGump::~CContainerGump()
{
    DeleteAttachedBubbles();
    // A trade side that goes leaves its trade window without it.
    if (tradeWindow && CGumpManager::IsLive(tradeWindow) && tradeWindow->IsTradeGump()) {
        // The trade window may have gone first, so the pointer is followed only after the liveness
        // and kind checks above.
        auto* trade = static_cast<CTradeGump*>(tradeWindow);
        if (trade->myWindow == this)
            trade->myWindow = nullptr;
        if (trade->theirWindow == this)
            trade->theirWindow = nullptr;
    }
    auto* container = owner && owner->IsContainer() ? static_cast<CContainerObj*>(owner) : nullptr;
    if (container) {
        // The old value is put back afterwards instead of 0, because the window may be closing
        // while the program is already quitting.
        const int32_t wasQuitting = CApp::quitting;
        CApp::quitting = 1; // no redraws while the contents go
        if (container->containerWindow == this)
            container->containerWindow = nullptr;
        if (!container->IsCorpse())
            container->ReleaseContents();
        CApp::quitting = wasQuitting;
    }
    if (CGumpManager::bankBoxGump == this) {
        CGumpManager::bankBoxGump = nullptr;
        // The window lets go of the box before the box is released, so it does not keep an owner
        // that is gone.
        SetOwner(nullptr);
        if (container)
            container->Release(); // the bank box leaves the client's world
    }
    PlayContainerSound(artId, false);
}

// Gives the item's box in window coordinates with exclusive right and bottom edges, or false when
// it has no picture. A pile at x 40 with a picture 30 wide spans 40 to 75, its second picture
// included.
bool CContainerGump::ItemBox(const CDynamicObj* d, Rect* box) const
{
    if (IsBoard(artId)) {
        int w = 0, h = 0;
        GetGumpSize(d->artId - kBoardPieceBase, &w, &h);
        if (w <= 0 || h <= 0)
            return false;
        *box = Rect{d->locX, d->locY, d->locX + w, d->locY + h};
        return true;
    }
    const SkipArtImage image = GetArt(ImageIdOf(d));
    if (!image)
        return false;
    // A pile's second picture lies 5 pixels right of and below the first.
    const int pile = d->IsDrawnAsPile() ? 5 : 0;
    *box = Rect{d->locX, d->locY, d->locX + image.width + pile, d->locY + image.height + pile};
    return true;
}

// Rebuilds the clipped part of the picture: background first, then the items over it. It does
// nothing while the whole picture is still marked, since that redraw will cover this part too.
void CContainerGump::Redraw(const Rect& clipIn)
{
    if (CApp::quitting || paintMark.Marked() || !frames || !frames[0].pBMP)
        return;
    WindowBitmap* bmp = frames[0].pBMP;
    const Surface frame = WindowBitmapSurface(bmp);
    // The clip comes inclusive; drawing takes it with exclusive right and bottom edges.
    const Rect whole{0, 0, bmp->width, bmp->height};
    Rect clip = Intersect(Rect{clipIn.left, clipIn.top, clipIn.right + 1, clipIn.bottom + 1}, whole);
    // The board art does not reach the strip above it, where old piece pixels would stay. The
    // picture is cleared for that reason, and once cleared it has to be drawn whole, whatever the
    // clip was.
    if (topMargin) {
        ClearWindowBitmap(bmp);
        clip = whole;
    }
    if (clip.empty())
        return;
    ++paintCount;
    DrawGumpClipped(SpanCopyTransparent, artId, clip, 0, topMargin, frame);

    ItemArtLayer items(frame);
    SetDrawTarget(items.Target());
    auto* container = owner && owner->IsContainer() ? static_cast<CContainerObj*>(owner) : nullptr;
    const CDynamicObj* shownItem = Item();
    // The head of the contents is painted last and ends up on top; ItemAt relies on the same
    // order.
    for (CDynamicObj* d = container ? Tail(container->contents) : nullptr; d;
         d = static_cast<CDynamicObj*>(d->worldPrev)) {
        // The walk ends here instead of skipping the item, because the link to the next one would
        // have to be read from the bad item.
        if (!KS_VALID_POINTER(d)) {
            KSReport::error("CContainerGump::Redraw: a contained item is not valid; the rest is not drawn.\n");
            break;
        }
        PaintItem(d, d == shownItem, clip, frame);
    }
    items.Finish();
}

void CContainerGump::PaintItem(const CDynamicObj* d, bool hovered, const Rect& clip, const Surface& frame)
{
    if (IsHair(d))
        return;
    const bool hued = d->hue != 0 || hovered;
    // Set before any drawing, as the hue spans colour with it. The hover hue replaces the item's
    // own hue.
    spanHue = hovered ? kHoverHue : hues::EntryOfWindowItem(d->hue);
    if (IsBoard(artId)) {
        const int piece = d->artId - kBoardPieceBase;
        DrawGumpClipped(hued ? SpanHueTransparent : SpanCopyTransparent, piece, clip, d->locX, d->locY, frame);
        return;
    }
    const SkipArtImage image = GetArt(ImageIdOf(d));
    if (!image)
        return;
    const bool blood = CApp::censorBlood && d->IsBloodArt();
    // Censored blood outranks any hue, even the hover hue. A partly hued tile is coloured in part
    // only by its own hue; under the mouse it is coloured whole.
    RowCopyFn fn = SpanCopy, pileFn = SpanCopy;
    if (blood)
        fn = pileFn = SpanCensorBlood;
    else if (hued)
        fn = pileFn = (!hovered && (d->GetTileFlags() & 0x40000)) ? SpanHuePartial : SpanHue;
    // ItemBox and ItemAt use the same 5 pixel pile offset, so the three have to change together.
    SkipBlitClipped(fn, &image, clip, d->locX, d->locY);
    if (d->IsDrawnAsPile())
        SkipBlitClipped(pileFn, &image, clip, d->locX + 5, d->locY + 5);
}

void CContainerGump::RedrawItem(CDynamicObj* shown)
{
    if (containerFillInProgress || !shown)
        return;
    // An item that came in first in the contents is drawn over all the
    // others: while nothing else changed it is painted on the picture as it
    // is, instead of the picture being rebuilt under it.
    const auto* container = owner && owner->IsContainer() ? static_cast<CContainerObj*>(owner) : nullptr;
    // With a box already marked the item joins that box instead, as the part is rebuilt anyway. A
    // full list also falls back to the box.
    if (container && container->contents == shown && !boxMarked && onTop.size() < kMostOnTop) {
        // Kept as a reference, not a plain pointer, because the item may be gone by the time
        // RedrawMarked runs.
        onTop.emplace_back(shown);
        marked.Mark();
        return;
    }
    RedrawBox(shown);
}

// Null and items without a picture mark nothing, so the hover code can pass its old and new item
// unchecked.
void CContainerGump::RedrawBox(const CDynamicObj* shown)
{
    Rect box;
    if (ClampedBox(shown, &box))
        MarkBox(box);
}

// Fits the box into the window as the inclusive box Redraw expects. In a window 100 wide, an item
// at x 90 and 20 wide gives 90 to 99, which Redraw widens to an exclusive 100.
bool CContainerGump::ClampedBox(const CDynamicObj* shown, Rect* box) const
{
    if (!shown || !KS_VALID_POINTER(shown) || !ItemBox(shown, box))
        return false;
    box->left = std::clamp(box->left, 0, width - 1);
    box->top = std::clamp(box->top, 0, height - 1);
    box->right = std::clamp(box->right, 0, width - 1);
    box->bottom = std::clamp(box->bottom, 0, height - 1);
    return true;
}

// One rectangle holds all marks, so it grows to cover both boxes and the space between them: 10 to
// 20 and 50 to 60 become 10 to 60.
void CContainerGump::MarkBox(const Rect& box)
{
    markedBox = boxMarked ? Rect{std::min(markedBox.left, box.left), std::min(markedBox.top, box.top),
                                 std::max(markedBox.right, box.right), std::max(markedBox.bottom, box.bottom)}
                          : box;
    boxMarked = true;
    marked.Mark();
}

// Settles the marks by reach: the whole picture first, else the marked box, else just the new top
// items. Taking the whole-picture mark before calling Redraw matters, since Redraw returns while
// it is set.
void CContainerGump::RedrawMarked()
{
    if (paintMark.Take()) {
        // The whole picture takes in every mark made since the opening.
        marked.Clear();
        onTop.clear();
        boxMarked = false;
        Redraw(Rect{0, 0, width - 1, height - 1});
        return;
    }
    if (!marked.Take())
        return;
    // Items that have died or moved to another owner since they were marked are dropped here.
    std::vector<CDynamicObj*> newest;
    for (const ObjRef<CDynamicObj>& ref : onTop)
        if (CDynamicObj* d = ref.Get(); d && d->owner == owner)
            newest.push_back(d);
    onTop.clear();
    Rect box;
    if (boxMarked) {
        // The rebuilt part takes in what was to be painted over it.
        for (const CDynamicObj* d : newest)
            if (ClampedBox(d, &box))
                MarkBox(box);
        // MarkBox set this mark again in the loop above, so it is cleared only now. The box itself
        // stays readable for the Redraw below.
        marked.Clear();
        boxMarked = false;
        Redraw(markedBox);
        return;
    }
    if (CApp::quitting || !frames || !frames[0].pBMP || newest.empty())
        return;
    const Surface frame = WindowBitmapSurface(frames[0].pBMP);
    ItemArtLayer items(frame);
    SetDrawTarget(items.Target());
    const CDynamicObj* shownItem = Item();
    // The list runs from the earliest arrival to the latest, so later items cover earlier ones
    // just as a full redraw would show them.
    for (const CDynamicObj* d : newest)
        if (ClampedBox(d, &box))
            PaintItem(d, d == shownItem, Rect{box.left, box.top, box.right + 1, box.bottom + 1}, frame);
    items.Finish();
}

// Finds the topmost item with a visible pixel at the point. A transparent pixel lets the search go
// on to the items beneath, and hair is skipped because it is not painted either.
CDynamicObj* CContainerGump::ItemAt(int px, int py)
{
    if (px < 0 || py < 0 || px >= width || py >= height)
        return nullptr;
    auto* container = owner && owner->IsContainer() ? static_cast<CContainerObj*>(owner) : nullptr;
    for (CDynamicObj* d = container ? container->contents : nullptr; d; d = static_cast<CDynamicObj*>(d->worldNext)) {
        if (!KS_VALID_POINTER(d))
            break;
        if (IsHair(d))
            continue;
        if (IsBoard(artId)) {
            if (GetGumpPixel(d->artId - kBoardPieceBase, px - d->locX, py - d->locY))
                return d;
            continue;
        }
        const SkipArtImage image = GetArt(ImageIdOf(d));
        if (!image)
            continue;
        if (GetSkipPixel(&image, px - d->locX, py - d->locY))
            return d;
        if (d->IsDrawnAsPile() && GetSkipPixel(&image, px - d->locX - 5, py - d->locY - 5))
            return d;
    }
    return nullptr;
}

void CContainerGump::Draw(const Rect& clip)
{
    RedrawMarked();
    DrawMinimizable(clip);
}

bool CContainerGump::HitTest(int px, int py)
{
    // The test reads the frame's own pixels, so pending marks are painted first. A pixel of 0 is
    // transparent and does not count as part of the window.
    RedrawMarked();
    const int shown = minimized ? 1 : 0;
    WindowBitmap* bmp = frames && shown < frameCount ? frames[shown].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

// Reading through here keeps a press or hover from acting on an item that was destroyed or moved
// elsewhere since it was noted.
CDynamicObj* CContainerGump::Item() const
{
    CDynamicObj* d = item.Get();
    return d && owner && d->owner == owner ? d : nullptr;
}

bool CContainerGump::IsPartnerSide() const
{
    // Any side of a trade but the trade window's own side.
    if (!tradeWindow || !CGumpManager::IsLive(tradeWindow) || !tradeWindow->IsTradeGump())
        return false;
    return static_cast<const CTradeGump*>(tradeWindow)->myWindow != this;
}

void CContainerGump::OnLButtonDown(int px, int py)
{
    (parent ? parent : this)->BringToFront(0);
    click.PressAt(this, px, py);
    // Null, for bare background or a minimized window, makes a following drag move the window
    // instead of lifting an item.
    item = minimized ? nullptr : ItemAt(px, py);
}

void CContainerGump::PickUp()
{
    // Marked as a drag before the checks below, so a refused lift is not taken for a click when
    // the button comes up.
    click.dragFlag = 1;
    click.clickState = 0;
    CDynamicObj* lifted = Item();
    if (!lifted)
        return;
    if (IsPartnerSide()) {
        // With the item forgotten, further movement of the held mouse drags the trade window.
        item.Reset();
        return;
    }
    if (CObjectManager::dragInProgress || (CApp::pPlayer && CApp::pPlayer->IsGhost()))
        return;
    click.held = click.dragFlag = click.clickState = 0;
    CObjectManager::GetObject(lifted, 0);
}

void CContainerGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    // Noted before MovedTo, which can change the state. The lift is then tried once, at the move
    // that turns the press into a drag.
    const bool pending = click.clickState != 0;
    click.MovedTo(this, px, py);
    if (Item()) {
        if (pending && click.dragFlag)
            PickUp();
        return;
    }
    (parent ? parent : this)->MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CContainerGump::SingleClick()
{
    CDynamicObj* shown = Item();
    if (!shown)
        return;
    if (CApp::targetCursorUp && CApp::targetCallback && !CApp::targetSuspended) {
        CApp::targetCallback(shown);
        return;
    }
    SendLook(shown->serial);
}

void CContainerGump::HandleMouseTick()
{
    // A click that was waiting before the tick and is not after it has run out of time. With the
    // button still down that means a lift, otherwise a single click.
    const bool pending = click.clickState == 1;
    click.Tick();
    if (!pending || click.clickState == 1)
        return;
    if (click.held)
        PickUp();
    else if (Item())
        SingleClick();
}

void CContainerGump::OnLButtonUp(int, int)
{
    // Read before Release can change it. When Release answers true, the window is restored or the
    // item used; otherwise a click still waiting is left to HandleMouseTick.
    const bool dragged = click.dragFlag;
    if (click.Release()) {
        if (!CApp::targetCursorUp) {
            if (minimized)
                Restore();
            else if (CDynamicObj* used = Item(); used && !(CApp::pPlayer && CApp::pPlayer->IsGhost()))
                CObjectManager::UseObject(used);
        }
    } else if (!dragged && click.clickState == 0 && Item()) {
        SingleClick();
    }
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CContainerGump::OnRButtonUp(int px, int py)
{
    if (parent && tradeWindow && parent == tradeWindow) {
        // A side inside a trade window hands the click on, going through screen coordinates
        // because the two windows have different origins.
        int sx = px, sy = py;
        GumpToScreenCoords(&sx, &sy);
        parent->ScreenToGumpCoords(&sx, &sy);
        parent->OnRButtonUp(sx, sy);
        return;
    }
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // No member may be touched after this. The capture was given up first so that the mouse
    // manager does not keep a pointer to a deleted window.
    delete this;
}

void CContainerGump::HandleMouseMove(int px, int py)
{
    if (CApp::targetCursorUp && !minimized)
        MouseManager::SetCursorKind(19);
    else
        MouseManager::SetCursorKind(0);
    if (minimized)
        return;
    CDynamicObj* under = ItemAt(px, py);
    CDynamicObj* old = Item();
    // The second comparison catches a reference to an item that has left the container: Item()
    // already reads as null, yet the stale reference still has to be replaced.
    if (under != old || under != item.Get()) {
        item = under;
        RedrawBox(old);
        RedrawBox(under);
    }
}

void CContainerGump::HandleMouseMoveAway()
{
    // Fetched before the reset, or there would be no box to mark and the hover hue would stay on
    // the picture.
    CDynamicObj* old = Item();
    item.Reset();
    RedrawBox(old);
}

// Answers 1 when a drop request went to the server and 0 when the drop is refused here. The item
// goes into a container under the pointer, onto a matching pile, or else to a place in this
// container.
int CContainerGump::DropItem(int px, int py, int w, int h)
{
    CGump* window = parent ? parent : this;
    window->BringToFront(0);
    // Raising this window would cover the dragged picture, so that is brought up again after it.
    if (CObjectManager::pDragGump && CGumpManager::IsLive(CObjectManager::pDragGump))
        CObjectManager::pDragGump->BringToFront(0);
    if (IsPartnerSide() || !owner || !owner->IsDynamic())
        return 0;
    PacketBuf<14> packet;
    if (CDynamicObj* target = ItemAt(px, py)) {
        const ItemTileData& t = TileData::Item(target->artId + target->artOffset);
        const bool pile = target->amount != 0 && (t.flags & TileFlag::Stackable) && CObjectManager::draggedAmount &&
                          (CObjectManager::draggedTileFlags & TileFlag::Stackable) &&
                          CObjectManager::draggedArt == target->artId && CObjectManager::draggedHue == target->hue;
        if (target->IsContainer()) {
            Rect area;
            CGumpManager::ContainerItemArea(CGumpManager::ContainerGumpForGraphic(target->artId), &area);
            if (area.right - area.left < w || area.bottom - area.top < h)
                return 0;
            // 0xFFFF for x and y names no position inside the target container.
            BuildDropRequestPacket(packet, CObjectManager::draggedSerial, 0xFFFF, 0xFFFF, 0, target->serial);
            CClientSock::Send(CApp::pClientSock, packet);
            return 1;
        }
        if (pile) {
            BuildDropRequestPacket(packet, CObjectManager::draggedSerial, target->locX, target->locY, target->z,
                                   target->serial);
            CClientSock::Send(CApp::pClientSock, packet);
            return 1;
        }
    }
    Rect area;
    CGumpManager::ContainerItemArea(CGumpManager::ContainerGumpForGraphic(owner->artId), &area);
    // Centres the item on the pointer and then pushes it inside the area. With the right edge at
    // 186, a 30 wide item dropped at x 180 starts at 165 and is moved to 156. Left and top are
    // checked last, so an item too large for the area lines up with those edges.
    int ix = px - w / 2, iy = py - h / 2;
    if (ix + w > area.right)
        ix = area.right - w;
    if (ix < area.left)
        ix = area.left;
    if (iy + h > area.bottom)
        iy = area.bottom - h;
    if (iy < area.top)
        iy = area.top;
    BuildDropRequestPacket(packet, CObjectManager::draggedSerial, ix, iy, 0, static_cast<CDynamicObj*>(owner)->serial);
    CClientSock::Send(CApp::pClientSock, packet);
    return 1;
}

void CContainerGump::Update()
{
    RedrawMarked();
    if (artId != kAnimatedArt || !frames || !frames[0].pBMP)
        return;
    FrameDemand::AskUpdate(); // its picture changes after a count of updates
    // Zero means no interval has been chosen yet, so the first one is 20 updates.
    if (!animationCountdown)
        animationCountdown = 20;
    if (++animationCounter < animationCountdown)
        return;
    FrameDemand::AskFrame();
    // The next change comes after 5 to 24 updates. The flip below lets arts 69 and 70 take turns.
    animationCountdown = 5 + std::rand() % 20;
    animationCounter = 0;
    animationFrame ^= 1;
    DrawGump(SpanCopyTransparent, 69 + animationFrame, 45, 30, WindowBitmapSurface(frames[0].pBMP));
}
