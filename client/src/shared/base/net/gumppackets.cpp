/*
 * Opens, refreshes and closes windows at the server's request: containers, spellbooks, paperdolls,
 * the radar, course maps with their pins, and signs. Each handler reads its fields first and gives
 * up on a bad packet before it touches a window, then looks up the object and checks its kind.
 * Windows already open are usually reused or left alone. Since a window can be gone while an
 * object still points to it, stored pointers are checked with IsLive before use. Until restoreDone
 * is set, windows from the open request also pass through ApplyRestoredPosition.
 */
#include "net/gumppackets.h"

#include "session/desktop.h"
#include "core/bounds.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/serverwindows.h"
#include "gumps/sign.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "report/report.h"
#include "render/gumpart.h"
#include "windows/book.h"
#include "windows/course.h"
#include "windows/paperdoll.h"
#include "windows/radar.h"
#include "windows/spellbook.h"
#include "core/app.h"
#include "os/clock.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <cstring>

namespace {

constexpr uint32_t kNoObject = 0xFFFFFFFF;
constexpr int kSpellbook = 0xFFFF, kPaperdoll = 10, kShop = 48, kRadarLarge = 5010, kRadarSmall = 5011;
constexpr int kTitleLength = 60;

// Accepts null, so callers can pass on the result of an open that made nothing. IsLive guards
// against a window that is already gone by the time its position is applied.
void RestoreStep(uint32_t serial, CGump* window)
{
    if (window && !CGumpManager::restoreDone && CGumpManager::IsLive(window))
        ApplyRestoredPosition(serial, window, nullptr);
}

BoundTally g_courseRemadeTally("HandleCourseMapPacket", "course map made for a map item within a second",
                               "the open one stays", "course maps", "were not made again");

// Opens the window of a type for no object.
CGump* OpenUnowned(int type) { return CGumpManager::OpenGump(nullptr, type, nullptr, 0, 0); }

} // namespace

void HandleOpenGumpPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    uint16_t type = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetShort(packet, &off, &type);
    if (PacketIsBad(packet))
        return;
    // This serial stands for no object, so the window opens without an owner whatever its type,
    // and none of the special cases below apply.
    if (serial == kNoObject) {
        RestoreStep(serial, OpenUnowned(type));
        return;
    }
    // Kept as a lambda because the lookup is repeated further down. The player's own serial is
    // answered from CApp::pPlayer and not from the object table.
    auto find = [serial]() -> CObj* {
        return serial == CApp::playerSerial && CApp::pPlayer ? static_cast<CObj*>(CApp::pPlayer)
                                                             : CObjectManager::FindObject(serial);
    };
    CObj* owner = find();
    if (type == kSpellbook) {
        if (!owner || !owner->IsContainer())
            return;
        auto* book = static_cast<CContainerObj*>(owner);
        CGump* open = book->containerWindow;
        if (open && CGumpManager::IsLive(open)) {
            // The container keeps the one window it has: a second would stay
            // open, owned by the container, after the container went.
            if (!open->IsSpellbookGump() && !open->IsBookGump())
                return;
            // An open book is only redrawn, so it keeps its place on the screen.
            static_cast<CBookGump*>(open)->MarkRedraw();
        } else {
            open = new CSpellbookGump(book);
            book->containerWindow = open;
            open->AddGump(nullptr);
        }
        if (!CGumpManager::restoreDone)
            ApplyRestoredPosition(serial, nullptr, open);
        return;
    }
    // For the radar the serial is a switch and not an object: 1 opens it, 0 closes the open one,
    // and other values do nothing.
    if (type == kRadarLarge || type == kRadarSmall) {
        if (serial == 1) {
            CGumpManager::OpenGump(owner, type, nullptr, 0, 0);
        } else if (serial == 0) {
            if (CRadarGump* open = CRadarGump::FindOpen())
                delete open;
        }
        return;
    }
    CGump* window = nullptr;
    if (type == kPaperdoll || type == kShop || type == 500 || type == 501) {
        window = CGumpManager::OpenGump(owner, type, nullptr, 0, 0);
        owner = find(); // the shops it closed may have taken the owner along
    }
    // Types 500 and 501 are finished after the call above. A container owner gets its window here,
    // and an unknown serial gets an unowned window unless the type is 10 or 48. An owner that is
    // not a container opens nothing for the remaining types, and RestoreStep then receives null.
    if (type != 500 && type != 501 && owner && owner->IsContainer())
        window = CGumpManager::OpenGump(owner, type, nullptr, 1, 0);
    else if (!owner && type != kPaperdoll && type != kShop && type != 500 && type != 501)
        window = OpenUnowned(type);
    RestoreStep(serial, window);
}

void HandlePaperdollPacket(ReceivedPacket& packet)
{
    int off = 0;
    uint32_t serial = 0;
    char title[kTitleLength + 1] = {};
    uint8_t flags = 0;
    PacketGetLong(packet, &off, &serial);
    PacketGetText(packet, &off, kTitleLength, title, sizeof title);
    PacketGetByte(packet, &off, &flags);
    if (PacketIsBad(packet))
        return;
    CMobile* mobile = CObjectManager::FindMobile(serial);
    if (!mobile)
        return;
    // One paperdoll for each mobile: an open one is restored if minimized, moved back onto the
    // screen and raised. The title and flags just read are not applied to it.
    if (CGump* open = CGumpManager::FindGumpForObject(mobile, 1, 0, CGumpManager::gumpList, 0)) {
        if (open->minimized)
            open->Restore();
        open->ClampToScreen();
        open->BringToFront(0);
        return;
    }
    int w = 0, h = 0;
    // The player's own paperdoll uses gump 10 and everyone else's 11, so the width is measured on
    // the right one. The window then sits against the right edge: on a screen 800 wide, a gump of
    // 260 starts at x = 540.
    GetGumpSize(mobile == CApp::pPlayer ? 10 : 11, &w, &h);
    auto* doll = new CPaperdollGump(CApp::screenWidth - w, 0, mobile, title, flags);
    doll->AddGump(nullptr);
    // Serves one new paperdoll only; the flag is cleared once used. The branch for an open
    // paperdoll leaves it set.
    if (paperdollBesideGameWindow) {
        doll->MoveBesideGameWindow();
        paperdollBesideGameWindow = 0;
    }
}

void HandleCourseMapPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint16_t art = 0, ax = 0, ay = 0, bx = 0, by = 0, w = 0, h = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &art);
    PacketGetShort(packet, &offset, &ax);
    PacketGetShort(packet, &offset, &ay);
    PacketGetShort(packet, &offset, &bx);
    PacketGetShort(packet, &offset, &by);
    PacketGetShort(packet, &offset, &w);
    PacketGetShort(packet, &offset, &h);
    if (packet.bad)
        return;
    CObj* obj = CObjectManager::FindObject(serial);
    if (!obj || !obj->IsMapItem() || art < CCourseGump::kOverviewArt)
        return;
    // Checked before the window is made, because these two numbers come straight from the packet
    // and set the size of the picture.
    if (w > 2000 || h > 2000) {
        KSReport::error("HandleCourseMapPacket: a map picture of %u x %u; dropped.\n", w, h);
        return;
    }
    // A map costs its two bitmaps to make: past the bounds a new one is
    // refused, so that a flood of them costs nothing.
    auto* map = static_cast<CMapObj*>(obj);
    const uint32_t now = os::GetTickCount();
    if (CGump* open = map->mapWindow; open && CGumpManager::IsLive(open) && open->IsCourseGump()) {
        // Unsigned subtraction stays right when the tick counter wraps: made at 0xFFFFFFFB and
        // asked at 5 gives 10 ms. A request that comes too soon leaves the open map in place.
        if (now - static_cast<CCourseGump*>(open)->madeTick < bounds::kCourseMapRemakeMs) {
            g_courseRemadeTally.Crossed(bounds::kCourseMapRemakes);
            return;
        }
        g_courseRemadeTally.Held();
    }
    delete map->mapWindow;
    if (!ServerWindows::Admits(bounds::kCourseMaps))
        return;
    auto* window = new CCourseGump(0, 0, art, map, ax, ay, bx, by, w, h);
    // The remake test above measures from this tick, so it must be set for each new window.
    window->madeTick = now;
    window->AddGump(nullptr);
}

void HandleCoursePinPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint8_t action = 0, index = 0;
    uint16_t px = 0, py = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetByte(packet, &offset, &action);
    PacketGetByte(packet, &offset, &index);
    PacketGetShort(packet, &offset, &px);
    PacketGetShort(packet, &offset, &py);
    if (packet.bad)
        return;
    CObj* obj = CObjectManager::FindObject(serial);
    if (!obj || !obj->IsMapItem())
        return;
    CGump* window = static_cast<CMapObj*>(obj)->mapWindow;
    // Pins belong to an open course window; without one the change is dropped and not kept for
    // later.
    if (!window || !CGumpManager::IsLive(window) || !window->IsCourseGump())
        return;
    // The coordinates are signed on the wire, so 0xFFFF reaches the window as -1 and not as 65535.
    static_cast<CCourseGump*>(window)->ApplyServerPin(action, index, static_cast<int16_t>(px),
                                                      static_cast<int16_t>(py));
}

void HandleSignGumpPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint16_t art = 0, length = 0, unused = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &art);
    PacketGetShort(packet, &offset, &length);
    // The announced length is compared with what is left in the packet before any text is read.
    if (packet.bad || length > PacketRemaining(packet, offset)) {
        KSReport::error("HandleSignGumpPacket: the sign's text does not fit the packet; dropped.\n");
        return;
    }
    // The length field reaches 65535 at most, so 65536 bytes hold the longest text and its zero.
    // Static, because 128 KB is a lot for the stack.
    static char first[65536], second[65536];
    PacketGetText(packet, &offset, length, first, sizeof first);
    // Two bytes between the texts are read only to step over them; the second text runs to its
    // zero and does not use them as a length.
    PacketGetShort(packet, &offset, &unused);
    PacketGetText(packet, &offset, kTextToNul, second, sizeof second);
    if (packet.bad) {
        KSReport::error("HandleSignGumpPacket: the sign's second text is cut short; dropped.\n");
        return;
    }
    CObj* owner = serial ? CObjectManager::FindObject(serial) : nullptr;
    if (CSignGump::OpenFor(owner))
        return; // one sign an object
    auto* sign = new CSignGump(100, 100, art, first, owner, second);
    sign->AddGump(nullptr);
}

void RegisterGumpPacketHandlers()
{
    RegisterPacketHandler(0x8B, HandleSignGumpPacket);
    RegisterPacketHandler(0x90, HandleCourseMapPacket);
    RegisterPacketHandler(0x56, HandleCoursePinPacket);
    RegisterPacketHandler(0x24, HandleOpenGumpPacket);
    RegisterPacketHandler(0x88, HandlePaperdollPacket);
}
