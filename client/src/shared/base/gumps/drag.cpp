/*
 * Carries a picture of the dragged item under the pointer and turns the left release into a drop
 * or equip request. The picture is built from the dragged fields of CObjectManager, which the
 * requests read again later, so they have to stay valid for the whole drag. While it holds the
 * mouse capture, moves recentre it and light a paperdoll that could wear the item, and right
 * button events go on to the map gump below. OnLButtonUp picks the request by the kind of gump
 * under the pointer. A request sent ends in End, which deletes the object; a refusal leaves the
 * item on the pointer.
 */
#include "gumps/drag.h"

#include "core/huenumber.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "gumps/spellscroll.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "core/display.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "render/drawitem.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kRefusedSound = 0x51;
constexpr uint32_t kImpassable = 0x40;
constexpr uint32_t kSurface = 0x200;
constexpr uint32_t kPartialHue = 0x40000;
constexpr uint32_t kWearable = 0x400000;
// Counted on each axis by itself, so the reach is a square of 7 by 7 cells around the player.
constexpr int kGroundReach = 3;
// The longest request a drop sends (0x08; 0x13 equips in 10).
constexpr int kDropRequestBytes = 14;

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

void Refuse() { SoundManager::PlaySound(kRefusedSound, 0, 0, false, 0, false); }

// Target is a container, mobile or pile serial, or 0xFFFFFFFF for the ground. Callers that name no
// place inside the target pass -1 for x and y. OnLButtonUp and GiveBack make sure of room in the
// socket before they get here.
void SendDrop(int x, int y, int z, uint32_t target)
{
    PacketBuf<14> packet;
    BuildDropRequestPacket(packet, CObjectManager::draggedSerial, x, y, z, target);
    Send(packet);
}

UnavailableFeature g_noLinks("The drag's paperdoll and container links");

void HighlightPaperdollLayer(CGump* doll, int layer)
{
    if (auto link = LinkOrReport(dragLinks(), &DragLinks::highlightPaperdollLayer, g_noLinks))
        link(doll, layer);
}

// Without a link the answer is 0, which can't match the backpack layer 21, so the drop goes on to
// the other paperdoll cases.
int PaperdollLayerAt(CGump* doll, int x, int y)
{
    auto link = LinkOrReport(dragLinks(), &DragLinks::paperdollLayerAt, g_noLinks);
    return link ? link(doll, x, y) : 0;
}

bool DropIntoContainer(CGump* window, int x, int y, int w, int h)
{
    auto link = LinkOrReport(dragLinks(), &DragLinks::dropIntoContainer, g_noLinks);
    return link ? link(window, x, y, w, h) : false;
}

bool Stackable(uint32_t flags) { return (flags & TileFlag::Stackable) != 0; }

// The art shown for the dragged item.
int DraggedArtImage()
{
    int art = CObjectManager::draggedArt;
    if (CObj::ArtIsAmountDependent(art))
        art = CObj::AmountArt(art, CObjectManager::draggedAmount);
    // An art that can't be loaded falls back to item art 0, so the drag still has a picture to ask
    // for.
    if (!GetArt(kFirstItemArt + art))
        art = 0;
    return kFirstItemArt + art;
}

} // namespace

CDragGump::CDragGump() : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    name = "drag gump";
    const int art = CObjectManager::draggedArt;
    // These 30 arts map in order onto gump arts 2331 to 2360: 13700 - 11369 = 2331.
    if (art >= 13700 && art <= 13729) {
        // Shown as its gump art.
        const int gumpArt = art - 11369;
        GetGumpSize(gumpArt, &width, &height);
        if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "draggump frame0"))
            DrawGump(SpanCopy, gumpArt, 0, 0, WindowBitmapSurface(bmp));
    } else {
        const SkipArtImage image = GetArt(DraggedArtImage());
        // A pile is drawn as two copies 5 pixels apart, so the frame grows by 5 each way: an image
        // of 44 by 30 needs 49 by 35. The larger size also counts later, when a drop is fitted
        // into a container.
        const bool pile = CObjectManager::draggedAmount > 1 && Stackable(CObjectManager::draggedTileFlags);
        width = image.width + (pile ? 5 : 0);
        height = image.height + (pile ? 5 : 0);
        // A missing image gives size 0; the frame is still made at least 1 by 1.
        if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "draggump frame0")) {
            const uint16_t hue = CObjectManager::draggedHue & 0x3FFF;
            RowCopyFn fn = SpanCopy;
            if (hue) {
                // The hue entry has to be in place before the blits below, which colour their
                // spans with it. Hue 0 keeps the plain copy.
                spanHue = hues::EntryOf(hue);
                fn = (CObjectManager::draggedTileFlags & kPartialHue) ? SpanHuePartial : SpanHue;
            }
            if (image) {
                DrawTargetScope into(WindowBitmapSurface(bmp));
                SkipBlit(fn, &image, 0, 0);
                if (pile)
                    SkipBlit(fn, &image, 5, 5);
            }
            // Converted once, after both copies are drawn, so no pixel goes through To565 twice.
            if (GraphicManager::use565)
                for (int i = 0; i < bmp->width * bmp->height; ++i)
                    WindowBitmapPixels(bmp)[i] = To565(WindowBitmapPixels(bmp)[i]);
        }
    }
    stride = width;
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    x = px - width / 2;
    y = py - height / 2;
    AddGump(nullptr);
    MouseManager::SetCursorKind(MouseManager::kNormal);
    MouseManager::SetCapture(this);
    // Run once by hand so that a paperdoll already under the pointer lights up without waiting for
    // the first move.
    HandleMouseMoveCaptured(px - x, py - y);
}

// Shows the given gump art as it is, without the hue, pile or item art lookup of the other
// constructor.
CDragGump::CDragGump(int gumpArt) : CGump(0, 0, nullptr, nullptr, 1, 0, 0)
{
    name = "generic drag gump";
    GetGumpSize(gumpArt, &width, &height);
    if (WindowBitmap* bmp = AllocFrame(0, std::max(width, 1), std::max(height, 1), "draggump frame0"))
        DrawGump(SpanCopy, gumpArt, 0, 0, WindowBitmapSurface(bmp));
    stride = width;
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    x = px - width / 2;
    y = py - height / 2;
    AddGump(nullptr);
    MouseManager::SetCursorKind(MouseManager::kNormal);
    MouseManager::SetCapture(this);
}

DragLinks& dragLinks()
{
    static DragLinks links;
    return links;
}

CDragGump::~CDragGump()
{
    // Goes first, while the drag can still tell the lit paperdoll to drop its highlight.
    SetHighlightedPaperdoll(nullptr);
    // Cleared only when it still points here, so a drag gump registered since then is kept.
    if (CObjectManager::pDragGump == this)
        CObjectManager::pDragGump = nullptr;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    CObjectManager::dragInProgress = 0;
}

void CDragGump::Place(int sx, int sy)
{
    // MoveGump takes a step, not a position: with the pointer at 300, a width of 40 and x at 250
    // the step is 300 - 20 - 250 = 30.
    MoveGump(sx - width / 2 - x, sy - height / 2 - y, 1, nullptr, 1);
}

// At most one paperdoll is lit at a time: the old one is cleared with layer -1 before the new one
// is shown the item's layer. Passing null only clears.
void CDragGump::SetHighlightedPaperdoll(CGump* doll)
{
    CGump* old = highlightedPaperdoll.Get();
    if (old && old == doll)
        return;
    if (old)
        HighlightPaperdollLayer(old, -1);
    highlightedPaperdoll = doll;
    if (doll)
        HighlightPaperdollLayer(doll, TileData::Item(CObjectManager::draggedArt).quality);
}

void CDragGump::HandleMouseMove(int px, int py)
{
    // A move that arrives without the capture takes it back, then counts as a captured one.
    MouseManager::SetCapture(this);
    HandleMouseMoveCaptured(px, py);
}

void CDragGump::HandleMouseMoveCaptured(int px, int py)
{
    int sx = px, sy = py;
    GumpToScreenCoords(&sx, &sy);
    Place(sx, sy);
    // The drag picture lies right under the pointer, so it passes itself to the lookup as the gump
    // to leave out.
    CGump* g = CGumpManager::GetGumpAt(sx, sy, this, 0);
    CGump* doll = nullptr;
    if (!messengerMode && g && g->IsPaperdollGump() && (CObjectManager::draggedTileFlags & kWearable)) {
        const int layer = TileData::Item(CObjectManager::draggedArt).quality;
        CObj* owner = g->owner;
        // Only a free layer lights up. The range test comes before LayerItem so that a quality
        // outside the layers is never used as an index.
        if (owner && owner->IsMobile() && layer > 0 && layer < CMobile::kLayers &&
            !static_cast<CMobile*>(owner)->LayerItem(layer))
            doll = g;
    }
    SetHighlightedPaperdoll(doll);
    // The capture keeps these moves from the map gump, so they are handed on while the right
    // button is down, in that gump's own coordinates.
    if (rightHeld && g && g->IsMapGump()) {
        int vx = sx, vy = sy;
        g->ScreenToGumpCoords(&vx, &vy);
        g->HandleMouseMoveCaptured(vx, vy);
    }
}

void CDragGump::OnRButtonDown(int px, int py)
{
    rightHeld = 1;
    int sx = px, sy = py;
    GumpToScreenCoords(&sx, &sy);
    if (CGump* g = CGumpManager::GetGumpAt(sx, sy, this, 0); g && g->IsMapGump()) {
        int vx = sx, vy = sy;
        g->ScreenToGumpCoords(&vx, &vy);
        // The move goes first, so the map gump hears of the current point before the press.
        g->HandleMouseMove(vx, vy);
        g->OnRButtonDown(vx, vy);
    }
}

void CDragGump::OnRButtonUp(int px, int py)
{
    // Cleared before the lookup, so a release over another gump ends the forwarding too.
    rightHeld = 0;
    int sx = px, sy = py;
    GumpToScreenCoords(&sx, &sy);
    if (CGump* g = CGumpManager::GetGumpAt(sx, sy, this, 0); g && g->IsMapGump()) {
        int vx = sx, vy = sy;
        g->ScreenToGumpCoords(&vx, &vy);
        g->HandleMouseMove(vx, vy);
        g->OnRButtonUp(vx, vy);
    }
}

void CDragGump::HandleMouseTick()
{
    // The map gump gets no ticks of its own while the drag has the capture; the pointer is checked
    // against the live gumps before use.
    if (CGump* view = GraphicManager::pMapGump; view && CGumpManager::IsLive(view))
        view->HandleMouseTick();
}

void CDragGump::End()
{
    // The object is gone after this, so a caller must return without touching a member.
    delete this;
}

// Puts the item back where it was taken from: onto its wearer when both the wearer and the layer
// are known, else to its old place. The drag ends only once a request is sent, or at once in
// messenger mode, where there is no item to return.
void CDragGump::GiveBack()
{
    if (messengerMode) {
        End();
        return;
    }
    // A give-back the server would not hear of is not made: the item stays
    // on the pointer, as a drop's does.
    if (!CApp::pClientSock || !CApp::pClientSock->MakeRoom(kDropRequestBytes)) {
        Refuse();
        return;
    }
    if (CObjectManager::draggedWearerSerial && CObjectManager::draggedLayer) {
        PacketBuf<10> packet;
        BuildEquipRequestPacket(packet, CObjectManager::draggedSerial, CObjectManager::draggedLayer,
                                CObjectManager::draggedWearerSerial);
        Send(packet);
    } else {
        // An item with no container lay on the ground, which the request names as 0xFFFFFFFF, as
        // DropOnGround does.
        const uint32_t container =
            CObjectManager::draggedContainerSerial ? CObjectManager::draggedContainerSerial : 0xFFFFFFFF;
        SendDrop(CObjectManager::draggedX, CObjectManager::draggedY, CObjectManager::draggedZ, container);
    }
    End();
}

void CDragGump::OnLButtonUp(int px, int py)
{
    int sx = px, sy = py;
    GumpToScreenCoords(&sx, &sy);
    CGump* g = CGumpManager::GetGumpAt(sx, sy, this, 1);
    const bool messenger = CApp::enableMessenger && messengerMode;
    // Over nothing that takes a drop an ordinary drag simply goes on, without the refusal sound.
    if (!g || !g->IsDropTarget()) {
        if (messenger)
            End();
        return;
    }
    // A drop the server would not hear of is not made: the item stays on
    // the pointer.
    if (!CApp::pClientSock || !CApp::pClientSock->MakeRoom(kDropRequestBytes)) {
        Refuse();
        return;
    }
    if (messenger) {
        // The mailbag given to a mobile in the world hands it the greeting card.
        if (g->IsMapGump()) {
            int vx = sx, vy = sy;
            g->ScreenToGumpCoords(&vx, &vy);
            CObj* o = CObjectManager::GetObjAtScreenLoc(vx, vy);
            if (o && o->IsMobile()) {
                PacketBuf<9> packet;
                BuildMessengerIdPacket(packet, static_cast<CMobile*>(o)->serial);
                Send(packet);
            }
        }
        End();
        return;
    }
    if (g->IsMapGump()) {
        int vx = sx, vy = sy;
        g->ScreenToGumpCoords(&vx, &vy);
        // DropOnWorld may have deleted this gump, so nothing may follow but the return.
        DropOnWorld(g, vx, vy);
        return;
    }
    if (g->IsPaperdollGump()) {
        // Over the worn backpack the item goes into it.
        if (g->owner && g->owner->IsMobile()) {
            int wx = sx, wy = sy;
            g->ScreenToGumpCoords(&wx, &wy);
            CDynamicObj* pack = static_cast<CMobile*>(g->owner)->LayerItem(21);
            // Having a backpack isn't enough: the point must hit layer 21 itself, or the drop
            // counts as one on the figure.
            if (pack && pack->IsContainer() && PaperdollLayerAt(g, wx, wy) == 21) {
                SendDrop(-1, -1, 0, pack->serial);
                End();
                return;
            }
        }
        // The highlight left by the last move stands for the whole wear test: the item is wearable
        // and its layer was free on this figure.
        if (highlightedPaperdoll.Is(g) && g->owner && g->owner->IsMobile()) {
            PacketBuf<10> packet;
            BuildEquipRequestPacket(packet, CObjectManager::draggedSerial,
                                    TileData::Item(CObjectManager::draggedArt).quality,
                                    static_cast<CMobile*>(g->owner)->serial);
            Send(packet);
            End();
            return;
        }
        // Anything else is handed to the figure's mobile, as a drop on it in
        // the world is; a paperdoll without one keeps the item on the pointer.
        if (g->owner && g->owner->IsMobile())
            GiveTo(g->owner);
        else
            Refuse();
        return;
    }
    if (g->IsContainerGump()) {
        // The window itself or one of its parts.
        CGump* window = g;
        CObj* container = window->owner;
        if (container && container->IsWithinReach()) {
            int wx = sx, wy = sy;
            window->ScreenToGumpCoords(&wx, &wy);
            // On false the drop falls through to the spellbook test and, failing that, to Refuse.
            if (DropIntoContainer(window, wx, wy, width, height)) {
                End();
                return;
            }
        }
    }
    // The dynamic test has to come before the cast that reads the serial.
    if (g->IsSpellbookGump() && g->owner && g->owner->IsDynamic() && IsSpellScrollArt(CObjectManager::draggedArt)) {
        // A scroll goes into the book: a drop into the book's container.
        SendDrop(-1, -1, 0, static_cast<CDynamicObj*>(g->owner)->serial);
        End();
        return;
    }
    Refuse();
}

// Tries the object under the point in a fixed order: mobile, container, matching pile, surface. An
// empty spot goes straight to DropOnGround. True means a request was sent and this gump is
// deleted.
bool CDragGump::DropOnWorld(CGump*, int vx, int vy)
{
    CObj* o = CObjectManager::GetObjAtScreenLoc(vx, vy);
    if (!o)
        return DropOnGround(vx, vy);
    if (!o->IsWithinReach()) {
        Refuse();
        return false;
    }
    if (o->IsMobile())
        return GiveTo(o);
    const uint32_t flags = o->GetTileFlags();
    if (o->IsDynamic() && o->IsContainer()) {
        Rect area;
        CGumpManager::ContainerItemArea(CGumpManager::ContainerGumpForGraphic(o->artId), &area);
        // The dragged picture must fit the container's item area on both axes; a picture 49 wide
        // is refused by an area 48 wide.
        if (area.right - area.left >= width && area.bottom - area.top >= height) {
            SendDrop(-1, -1, 0, static_cast<CDynamicObj*>(o)->serial);
            End();
            return true;
        }
        Refuse();
        return false;
    }
    // Piles join only when art and hue agree and neither amount is 0. Only the hue of the lying
    // item is normalised here, so draggedHue has to be held in that form already.
    if (o->IsDynamic() && Stackable(flags) && Stackable(CObjectManager::draggedTileFlags) && o->amount != 0 &&
        CObjectManager::draggedAmount != 0 && o->artId == CObjectManager::draggedArt &&
        CObjectManager::NormalizeHue(o->hue) == CObjectManager::draggedHue) {
        SendDrop(o->locX, o->locY, o->z, static_cast<CDynamicObj*>(o)->serial);
        End();
        return true;
    }
    // Something to put things on: DropOnGround works out the height of its top.
    if (flags & kSurface)
        return DropOnGround(vx, vy);
    Refuse();
    return false;
}

bool CDragGump::GiveTo(CObj* mobile)
{
    if (!mobile->IsWithinReach()) {
        Refuse();
        return false;
    }
    SendDrop(-1, -1, 0, static_cast<CMobile*>(mobile)->serial);
    End();
    return true;
}

// Finds the cell below the picture and the height to lay the item at, then sends the drop. False
// leaves the item on the pointer.
bool CDragGump::DropOnGround(int vx, int vy)
{
    // The pointer is at the picture's centre, so this is the point 22 pixels in from its right and
    // bottom edges: a 60 by 50 picture at (100, 100) gives (108, 103).
    const int px = vx + width / 2 - 22, py = vy + height / 2 - 22;
    CDrawItem* top = DrawMapThingie::GetItemAtScreenLoc(px, py, 0);
    if (!top || !KS_VALID_POINTER(top))
        return false;
    const CPlayerMobile* p = CApp::pPlayer;
    const int cx = top->locX, cy = top->locY;
    // The null test on the player stands first and guards the reads after it. Sight is taken from
    // 12 above the player's z to the cell at height 0.
    bool allowed = p && std::abs(cx - p->locX) <= kGroundReach && std::abs(cy - p->locY) <= kGroundReach &&
                   MapManager::LineOfSight(MapPoint{p->locX, p->locY, static_cast<int16_t>(p->z + 12)},
                                           MapPoint{static_cast<int16_t>(cx), static_cast<int16_t>(cy), 0}, 64);
    // The height: down the cell's stack to the land or the first surface.
    int z = 0;
    for (CDrawItem* d = top; allowed && d; d = d->prev) {
        if (!KS_VALID_POINTER(d))
            break;
        // The list runs through other cells as well; their items have no say in the height.
        if (d->locX != cx || d->locY != cy)
            continue;
        if (d->IsLandTile()) {
            const int8_t* c = MapManager::GetCornerZ(cx, cy);
            // The mean of two corner heights, cut toward zero: 5 and 10 give 7.
            z = (c[1] + c[3]) / 2;
            break;
        }
        const uint32_t flags = d->GetTileFlags();
        // Tested before the surface flag, so an item with both flags refuses the drop.
        if (flags & kImpassable) {
            allowed = false;
            break;
        }
        if (flags & kSurface) {
            z = d->GetTopZ();
            break;
        }
    }
    if (!allowed) {
        Refuse();
        return false;
    }
    SendDrop(cx, cy, z, 0xFFFFFFFF);
    End();
    return true;
}

// Sends the war mode as it stands along with the three style values, so a change of style asks for
// no change of mode.
void SendFightingStyle(int style, int first, int second)
{
    PacketBuf<8> packet;
    BuildWarModePacket(packet, CApp::IsPlayerInWarMode() ? 1 : 0, style, first, second);
    Send(packet);
}
