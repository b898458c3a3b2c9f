/*
 * Draws a mobile's worn items as one layered picture and turns clicks on it into lifting, looking
 * at, using or targeting those items. ReDraw composes the picture into frame 0, and both Draw and
 * HitTest rebuild it first when a change is pending. A press stores the layer under the pointer in
 * pressedLayer, and the later move, tick and release handlers read it to choose between lifting,
 * clicking and moving the window. The player's own window gets further buttons, whose handlers
 * stand at the end and mostly send a request or open another window.
 */
#include "windows/paperdoll.h"

#include "core/huenumber.h"
#include "gumps/button.h"
#include "gumps/drag.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "gumps/yesno.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "windows/skills.h"
#include "windows/partygump.h"
#include "windows/servicelinks.h"
#include "windows/status.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Painting order from back to front, so a later layer covers an earlier one.
constexpr int kLayerOrder[25] = {20, 5, 4, 3, 24, 19, 13, 17, 8, 9, 14, 15, 7, 23, 22, 12, 10, 11, 16, 18, 6, 1, 2, 21, 25};
// Differs from kLayerOrder only in layer 19, which is painted after 15 here instead of before 13.
// ReDraw chooses between the two, while GetLayerAt uses this one throughout.
constexpr int kAlternateOrder[25] = {20, 5, 4, 3, 24, 13, 17, 8, 9, 14, 15, 19, 7, 23, 22, 12, 10, 11, 16, 18, 6, 1, 2, 21, 25};
constexpr int kFigureX = 8, kFigureY = 19;
constexpr int kProfileArt = 2002;
constexpr int kMaleFigure = 12, kFemaleFigure = 13;


int PaperdollNumber(const CDynamicObj* item) { return TileData::Item(item->artId).animation; }

// A picture counts as present only if both sides are above zero; w and h start at zero so that a
// lookup that fills in nothing reads as absent.
bool ArtExists(int art)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    return w > 0 && h > 0;
}

bool IsFemale(const CMobile* m)
{
    // Art 987 serves both figures, so bit 0x02 of the status flags decides there.
    return m->artId == 401 || m->artId == 403 || (m->artId == 987 && (m->statusFlags & 0x02));
}

// Gives the body picture, or -1 for a body that has none; ReDraw then skips the figure and paints
// no layer but 21.
int FigureArt(const CMobile* m)
{
    switch (m->artId) {
    case 400:
    case 402:
        return kMaleFigure;
    case 401:
    case 403:
        return kFemaleFigure;
    case 987:
        return (m->statusFlags & 0x02) ? kFemaleFigure : kMaleFigure;
    default:
        return -1;
    }
}

// The art a worn item is shown with on this figure.
int WornArt(const CMobile* m, int number)
{
    // Number 500 gives 60500 on a female figure if that picture exists, and 50500 otherwise.
    if (IsFemale(m) && ArtExists(60000 + number))
        return 60000 + number;
    return 50000 + number;
}

// Picks the row copier for a hue and leaves that hue in the shared spanHue, so the result must be
// used before something else sets spanHue. Hue 0 means undyed and leaves spanHue as it was.
RowCopyFn HuedCopy(uint16_t hue, uint32_t tileFlags)
{
    if (!hue)
        return SpanCopyTransparent;
    spanHue = hues::EntryOf(hue);
    return (tileFlags & 0x40000) ? SpanHuePartialTransparent : SpanHueTransparent;
}

void SendToServer(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

// Tests the picture's bounding box, not its pixels. The right and bottom edges are outside: a
// picture 20 wide at left 23 covers x 23 to 42.
bool Inside(int art, int left, int top, int x, int y)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    return x >= left && y >= top && x < left + w && y < top + h;
}

// Needs three consecutive pictures: art for the resting state, art + 1 pressed and art + 2
// hovered, so 2027 also uses 2028 and 2029.
CButtonGump* AddButton(CGump* doll, int x, int y, int art, CButtonGump::Callback cb)
{
    auto* b = new CButtonGump(x, y, 0, CButtonGump::kPush, 0, cb, art, art + 1, 0);
    b->artHover = art + 2;
    b->AddGump(doll);
    return b;
}

} // namespace

CPaperdollGump::CPaperdollGump(int x_, int y_, CMobile* mobile, const char* titleText, int flags)
{
    int w = 0, h = 0;
    GetGumpSize(kArt, &w, &h);
    x = restoreX = minimizedX = x_;
    y = restoreY = minimizedY = y_;
    // Missing background art still yields a size of at least 1 by 1, so the frame is never
    // allocated empty.
    width = w > 0 ? w : 1;
    height = h > 0 ? h : 1;
    // Rounds the width up to a multiple of 8: 262 becomes 264, and 264 stays.
    stride = (width + 7) & ~7;
    name = "paperdoll gump";
    artId = kArt;
    SetOwner(mobile);
    // The null test matters before login, when a null mobile would otherwise equal a null player.
    own = mobile && mobile == CApp::pPlayer;
    if (titleText)
        std::strncpy(title, titleText, sizeof title - 1);
    frames = static_cast<GumpFrame*>(MemoryManager::GetMem(2 * sizeof(GumpFrame), "framedata for CPaperdollGump"));
    if (frames) {
        // Zeroed so that a frame that is never allocated keeps a null pBMP, which ReDraw and
        // HitTest check for.
        std::memset(frames, 0, 2 * sizeof(GumpFrame));
        frameCount = 2;
        AllocFrame(0, width, height, "paperdoll frame pBMP");
        int mw = 0, mh = 0;
        GetGumpSize(kMinimizedArt, &mw, &mh);
        if (mw > 0 && mh > 0) {
            WindowBitmap* small = AllocFrame(1, mw, mh, "paperdoll frame1 pBMP");
            // The minimized picture doesn't depend on what is worn, so it is drawn once here and
            // ReDraw touches only frame 0.
            DrawGump(SpanCopyTransparent, kMinimizedArt, 0, 0, WindowBitmapSurface(small));
            minimizedWidth = mw;
            minimizedHeight = mh;
        }
    }
    // Takes the first free slot in the mobile's window list, and stops there so the window is
    // entered once. With no slot free it stays unlisted. The destructor empties the slot again.
    if (mobile)
        for (CGump*& slot : mobile->attachedWindows)
            if (!slot) {
                slot = this;
                break;
            }
    AddButton(this, 185, 233, 2027, OnStatusButton);
    if (own) {
        warButtonArt = flags ? kWarButtonArt : kPeaceButtonArt;
        warButton = AddButton(this, 185, 205, warButtonArt, OnWarModeButton);
        CButtonGump* chat = AddButton(this, 185, 179, 2018, OnChatButton);
        if (!GetChatFeatureFlag())
            chat->disabled = 1;
        AddButton(this, 185, 151, 2015, OnSkillsButton);
        AddButton(this, 185, 124, 2012, OnJournalButton);
        AddButton(this, 185, 98, 2009, OnLogoutButton);
        AddButton(this, 185, 71, 2006, OnOptionsButton);
        AddButton(this, 185, 44, 2031, OnHelpButton);
        auto* minimize = new CButtonGump(223, 258, 245, 280, 0, CButtonGump::kPush, 0, [](CGump* g) { g->Minimize(); }, 0);
        minimize->AddGump(this);
        // The place the saved desktop gave the player's paperdoll, kept on the screen.
        Desktop::SavedGump saved;
        if (TakeSavedPaperdollPlace(&saved)) {
            // On a screen 800 wide, a window 262 wide is kept within 0 to 538. The inner max keeps
            // the upper bound from going negative when the window is larger than the screen, since
            // clamp needs its bounds in order.
            x = restoreX = minimizedX = std::clamp(saved.x, 0, std::max(0, CApp::screenWidth - width));
            y = restoreY = minimizedY = std::clamp(saved.y, 0, std::max(0, CApp::screenHeight - height));
            // Comes after the position is set, so the window minimizes from its restored place.
            if (saved.minimized)
                Minimize();
        }
    }
}

// Empties the slots that point here, so the mobile isn't left with a pointer to a deleted window.
CPaperdollGump::~CPaperdollGump()
{
    DeleteAttachedBubbles();
    if (CMobile* m = Mobile())
        for (CGump*& slot : m->attachedWindows)
            if (slot == this)
                slot = nullptr;
}

// Null when there is no owner or the owner isn't a mobile; callers must check before use.
CMobile* CPaperdollGump::Mobile() const
{
    return owner && owner->IsMobile() ? static_cast<CMobile*>(owner) : nullptr;
}

void CPaperdollGump::ShowWarMode(bool war)
{
    warButtonArt = war ? kWarButtonArt : kPeaceButtonArt;
    // The button is a separate gump that can go away on its own, so the stored pointer is checked
    // for life before it is written through.
    if (warButton && CGumpManager::IsLive(warButton)) {
        warButton->artId = warButtonArt;
        warButton->artDown = warButtonArt + 1;
        warButton->artHover = warButtonArt + 2;
    }
    MarkForReDraw();
}

void CPaperdollGump::ReDraw()
{
    // Cleared before the early returns, so a window without a frame or mobile doesn't retry on
    // every draw.
    rebuildPending = 0;
    if (!frames || !frames[0].pBMP)
        return;
    WindowBitmap* bmp = frames[0].pBMP;
    const Surface frame = WindowBitmapSurface(bmp);
    // The transparent copiers skip empty pixels, so old contents would show through without this.
    // HitTest also relies on zero meaning nothing was drawn.
    std::memset(frame.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
    DrawGump(SpanCopyTransparent, own ? kArt : kOtherArt, 0, 0, frame);
    const Rect textClip{0, 0, bmp->width, bmp->height - 22};
    FontManager::DrawstringBuf(39, own ? 264 : 263, 1, 902, title, 186, frame, textClip, 0, 13, false);
    CMobile* m = Mobile();
    if (!m)
        return;
    DrawGump(SpanCopyTransparent, kProfileArt, 23, 196, frame);
    if (m->serial == CApp::playerSerial)
        DrawGump(SpanCopyTransparent, kProfileArt, 37, 196, frame);
    if (own && CApp::enableMessenger)
        DrawGump(SpanCopyTransparent, mailbagArt, 80, 4, frame);

    const int figure = FigureArt(m);
    if (figure >= 0) {
        // The comma expression sets spanHue before choosing the copier; the extra picture for art
        // 987 below reuses that same hue.
        DrawGump(m->hue ? (spanHue = hues::EntryOf(m->hue), SpanHuePartialTransparent) : SpanCopyTransparent, figure,
                 kFigureX, kFigureY, frame);
        if (m->artId == 987)
            DrawGump(m->hue ? SpanHuePartialTransparent : SpanCopyTransparent, 50987, kFigureX, kFigureY, frame);
    }
    CDynamicObj* on13 = m->LayerItem(13);
    CDynamicObj* on19 = m->LayerItem(19);
    // Either of two particular items moves layer 19 forward, over layers 13 to 15.
    const bool alternate = (on13 && PaperdollNumber(on13) == 538) || (on19 && PaperdollNumber(on19) == 528);
    const int* order = alternate ? kAlternateOrder : kLayerOrder;
    CDynamicObj* on22 = m->LayerItem(22);
    const bool cloak24 = m->LayerItem(24) != nullptr;
    for (int i = 0; i < 25; ++i) {
        const int layer = order[i];
        if (figure < 0 && layer != 21)
            continue;
        // The next three tests leave out layers that another worn item hides: 24 hides 3 and 4,
        // and 22 hides 13 and 19, but 11 only when its art is 0x204E.
        if ((layer == 3 || layer == 4) && cloak24)
            continue;
        if (layer == 11 && on22 && on22->artId == 0x204E)
            continue;
        if ((layer == 13 || layer == 19) && on22)
            continue;
        CDynamicObj* item = m->LayerItem(layer);
        if (!item) {
            // The item being lifted off this layer, or a wearable carried over
            // the window, shows faintly where it would be worn.
            const bool liftedHere = layer == pressedLayer && click.dragFlag && !mailbagPressed;
            // Both cases need a drag in progress, because the picture and hue come from the
            // dragged object and not from the mobile.
            if ((liftedHere || layer == highlightedLayer) && CObjectManager::dragInProgress) {
                const int number = TileData::Item(CObjectManager::draggedArt).animation;
                spanHue = hues::EntryOf(CObjectManager::draggedHue);
                DrawGump(CObjectManager::draggedHue ? SpanHueBlend75Transparent : SpanBlend75Transparent,
                         WornArt(m, number), kFigureX, kFigureY, frame);
            }
            continue;
        }
        const int number = PaperdollNumber(item);
        DrawGump(HuedCopy(item->hue, item->GetTileFlags()), WornArt(m, number), kFigureX, kFigureY, frame);
    }
    m->MarkDirty();
}

// Walks the layers from front to back and returns the first whose picture has a pixel under the
// point, or -1. The point is relative to the window, so (108, 119) tests pixel (100, 100) of the
// item art.
int CPaperdollGump::GetLayerAt(int px, int py, bool includeLayer21)
{
    CMobile* m = Mobile();
    if (minimized || !m || px < kFigureX || py < kFigureY)
        return -1;
    for (int i = 24; i >= 0; --i) {
        const int layer = kAlternateOrder[i];
        // Layers 11 and 16 can't be picked at all. Layer 21 counts for clicks but not for presses,
        // so dragging on it moves the window.
        if (layer == 11 || layer == 16 || (layer == 21 && !includeLayer21))
            continue;
        CDynamicObj* item = m->LayerItem(layer);
        if (!item)
            continue;
        const int number = PaperdollNumber(item);
        if (number <= 0 || number >= 0xFFF6)
            continue;
        if (GetGumpPixel(50000 + number, px - kFigureX, py - kFigureY))
            return layer;
    }
    return -1;
}

void CPaperdollGump::Draw(const Rect& clip)
{
    if (rebuildPending)
        ReDraw();
    DrawMinimizable(clip);
}

bool CPaperdollGump::HitTest(int px, int py)
{
    // Brings the frame up to date so the test sees the pixels now due on screen, then treats zero
    // pixels as holes that let the pointer through.
    if (rebuildPending)
        ReDraw();
    WindowBitmap* bmp = frames ? frames[minimized && frameCount > 1 ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void CPaperdollGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    BringToFront(0);
    pressedLayer = GetLayerAt(px, py, false);
    // A worn item under the pointer wins over the mailbag.
    if (own && CApp::enableMessenger && pressedLayer < 0 && Inside(mailbagArt, 80, 4, px, py)) {
        pressedLayer = kMailbagLayer;
        mailbagPressed = 1;
    }
}

// Starts the drag for whatever was pressed. Worn items come off only the player's own living
// mobile, while other windows allow looking but not lifting.
void CPaperdollGump::Lift()
{
    if (pressedLayer == -1)
        return;
    CMobile* m = Mobile();
    if (pressedLayer == kMailbagLayer) {
        if (own && CApp::enableMessenger && mailbagPressed) {
            auto* card = new CDragGump(mailbagArt);
            card->messengerMode = 1;
            ShowSystemMessage(0, 3, "Drag the mailbag to another player to give them your greeting card.");
        }
        // Returns even when no card was made, since kMailbagLayer isn't a real layer and must not
        // reach LayerItem.
        return;
    }
    if (!m || m != CApp::pPlayer || m->IsGhost())
        return;
    CDynamicObj* item = m->LayerItem(pressedLayer);
    if (!item)
        return;
    CObjectManager::GetObject(item, 0);
    MarkForReDraw();
}

void CPaperdollGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    // Read before MovedTo, which can change the state; Lift then runs once, on the move that turns
    // a waiting press into a drag.
    const bool pending = click.clickState != 0;
    click.MovedTo(this, px, py);
    if (pressedLayer != -1) {
        if (pending && click.dragFlag)
            Lift();
        return;
    }
    // Moving by the difference keeps the grabbed point under the pointer: anchor (50, 60) and
    // pointer (53, 58) shift the window by (3, -2).
    if (px != dragAnchorX || py != dragAnchorY)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CPaperdollGump::HandleMouseTick()
{
    // Compares the state before and after Tick to catch the moment the wait runs out. A button
    // still held then means a lift, and a released one means a single click at the place of the
    // press.
    const bool pending = click.clickState == 1;
    click.Tick();
    if (!pending || click.clickState == 1)
        return;
    if (click.held)
        Lift();
    else
        SingleClick(dragAnchorX, dragAnchorY);
}

void CPaperdollGump::OnLButtonUp(int px, int py)
{
    if (click.Release())
        DoubleClick(px, py);
    // Reset after the click is handled; -1 is also what lets the next drag move the window.
    pressedLayer = -1;
    mailbagPressed = 0;
    // Released only if this window still holds it, so a capture taken by another gump is left
    // alone.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CPaperdollGump::SingleClick(int px, int py)
{
    CMobile* m = Mobile();
    if (!m)
        return;
    const int layer = GetLayerAt(px, py, true);
    CDynamicObj* item = layer >= 0 ? m->LayerItem(layer) : nullptr;
    if (!item) {
        const char* label = nullptr;
        // The two profile pictures start 14 pixels apart; where they overlap, the first test wins.
        if (Inside(kProfileArt, 23, 196, px, py))
            label = "Character Profile";
        else if (own && CApp::enableMessenger && Inside(mailbagArt, 80, 4, px, py))
            label = "Mailbag";
        else if (own && Inside(kProfileArt, 37, 196, px, py))
            label = "Party Manifest";
        if (label && CApp::pPlayer)
            CApp::pPlayer->AddOverheadText(label, 995, 3, this, 0);
        return;
    }
    // An active target cursor takes the item as its answer, and no look request is sent.
    if (CApp::targetCursorUp && CApp::targetCallback) {
        CApp::targetCallback(item);
        return;
    }
    PacketBuf<8> packet;
    BuildLookRequestPacket(packet, item->serial);
    SendToServer(packet);
}

void CPaperdollGump::DoubleClick(int px, int py)
{
    // While a target is being chosen, the clicks belong to the cursor, so nothing is opened or
    // used.
    if (CApp::targetCursorUp)
        return;
    if (minimized) {
        Restore();
        return;
    }
    CMobile* m = Mobile();
    if (!m)
        return;
    const int layer = GetLayerAt(px, py, true);
    CDynamicObj* item = layer >= 0 ? m->LayerItem(layer) : nullptr;
    if (!item) {
        if (Inside(kProfileArt, 23, 196, px, py)) {
            PacketBuf<8> packet;
            BuildProfileRequestPacket(packet, m->serial);
            SendToServer(packet);
        }
        else if (own && CApp::enableMessenger && Inside(mailbagArt, 80, 4, px, py))
            ShowMessageList();
        else if (own && Inside(kProfileArt, 37, 196, px, py))
            OpenPartyGump();
        return;
    }
    // A ghost may use only items whose quality is 51; others get the message and no request.
    if (CApp::pPlayer && CApp::pPlayer->IsGhost() && TileData::Item(item->artId).quality != 51) {
        CApp::pPlayer->AddOverheadText("I am dead and cannot do that.", 995, 3, nullptr, 0);
        return;
    }
    CObjectManager::UseObject(item);
}

void CPaperdollGump::OnRButtonUp(int, int)
{
    // Capture is dropped before the delete, so the mouse manager doesn't keep a pointer to a dead
    // window. Nothing may touch members after the delete.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    delete this;
}

// ---------------------------------------------------------------- buttons

void OnWarModeButton(CGump* doll)
{
    // The owner is tested for null first, so a window without an owner doesn't match a null
    // player.
    if (doll && doll->owner && doll->owner == CApp::pPlayer)
        CApp::RequestWarMode(-1);
}

void OnStatusButton(CGump* doll)
{
    if (!doll || !doll->owner || !doll->owner->IsMobile())
        return;
    auto* m = static_cast<CMobile*>(doll->owner);
    // Reuses a window already open for this mobile, bringing it back on screen and to the front,
    // and opens one otherwise. The query below goes out in both cases, to refresh the figures.
    if (CGump* open = CGumpManager::FindGumpForObject(m, 0, 0, CGumpManager::gumpList, 1)) {
        if (open->minimized && m == CApp::pPlayer)
            open->Restore();
        open->ClampToScreen();
        open->BringToFront(0);
    } else {
        CGumpManager::OpenGump(m, 8, nullptr, 0, 1);
    }
    PacketBuf<16> packet;
    BuildMobileQueryPacket(packet, 4, m->serial);
    SendToServer(packet);
}

void OnSkillsButton(CGump*)
{
    PacketBuf<16> packet;
    BuildMobileQueryPacket(packet, 5, CApp::playerSerial);
    SendToServer(packet);
    // Records that the player asked for the list.
    SetSkillGumpRequested(true);
}

void OnLogoutButton(CGump*)
{
    // Saved before the question is shown, so the layout is stored even if the player then decides
    // to stay.
    CGumpManager::SaveDesktop();
    auto* ask = new CYesNoGump("Quit         Kestrava?", ConfirmQuit, [](CGump* g) { delete g; }, 0);
    ask->AddGump(nullptr);
}

void OnChatButton(CGump*) { ShowChatWindow(true); }

void OnHelpButton(CGump*) { SendHelpRequest(); }

void OnOptionsButton(CGump*) { CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 0); }

void OnJournalButton(CGump*) { CGumpManager::OpenGump(nullptr, 7, nullptr, 0, 0); }
