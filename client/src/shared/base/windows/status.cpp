/*
 * Shows one mobile's status, as a full window with numbers or minimized to a small bar. Redraw
 * collects what the picture depends on and calls Paint when that differs from the last painting;
 * Draw then blits the finished bitmaps. A minimized bar dragged onto another snaps to it, and the
 * button release docks it into a linked list, starting at groupHead, that moves and closes
 * together. The destructor has to take the window out of that list, the slot table and the
 * mobile's window list, as these hold plain pointers to it.
 */
#include "windows/status.h"

#include "core/huenumber.h"
#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "os/messages.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/mobdraw.h"
#include "render/rle.h"
#include "windows/party.h"
#include "windows/servicelinks.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The first kPartySlots entries are for party members, the rest for other mobiles.
CStatusGump* CStatusGump::statusBarTable[kSlots] = {};
// Counts the windows in either view, with or without a slot.
int CStatusGump::openBarCount = 0;

namespace {

constexpr int kTextHue = 902;

void Clear(WindowBitmap* bmp)
{
    if (bmp)
        ClearWindowBitmap(bmp);
}

void Text(WindowBitmap* bmp, int x, int y, int font, int hue, const char* text, int clipWidth)
{
    if (!bmp)
        return;
    // The clip ends clipWidth after the text's x or at the bitmap's edge, whichever comes first,
    // so a long name is cut off instead of running on.
    const Rect clip{x, 0, std::min<int>(bmp->width, x + clipWidth), bmp->height};
    FontManager::DrawString(x, y, font, hue, text, WindowBitmapSurface(bmp), clip);
}

} // namespace

void SendStatusClosed(uint32_t serial)
{
    PacketBuf<9> packet;
    BuildStatusClosedPacket(packet, serial);
    CClientSock::Send(CApp::pClientSock, packet);
}

CStatusGump::CStatusGump(CMobile* mobile, int asBar)
{
    name = "status gump";
    artId = kFullArt;
    SetOwner(mobile);
    const bool party = mobile && partyList.IsMember(mobile->serial);
    const bool isPlayer = mobile && mobile == CApp::pPlayer;
    // Party is tested first, so the player's own window takes a party slot when the player is a
    // member and none otherwise. If the party slots are full, the window opens without one.
    if (party) {
        for (int i = 0; i < kPartySlots; ++i)
            if (!statusBarTable[i]) {
                slot = i;
                break;
            }
    } else if (!isPlayer) {
        for (int i = kPartySlots; i < kSlots; ++i)
            if (!statusBarTable[i]) {
                slot = i;
                break;
            }
        if (slot < 0) {
            // The last slot is the one given up. Deleting the old bar clears the entry through its
            // destructor; setting it to null as well covers a pointer that is no longer live.
            if (CStatusGump* old = statusBarTable[kSlots - 1]; old && CGumpManager::IsLive(old))
                delete old;
            statusBarTable[kSlots - 1] = nullptr;
            slot = kSlots - 1;
            ShowSystemMessage(0, 3,
                              "You have too many non-party status bars open, reusing old status bar for new one.");
        }
    }
    if (slot >= 0)
        statusBarTable[slot] = this;
    ++openBarCount;
    if (mobile) {
        // Takes the first free entry. With none free the window still opens, but the mobile then
        // has no pointer to it.
        for (CGump*& w : mobile->attachedWindows)
            if (!w) {
                w = this;
                break;
            }
    }
    const int fullW = (std::max(GumpArtWidth(kFullArt), 1) + 7) & ~7, fullH = std::max(GumpArtHeight(kFullArt), 1);
    const int barArt = isPlayer ? kOwnBarArt : kBarArt;
    const int barW = std::max(GumpArtWidth(barArt), 1), barH = std::max(GumpArtHeight(barArt), 1);
    width = fullW;
    height = fullH;
    stride = width;
    minimizedWidth = barW;
    minimizedHeight = barH;
    int cx = 0, cy = 0;
    MouseManager::GetCursorPos(&cx, &cy);
    const int w = asBar ? barW : fullW, h = asBar ? barH : fullH;
    // Centres on the cursor by the bar's size, even for the full view, then pushes the window back
    // on screen. With a screen 800 wide, a bar 150 wide and the cursor at 790, x is 715; 715 + 150
    // passes 799, so x becomes 649. The later max matters for a window wider than the screen,
    // which would otherwise start at a negative x.
    x = std::max(0, cx - barW / 2);
    y = std::max(0, cy - barH / 2);
    if (x + w >= CApp::screenWidth - 1)
        x = CApp::screenWidth - w - 1;
    if (y + h >= CApp::screenHeight - 1)
        y = CApp::screenHeight - h - 1;
    x = std::max(0, x);
    y = std::max(0, y);
    minimized = asBar ? 1 : 0;
    restoreX = minimizedX = x;
    restoreY = minimizedY = y;
    frames = static_cast<GumpFrame*>(MemoryManager::GetMem(3 * sizeof(GumpFrame), "framedata for CStatusGump"));
    if (frames) {
        // GetMem hands out raw memory, so the frames are zeroed before AllocFrame fills them.
        // Frame 0 is the full picture, 1 the bar, 2 the text laid over the full picture.
        std::memset(frames, 0, 3 * sizeof(GumpFrame));
        frameCount = 3;
        AllocFrame(0, fullW, fullH, "status frame0");
        AllocFrame(1, barW, barH, "status frame1");
        AllocFrame(2, fullW, fullH, "status frame2");
    }
    CreatePartyButtons();
    // CreatePartyButtons repaints when it makes buttons; this call covers the other cases, and
    // right after such a repaint it finds nothing changed.
    Redraw();
    auto* toBar = new CButtonGump(240, 112, 263, 136, 0, CButtonGump::kPush, 0, [](CGump* g) { g->MinimizeAndClear(); }, 0);
    toBar->AddGump(this);
    redrawCount = 0; // counts the refreshes asked for after opening
}

CStatusGump::~CStatusGump()
{
    CMobile* m = Mobile();
    if (m) {
        // While a target gump is open for the same mobile, the closing packet is not sent.
        if (!FindTargetGump(m->serial))
            SendStatusClosed(m->serial);
        for (CGump*& w : m->attachedWindows)
            if (w == this)
                w = nullptr;
    }
    // Neighbours and group members point straight at this bar, so it has to leave the group before
    // its memory goes.
    Undock();
    if (slot >= 0 && statusBarTable[slot] == this) {
        statusBarTable[slot] = nullptr;
    }
    --openBarCount;
}

CMobile* CStatusGump::Mobile() const
{
    // An owner may be missing or some other kind of object, so callers have to be ready for null.
    return owner && owner->IsMobile() ? static_cast<CMobile*>(owner) : nullptr;
}

bool CStatusGump::IsPartyMember() const
{
    CMobile* m = Mobile();
    return m && partyList.IsMember(m->serial);
}

void CStatusGump::CreatePartyButtons()
{
    // A second call finds the first button and stops, so the pair is not made twice.
    if (!IsPartyMember() || partyButtons[0])
        return;
    for (int id = 0; id < 2; ++id) {
        auto* b = new CButtonGump(16, id ? 33 : 20, 0, CButtonGump::kPush, 0, ForwardButtonPress, id ? 2361 : 2360,
                                  2362, 1);
        b->buttonId = id;
        b->passId = 1;
        // Draw compares this with minimized, so the two buttons show on the bar and not in the
        // full view.
        b->showWhenMinimized = 1;
        b->AddGump(this);
        partyButtons[id] = b;
    }
    Redraw();
}

// Sends the pressed button's command and notes in partyCastPending that a target is owed. The next
// Redraw that finds a target cursor up answers it with this mobile. If the mobile is no longer in
// the party, the note is dropped instead.
void CStatusGump::HandleButtonPress(CGump* button)
{
    if (!IsPartyMember()) {
        partyCastPending = 0;
        return;
    }
    const int id = button && button->IsButtonGump() ? static_cast<CButtonGump*>(button)->buttonId : pressedButtonId;
    if (id == 0 || id == 1) {
        CApp::SendTextCommand(86, id == 0 ? "29" : "11");
        partyCastPending = 1;
    }
}

void CStatusGump::DrawBar(WindowBitmap* bmp, int by, int current, int maximum, int fillArt, int hue, bool party)
{
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    // A maximum of 0, or one below the current value, counts as full. Otherwise 30 of 60 gives
    // 0.5, and 109 * 0.5 = 54.5 is cut to 54 pixels.
    const double fraction = maximum != 0 && maximum >= current ? static_cast<double>(current) / maximum : 1.0;
    const int fill = static_cast<int>(109 * fraction);
    DrawGump(SpanCopyTransparent, party ? 40 : 2053, 34, by, s);
    if (fill <= 0)
        return;
    // The fill picture keeps its place and size, and the clip cuts it on the right, so the bar is
    // shortened, not squeezed.
    const Rect clip{34, by, 34 + fill, bmp->height};
    if (party && hue) {
        // SpanHueTransparent takes its colours from the global spanHue, which therefore has to be
        // set before the draw.
        spanHue = hues::EntryOf(static_cast<uint32_t>(hue));
        DrawGumpClipped(SpanHueTransparent, fillArt, clip, 34, by, s);
    } else {
        DrawGumpClipped(SpanCopyTransparent, fillArt, clip, 34, by, s);
    }
}

// Two equal sets of inputs mean the bitmaps already show the right picture. Anything new that
// Paint reads has to be added here and filled in by Redraw, or a change in it alone would not be
// painted.
bool CStatusGump::PaintedFrom::operator==(const PaintedFrom& o) const
{
    return serial == o.serial && std::equal(std::begin(bitmaps), std::end(bitmaps), std::begin(o.bitmaps)) &&
           std::memcmp(sizes, o.sizes, sizeof sizes) == 0 && std::memcmp(&record, &o.record, sizeof record) == 0 &&
           flags == o.flags && hue == o.hue && notoriety == o.notoriety && baseline == o.baseline &&
           player == o.player && party == o.party && minimized == o.minimized && nameField == o.nameField;
}

bool CStatusGump::Redraw()
{
    ++redrawCount;
    CMobile* m = Mobile();
    if (!m || !frames || frameCount < 3)
        return false;
    // This comes before the comparison below because the answer is due even when the picture has
    // not changed. Clearing the flag makes one button press answer one cursor.
    if (partyCastPending && CApp::targetCursorUp) {
        PacketBuf<19> reply;
        BuildTargetReplyPacket(reply, 0, m->serial, 0, 0, 0, 0);
        CClientSock::Send(CApp::pClientSock, reply);
        CApp::ClearTargetCursor();
        CApp::targetKind = 0;
        partyCastPending = 0;
    }
    PaintedFrom from;
    from.serial = m->serial;
    for (int i = 0; i < 3; ++i) {
        const WindowBitmap* bmp = frames[i].pBMP;
        // A replaced or resized bitmap doesn't hold the last painting, so its address and size
        // count as inputs too.
        from.bitmaps[i] = bmp;
        from.sizes[i][0] = bmp ? bmp->width : 0;
        from.sizes[i][1] = bmp ? bmp->height : 0;
    }
    from.record = record;
    from.flags = m->statusFlags;
    from.notoriety = m->notoriety;
    from.player = m == CApp::pPlayer;
    from.party = IsPartyMember();
    from.minimized = minimized != 0;
    from.nameField = nameField != nullptr;
    from.hue = from.player ? 0 : GetNotorietyHue(m);
    int bw = 0, bh = 0;
    FontManager::CalcInfo(1, "Aq", &bw, &bh, &from.baseline);
    if (from == painted)
        return false;
    Paint(m, from);
    painted = from;
    return true;
}

void CStatusGump::Paint(CMobile* m, const PaintedFrom& from)
{
    WindowBitmap* full = frames[0].pBMP;
    WindowBitmap* bar = frames[1].pBMP;
    WindowBitmap* over = frames[2].pBMP;
    Clear(full);
    if (full)
        DrawGump(SpanCopyTransparent, kFullArt, 0, 0, WindowBitmapSurface(full));
    const int b = from.baseline;
    const bool party = from.party;
    const bool isPlayer = from.player;
    // A party bar gets no background picture: its pixels stay 0 apart from the text and bars,
    // which is why HitTest accepts its whole rectangle.
    Clear(bar);
    if (bar && !party) {
        const Surface s = WindowBitmapSurface(bar);
        if (isPlayer) {
            DrawGump(SpanCopyTransparent, (m->statusFlags & 0x40) ? kWarBarArt : kOwnBarArt, 0, 0, s);
        } else {
            const int hue = from.hue;
            const int notoriety = m->GetNotoriety();
            // With hue 0, or notoriety 3 or 4, the bar keeps the picture's own colours.
            if (hue && notoriety != 3 && notoriety != 4) {
                spanHue = hues::EntryOf(static_cast<uint32_t>(hue));
                DrawGump(SpanHueTransparent, kBarArt, 0, 0, s);
            } else {
                DrawGump(SpanCopyTransparent, kBarArt, 0, 0, s);
            }
        }
    }
    Clear(over);
    // Without a name or an open name field the backgrounds are left bare. The field is tested
    // because OpenNameField blanks the name, and the bars have to stay while the player types.
    if (!record.name[0] && !nameField)
        return;
    char name[31] = {};
    std::memcpy(name, record.name, sizeof record.name);
    char buf[32];
    if (!minimized) {
        Text(over, 86, b + 43, 1, kTextHue, name, 260);
        Text(over, 86, b + 98, 1, kTextHue, record.sex ? "F" : "M", 100);
        const unsigned stats[3] = {record.strength, record.dexterity, record.intelligence};
        const unsigned pairs[3][2] = {{record.bar1Current, record.bar1Maximum},
                                      {record.bar2Current, record.bar2Maximum},
                                      {record.bar3Current, record.bar3Maximum}};
        // Each attribute shares a row with its current and maximum pair, 12 pixels apart: b + 62,
        // b + 74 and b + 86.
        for (int i = 0; i < 3; ++i) {
            std::snprintf(buf, sizeof buf, "%u", stats[i]);
            Text(over, 86, b + 62 + 12 * i, 1, kTextHue, buf, 80);
            std::snprintf(buf, sizeof buf, "%u/%u", pairs[i][0], pairs[i][1]);
            Text(over, 173, b + 62 + 12 * i, 1, kTextHue, buf, 80);
        }
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(record.valueA));
        Text(over, 173, b + 98, 1, kTextHue, buf, 80);
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(record.valueB));
        Text(over, 86, b + 110, 1, kTextHue, buf, 80);
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(record.valueC));
        Text(over, 173, b + 110, 1, kTextHue, buf, 80);
        return;
    }
    // The bar view: the name and the bars go onto the bar picture itself.
    if (party) {
        const int hue = isPlayer ? 1153 : from.hue;
        Text(bar, 16, b + 4, 3, hue, isPlayer ? "[* SELF *]" : name, 138);
        // 0x04 wins when both flags are set. With neither the hue is 0, which makes DrawBar copy
        // the fill unhued.
        const int hue1 = (m->statusFlags & 0x04) ? 368 : (m->statusFlags & 0x08) ? 53 : 0;
        DrawBar(bar, 20, record.bar1Current, record.bar1Maximum, 41, hue1, true);
        DrawBar(bar, 33, record.bar2Current, record.bar2Maximum, 41, 1153, true);
        DrawBar(bar, 46, record.bar3Current, record.bar3Maximum, 41, 16, true);
    } else if (isPlayer) {
        const int fill1 = (m->statusFlags & 0x04) ? 2056 : (m->statusFlags & 0x08) ? 2057 : 2054;
        DrawBar(bar, 12, record.bar1Current, record.bar1Maximum, fill1, 0, false);
        DrawBar(bar, 25, record.bar2Current, record.bar2Maximum, 2054, 0, false);
        DrawBar(bar, 38, record.bar3Current, record.bar3Maximum, 2054, 0, false);
    } else {
        Text(bar, 16, b + 14, 1, kTextHue, name, 138);
        DrawBar(bar, 38, record.bar1Current, record.bar1Maximum, 2054, 0, false);
    }
}

void CStatusGump::Draw(const Rect& clip)
{
    if (!visible || !frames || frameCount < 3)
        return;
    Surface target = CGumpManager::BackBufferSurface();
    if (target.valid()) {
        // The order matters in the full view: frame 2 holds the text and has to go over frame 0.
        // The bar is one bitmap with its text already in it.
        for (WindowBitmap* bmp : {frames[minimized ? 1 : 0].pBMP, minimized ? nullptr : frames[2].pBMP})
            if (bmp)
                BlitBufferClipped(SpanCopyTransparent, WindowBitmapPixels(bmp), clip, bmp->width, bmp->height, x, y,
                                  target);
    }
    for (CGump* c = lastChild; c; c = c->previous) {
        if (!CGumpManager::IsLive(c))
            break;
        // Buttons show in the view that matches their flag, while other children, such as the name
        // field, show on the bar.
        const bool shown = c->IsButtonGump() ? c->showWhenMinimized == minimized : minimized != 0;
        if (shown)
            c->Draw(clip);
    }
}

bool CStatusGump::HitTest(int px, int py)
{
    WindowBitmap* bmp = frames && frameCount >= 2 ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    if (IsPartyMember())
        return true;
    // Pixels of 0 are the see-through parts of the picture, so a point on one misses the window.
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

void CStatusGump::OnLButtonDown(int px, int py)
{
    click.PressAt(this, px, py);
    CMobile* m = Mobile();
    // A press while a target cursor is up chooses this mobile as the target, as if it had been
    // clicked in the world. With notorietyQuery on, kind 1 asks for confirmation unless harming it
    // is safe, and kind 2 unless helping it is.
    if (m && CApp::targetCursorUp && CApp::targetCallback && !CApp::targetSuspended) {
        const bool doubtful = CApp::notorietyQuery && ((CApp::targetKind == 1 && !m->IsSafeToHarm()) ||
                                                       (CApp::targetKind == 2 && !m->IsSafeToHelp()));
        if (doubtful)
            ConfirmCriminalTarget(m->serial);
        else
            AnswerTargetWith(static_cast<CObj*>(m));
    }
    BringToFront(0);
}

// Starts a drag without a press on the window. The anchor is the middle of the current view, so
// the first captured move brings that point under the cursor.
void CStatusGump::Pull()
{
    click.held = 1;
    click.dragFlag = 1;
    click.clickState = 0;
    dragAnchorX = (minimized ? minimizedWidth : width) / 2;
    dragAnchorY = (minimized ? minimizedHeight : height) / 2;
}

void CStatusGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    // The point is relative to the window, so its offset from the anchor is the distance still to
    // move. After a snap the next move is again measured to the cursor, which lets the player pull
    // the bar away.
    const int dx = px - dragAnchorX, dy = py - dragAnchorY;
    if (groupHead) {
        // A docked bar takes its whole group along, by as far as the group
        // may go.
        const int oldX = x, oldY = y;
        MoveGump(dx, dy);
        for (CStatusGump* m = groupHead; m; m = m->groupNext)
            if (m != this && CGumpManager::IsLive(m))
                m->MoveGump(x - oldX, y - oldY, 1, nullptr, 0);
        return;
    }
    MoveGump(dx, dy);
    if (!minimized)
        return;
    // The snap is looked for afresh on each move, so a bar dragged out of reach leaves no old
    // target for OnLButtonUp to dock to.
    snapTarget.Reset();
    snapSide = 0;
    CStatusGump* target = nullptr;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (g == this || !g->IsStatusGump() || !g->minimized)
            continue;
        auto* other = static_cast<CStatusGump*>(g);
        if (const int side = GetDockSide(other)) {
            target = other;
            snapSide = static_cast<uint8_t>(side);
            break;
        }
    }
    if (!target)
        return;
    snapTarget = target;
    int nx = x, ny = y;
    // Side 1 is right of the target, 2 left, 4 below and 8 above. The bar is laid edge to edge
    // here, but nothing is linked until Dock runs.
    switch (snapSide) {
    case 1: nx = target->x + target->minimizedWidth; ny = target->y; break;
    case 2: nx = target->x - minimizedWidth; ny = target->y; break;
    case 4: nx = target->x; ny = target->y + target->minimizedHeight; break;
    case 8: nx = target->x; ny = target->y - minimizedHeight; break;
    }
    MoveGump(nx - x, ny - y, 1, nullptr, 0);
}

// Gives the side of the other bar that this one overlaps, or 0. The larger offset decides: for
// bars 150 by 50, dx 40 and dy -10 give 1, the right side. Equal offsets count as vertical, so a
// bar exactly on top of another gets 4. If the chosen side is taken the result is 0; no second
// side is tried.
int CStatusGump::GetDockSide(CStatusGump* other) const
{
    if (!other)
        return 0;
    const int dx = x - other->x, dy = y - other->y;
    const int W = minimizedWidth, H = minimizedHeight;
    if (!(-W < dx && dx < W && -H < dy && dy < H))
        return 0;
    if (std::abs(dx) > std::abs(dy)) {
        if (dx >= 0)
            return other->right ? 0 : 1;
        return other->left ? 0 : 2;
    }
    if (dy >= 0)
        return other->below ? 0 : 4;
    return other->above ? 0 : 8;
}

// Works on the whole group whichever member it is called on, and stores the result on the head
// alone. The comparisons are strict, so on a tie the head, or else the bar earlier in the list,
// keeps the place.
void CStatusGump::UpdateExtremes()
{
    CStatusGump* head = groupHead;
    if (!head)
        return;
    head->leftmost = head->rightmost = head->topmost = head->bottommost = head;
    for (CStatusGump* m = head; m; m = m->groupNext) {
        if (m->x < head->leftmost->x)
            head->leftmost = m;
        if (m->x > head->rightmost->x)
            head->rightmost = m;
        if (m->y < head->topmost->y)
            head->topmost = m;
        if (m->y > head->bottommost->y)
            head->bottommost = m;
    }
}

// Links this bar to the one it snapped to and adds it to that bar's group. The snap target is
// taken out first, so one snap docks once.
void CStatusGump::Dock()
{
    CStatusGump* t = snapTarget.Get();
    snapTarget.Reset();
    if (!t)
        return;
    // The neighbour links on the docking side, then the bars found one step
    // along from the target's neighbours across it.
    auto step = [](CStatusGump* from, int side) -> CStatusGump* {
        if (!from)
            return nullptr;
        switch (side) {
        case 1: return from->right;
        case 2: return from->left;
        case 4: return from->below;
        default: return from->above;
        }
    };
    switch (snapSide) {
    case 1:
        t->right = this, left = t;
        // If the target has bar A above it and A has bar B on its right, B lies directly above
        // this one, so the two are linked as well. The other sides work the same way; without this
        // GetDockSide would take B's lower side for free.
        if ((above = step(t->above, 1)))
            above->below = this;
        if ((below = step(t->below, 1)))
            below->above = this;
        break;
    case 2:
        t->left = this, right = t;
        if ((above = step(t->above, 2)))
            above->below = this;
        if ((below = step(t->below, 2)))
            below->above = this;
        break;
    case 4:
        t->below = this, above = t;
        if ((left = step(t->left, 4)))
            left->right = this;
        if ((right = step(t->right, 4)))
            right->left = this;
        break;
    case 8:
        t->above = this, below = t;
        if ((left = step(t->left, 8)))
            left->right = this;
        if ((right = step(t->right, 8)))
            right->left = this;
        break;
    default:
        return;
    }
    if (t->groupHead) {
        // Joining at the tail leaves the head alone, so the groupHead of the other members stays
        // right.
        CStatusGump* last = t->groupHead;
        while (last->groupNext)
            last = last->groupNext;
        last->groupNext = this;
        groupHead = t->groupHead;
    } else {
        t->groupHead = t;
        t->groupNext = this;
        groupHead = t;
    }
    UpdateExtremes();
}

// Collects the outermost positions of the live members, each measured in its current view. rightX
// and bottomY are the left and top of the outermost bars, not their far edges: bars 150 wide at
// 100 and 250 give leftX 100, leftWidth 150 and rightX 250. Without a group it returns false and
// leaves the result untouched.
bool CStatusGump::GetDockedGroupEdges(DockedGroupEdges* e) const
{
    if (!groupHead || !e)
        return false;
    bool any = false;
    for (const CStatusGump* m = groupHead; m; m = m->groupNext) {
        if (!CGumpManager::IsLive(m))
            continue;
        const int w = m->minimized ? m->minimizedWidth : m->width;
        const int h = m->minimized ? m->minimizedHeight : m->height;
        if (!any || m->x < e->leftX) {
            e->leftX = m->x;
            e->leftWidth = w;
        }
        if (!any || m->y < e->topY) {
            e->topY = m->y;
            e->topHeight = h;
        }
        if (!any || m->x > e->rightX)
            e->rightX = m->x;
        if (!any || m->y > e->bottomY)
            e->bottomY = m->y;
        any = true;
    }
    return any;
}

void CStatusGump::Undock()
{
    CStatusGump* head = groupHead;
    if (head) {
        if (head == this) {
            // When the head leaves, the next bar takes over, and the remaining members have to be
            // pointed at it.
            CStatusGump* newHead = groupNext;
            for (CStatusGump* m = newHead; m; m = m->groupNext)
                m->groupHead = newHead;
        } else {
            for (CStatusGump* m = head; m; m = m->groupNext)
                if (m->groupNext == this) {
                    m->groupNext = groupNext;
                    break;
                }
        }
        // Has to be read before groupNext is cleared, as it may be the way to the remaining bars.
        CStatusGump* rest = head == this ? groupNext : head;
        groupHead = nullptr;
        groupNext = nullptr;
        leftmost = rightmost = topmost = bottommost = nullptr;
        if (rest) {
            if (!rest->groupNext) {
                // A group of one is no group.
                rest->groupHead = nullptr;
                rest->leftmost = rest->rightmost = rest->topmost = rest->bottommost = nullptr;
            } else {
                rest->UpdateExtremes();
            }
        }
    }
    // Done even without a group. A neighbour's link is cleared just when it points back here, so a
    // link to another bar survives.
    if (left && left->right == this)
        left->right = nullptr;
    if (right && right->left == this)
        right->left = nullptr;
    if (above && above->below == this)
        above->below = nullptr;
    if (below && below->above == this)
        below->above = nullptr;
    left = right = above = below = nullptr;
}

void CStatusGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // With Alt held the bar leaves its group first. Docking follows, so a snap found during the
    // drag still takes effect.
    if (os::CurrentKeyMods() & os::kModAlt)
        Undock();
    if (snapTarget.IsSet())
        Dock();
    if (click.Release())
        DoubleClickAction();
}

void CStatusGump::DoubleClickAction()
{
    CMobile* m = Mobile();
    if (!minimized) {
        Undock();
        return;
    }
    if (!m)
        return;
    if (m == CApp::pPlayer) {
        // Docking works with the minimized size, so the bar leaves its group before it grows to
        // the full window.
        Undock();
        Restore();
        Clear(frames[2].pBMP);
        Redraw();
    } else if (GraphicManager::pMapGump) {
        static_cast<CMapGump*>(GraphicManager::pMapGump)->DoubleClick(m);
    }
}

void CStatusGump::HandleMouseTick()
{
    click.Tick();
}

void CStatusGump::HandleMouseMove(int, int)
{
    MouseManager::SetCursorKind(CApp::targetCursorUp ? 19 : 0);
}

void CStatusGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // A docked bar closes its whole group.
    while (groupHead && groupHead != this) {
        // Each delete runs Undock, which moves groupHead on, so the loop ends when this bar is the
        // head or alone. In a group A, B, C with the click on B, A goes here, C in the loop below,
        // and B last.
        CStatusGump* other = groupHead;
        while (other == this)
            other = other->groupNext;
        delete other;
    }
    // Undock in the deleted bar's destructor puts the next member into groupNext, which moves this
    // loop forward.
    while (groupNext)
        delete groupNext;
    delete this;
}

void CStatusGump::OpenNameField()
{
    // The bar's name becomes an edit field holding the same text. A call with the field already
    // there leaves what was typed alone.
    nameFieldOpen = 1;
    if (nameField)
        return;
    char name[31] = {};
    std::memcpy(name, record.name, sizeof record.name);
    nameField = new CInputControlGump(13, 12, this, InputControlSize{minimizedWidth - 32, 16},
                                      CInputControlGump::kText, 29, 1, 14, 1, 0, 0);
    nameField->SetText(name);
    nameField->AddGump(this);
    // Blanked after the copy above was taken, so that Paint doesn't draw the old name underneath
    // the field.
    std::memset(record.name, 0, sizeof record.name);
}

void CStatusGump::OnEnter()
{
    CMobile* m = Mobile();
    if (!nameField || !m)
        return;
    const std::string text(nameField->Text());
    // A nonzero result means the name is refused. The method then returns before sending, and the
    // field keeps its text for another try.
    if (CApp::ValidateName(text.c_str())) {
        CGumpManager::ShowMessageGump("Unacceptable name.", nullptr, 0, 0, 0);
        return;
    }
    PacketBuf<35> packet;
    BuildRenamePacket(packet, m->serial, text.c_str());
    CClientSock::Send(CApp::pClientSock, packet);
    CGumpManager::KillFocusGump();
}
