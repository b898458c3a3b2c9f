/*
 * Applies packets about items, mobiles, the player's position and the season to the object tables
 * and the view. Fields are read in full and checked with PacketIsBad before an object changes.
 * Most item and mobile changes end in CObjectManager, while the player's own serial takes separate
 * paths because only 0x20 places the player. Objects leave the draw list before a change that
 * affects their place in it and return afterwards. A season change only sets a flag, and
 * ReloadViewIfDue does the heavy rebuild at the frame.
 */
#include "net/objpackets.h"
#include "net/charlist.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "core/config.h"
#include "core/framedemand.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/lights.h"
#include "world/season.h"
#include "windows/book.h"
#include "windows/container.h"
#include "windows/party.h"
#include "windows/status.h"
#include "windows/targetbar.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/walk.h"
#include "gumps/weather.h"

#include <algorithm>
#include <set>
#include <iterator>
#include <vector>

namespace {

// The sum of the fields that ReadContainerRecord takes: 4 + 2 + 1 + 2 + 2 + 2 + 4 + 2 = 19. Both
// must change together, as the size check of 0x3C rests on this number.
constexpr int kContainerRecordBytes = 19;
constexpr int kMaxCorpseRecords = 40;
constexpr int kPickUpRejectHue = 0;
constexpr int kPickUpRejectFont = 3;
constexpr int kDesolationSound = 581;

// False while there is no player, so code behind a true result may use CApp::pPlayer without a
// test.
bool IsPlayerSerial(uint32_t serial) { return CApp::pPlayer && serial == CApp::playerSerial; }

// Expects a player; its callers have made sure of one.
void RedrawPlayerStatusGumps()
{
    for (CGump* g : GumpsOwnedBy(CApp::pPlayer))
        if (CGumpManager::IsLive(g) && g->IsStatusGump())
            static_cast<CStatusGump*>(g)->Redraw();
}

// The only change 0x77 and 0x78 make to the player: its status flags.
void StorePlayerStatusFlags(uint8_t flags)
{
    CPlayerMobile* player = CApp::pPlayer;
    // Read before the change, because the status windows are redrawn only when the flags really
    // differ.
    const uint8_t old = player->statusFlags;
    // A listed player is taken out and filed again around the change; one that is not listed must
    // stay so, hence the second branch.
    if (player->inList) {
        player->RemoveFromDrawList();
        player->SetStatusFlags(flags);
        player->AddToDrawList();
    } else {
        player->SetStatusFlags(flags);
    }
    if (old != flags)
        RedrawPlayerStatusGumps();
}

// A mobile shown again (a hidden party member comes back).
void ShowMobileAgain(CMobile* m)
{
    m->active = true;
    m->rangeTracked = true; // hidden by the range, it is tracked again
    // Three cases: a mobile outside the world and without an owner returns at its stored position,
    // one in the world but unlisted is only listed, and one that has an owner and is not in the
    // world stays with that owner.
    if (!m->inWorld && !m->owner)
        m->AddToWorld(m->locX, m->locY, m->z);
    else if (m->inWorld && !m->inList)
        m->AddToDrawList();
}

// A worn item named by a packet for the mobile: the existing one out of the
// world, or a new one (none past the bound on objects). An item serial that
// names a mobile, and an item that holds the mobile at any depth, are refused
// and left where they are.
CDynamicObj* TakeWornItem(uint32_t serial, int art, int artOffset, const CMobile* wearer, const char* who)
{
    if (CObj* found = CObjectManager::FindObject(serial)) {
        if (!found->IsDynamic() || found->IsMobile()) {
            KSReport::error("%s: 0x%08x is not an item; not worn.\n", who, serial);
            return nullptr;
        }
        auto* item = static_cast<CDynamicObj*>(found);
        // Wearing an item that contains the wearer would make the ownership run in a circle, and a
        // walk up the owners would not end.
        if (IsInside(wearer, item)) {
            KSReport::error("%s: 0x%08x holds 0x%08x; not worn.\n", who, serial, wearer->serial);
            return nullptr;
        }
        // From here the item is in no world list, so the caller must either put it on a layer or
        // release it.
        item->RemoveFromWorld();
        return item;
    }
    return CObjectManager::MakeWornItem(serial, art, artOffset, wearer);
}

// Puts the item on the mobile's layer, re-filing the mobile; an item the
// layer refuses is released rather than left out of every list.
void WearItem(CDynamicObj* item, CMobile* mobile, int layer, const char* who)
{
    // Remembered because the removal clears it; the mobile must go back into the list even if the
    // layer refuses the item.
    const bool listed = mobile->inList != 0;
    if (listed)
        mobile->RemoveFromDrawList();
    if (!item->EquipOnLayer(mobile, layer)) {
        KSReport::error("%s: item 0x%08x cannot go on layer %d of 0x%08x; dropped.\n", who, item->serial, layer,
                        mobile->serial);
        // The item must not be used by the caller after WearItem, as it may have been released
        // here.
        item->Release();
    }
    if (listed || mobile->inWorld)
        mobile->AddToDrawList();
}

// The picked-up item made again from the dragged-item record and put back on
// the wearer, into the container or on the ground where it was; nothing past
// the bound on objects.
void RestoreDraggedItem(CMobile* wearer, CContainerObj* container)
{
    // The wearer goes before the container, and with neither the item returns to the ground. The
    // holder is given to MakeItem, but the item is only placed further down.
    CContainerObj* holder = wearer ? wearer : container;
    CDynamicObj* item = CObjectManager::MakeItem(CObjectManager::draggedSerial, CObjectManager::draggedArt,
                                                 CObjectManager::draggedArtOffset, holder);
    if (!item)
        return;
    // Hue, amount and flags are set before the item is placed, so it never appears with default
    // values.
    item->hue = CObjectManager::NormalizeHue(CObjectManager::draggedHue);
    item->amount = static_cast<uint16_t>(CObjectManager::draggedAmount);
    item->SetStatusFlags(CObjectManager::draggedStatusFlags);
    if (wearer) {
        WearItem(item, wearer, CObjectManager::draggedLayer, "HandlePickUpRejectPacket");
    } else if (container) {
        // A container may refuse the item. It is then released, since nothing else would hold it.
        if (!item->InsertIntoContainer(container, CObjectManager::draggedX, CObjectManager::draggedY,
                                       CObjectManager::draggedZ))
            item->Release();
    } else {
        item->AddToWorld(CObjectManager::draggedX, CObjectManager::draggedY, CObjectManager::draggedZ);
    }
}

// One item of 0x25 or 0x3C. Each record names its own container, so a list does not have to be
// about a single one.
struct ContainerRecord {
    uint32_t serial;
    uint16_t art;
    uint8_t artOffset;
    uint16_t amount, x, y;
    uint32_t container;
    uint16_t hue;
};

// The order of the calls is the order on the wire, and the offset moves from record to record.
void ReadContainerRecord(ReceivedPacket& packet, int* offset, ContainerRecord* r)
{
    PacketGetLong(packet, offset, &r->serial);
    PacketGetShort(packet, offset, &r->art);
    PacketGetByte(packet, offset, &r->artOffset);
    PacketGetShort(packet, offset, &r->amount);
    PacketGetShort(packet, offset, &r->x);
    PacketGetShort(packet, offset, &r->y);
    PacketGetLong(packet, offset, &r->container);
    PacketGetShort(packet, offset, &r->hue);
}

void AddRecordToContainer(const ContainerRecord& r)
{
    CObjectManager::AddToContainer(r.serial, r.art, r.artOffset, r.amount, r.x, r.y, r.container, r.hue);
}

// Season 4 needs the desolation setting, otherwise the old season stays; values from 5 up become
// 0. With the setting off and an old season of 2, a value of 4 gives 2, 7 gives 0 and 3 gives 3.
int NewSeason(int value, int old)
{
    if (value == 4)
        return configSettings().desolation ? 4 : old;
    return value >= 5 ? 0 : value;
}

// The part of a season change that stands at once: the light and the walk
// start again from nothing. The view waits for the frame (ReloadViewIfDue).
void StartSeason()
{
    lightLevelGlobal = 0;
    lightLevelPersonal = 0;
    if (CPlayerMobile* player = CApp::pPlayer)
        player->personalLight = 0;
    Walker::ClearState();
    // Only a flag, so several season changes before the next frame cost one reload.
    Season::reloadDue = true;
    FrameDemand::AskFrame();
}

} // namespace

ObjectPacketHooks& objectPacketHooks()
{
    // Made at the first call, so it is ready whatever the order in which other static objects are
    // built. A hook may be unset, and callers test each one before the call.
    static ObjectPacketHooks hooks;
    return hooks;
}

// Removes the land tiles from one cell and leaves its other items linked. The table is indexed by
// row first, as table[y][x].
void PurgeDrawCell(int x, int y)
{
    if (x < 0 || x >= DrawMapThingie::kSize || y < 0 || y >= DrawMapThingie::kSize) {
        KSReport::error("PurgeDrawCell: cell (%d, %d) outside the table.\n", x, y);
        return;
    }
    for (CDrawItem* item = DrawMapThingie::table[y][x]; item;) {
        // Read before the release, after which the item's own link can no longer be used.
        CDrawItem* following = item->next;
        if (item->IsLandTile()) {
            DrawMapThingie::UnlinkQuietly(item, x, y);
            item->Release();
        }
        item = following;
    }
}

namespace {

// Empties the view and builds it again around the player: the player leaves the world, statics and
// land are dropped, the map forgets what it has loaded, and SetCenter then brings the area back.
// The player object itself is kept throughout.
void ReloadSeason()
{
    Season::reloadDue = false;
    CPlayerMobile* player = CApp::pPlayer;
    DrawManager::scrollX = 0;
    DrawManager::scrollY = 0;
    DrawManager::ringStart = 0;
    if (player && player->inWorld)
        player->RemoveFromWorld();

    // Statics come back from the map with the new season's art.
    for (CObj* o = StaticListHead(); o;) {
        // The link is saved first, because Release may destroy the object that holds it.
        CObj* following = o->staticNext;
        if (o != player)
            o->Release();
        o = following;
    }

    // Positions that no map has and block numbers of -1 make the loaded window match nothing, so
    // that the blocks are read anew and not taken as present.
    MapManager::windowBlockX = MapManager::windowBlockY = -9999;
    std::fill(std::begin(MapManager::loadedBlocks), std::end(MapManager::loadedBlocks), -1);
    // Saved before it is overwritten with -1, because SetCenter below needs the real area.
    const int savedArea = MapManager::mapArea;
    MapManager::mapArea = -1;
    for (int y = 0; y < DrawMapThingie::kSize; ++y)
        for (int x = 0; x < DrawMapThingie::kSize; ++x)
            PurgeDrawCell(x, y);

    if (player) {
        // Copied before the player is moved between lists, so that the same position serves both
        // AddToWorld and SetCenter.
        const int x = player->locX, y = player->locY, z = player->z;
        MapManager::mapArea = -1;
        player->RemoveFromDrawList();
        player->AddToWorld(x, y, z);
        MapManager::SetCenter(x, y, z, savedArea);
    }
    CApp::ClearBackBuffer();
    // Comes after SetCenter, since the roof cut depends on the land around the player.
    if (objectPacketHooks().updateRoofCut)
        objectPacketHooks().updateRoofCut();
    DrawManager::InvalidateScreen();
}

} // namespace

// The once-a-frame point where delayed view work is done. The order matters: entering the world
// may size the view, a season reload rebuilds it, and land still owed is loaded last.
void ReloadViewIfDue()
{
    EnterWorldIfDue(); // the character's settings may size the view
    // Kept in a local because ReloadSeason clears the flag, and the test at the end still needs to
    // know.
    const bool season = Season::reloadDue;
    if (season)
        ReloadSeason(); // the whole view, its roof cut included
    // The square of the last jump; the roof cut follows the land it brings.
    MapManager::CatchUpLandTiles();
    // TakeSquareLoaded stands first so that it is called after a season reload as well; the roof
    // cut is then skipped, having been done already.
    if (MapManager::TakeSquareLoaded() && !season && objectPacketHooks().updateRoofCut)
        objectPacketHooks().updateRoofCut();
}

// 0x1A: serial (bit 31: amount follows), art (bit 15: art offset follows),
// [art offset], [amount], x (bit 15: direction follows), y (bit 15: hue,
// bit 14: status flags follow), [direction], z, [hue], [status flags].
void HandleWorldItemPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    // An amount of 1 holds for items whose serial lacks bit 31.
    uint16_t art = 0, amount = 1, x = 0, y = 0, hue = 0;
    uint8_t artOffset = 0, direction = 0, z = 0, flags = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &art);
    if (art & 0x8000)
        PacketGetByte(packet, &offset, &artOffset);
    if (serial & 0x80000000u)
        PacketGetShort(packet, &offset, &amount);
    PacketGetShort(packet, &offset, &x);
    PacketGetShort(packet, &offset, &y);
    if (x & 0x8000)
        PacketGetByte(packet, &offset, &direction);
    PacketGetByte(packet, &offset, &z);
    if (y & 0x8000)
        PacketGetShort(packet, &offset, &hue);
    if (y & 0x4000)
        PacketGetByte(packet, &offset, &flags);
    if (PacketIsBad(packet))
        return;
    // The top bits only announce optional fields and are stripped before use. A serial of
    // 0xC0001234 means that an amount follows and names object 0x40001234; a y of 0xC064 announces
    // hue and flags and stands for 100.
    serial &= 0x7FFFFFFFu;
    if (IsPlayerSerial(serial))
        return;
    // The height is a signed byte on the wire, so 0xFB is -5; without the cast it would be 251.
    CObjectManager::HandleMove(serial, art & 0x7FFF, artOffset, amount, x & 0x7FFF, y & 0x3FFF, static_cast<int8_t>(z),
                               direction, hue, flags);
}

// 0x1D: serial.
void HandleDeleteObjectPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    PacketGetLong(packet, &offset, &serial);
    if (PacketIsBad(packet))
        return;
    CObj* obj = CObjectManager::FindObject(serial);
    // The player and objects that are not dynamic are never deleted by this packet.
    if (!obj || obj == CApp::pPlayer || !obj->IsDynamic())
        return;
    // A mobile listed in the death table is left in place, and its removal is not done here.
    if (obj->IsMobile() && CObjectManager::IsInDeathTable(0, serial))
        return;
    // When the item on the player's layer 0 goes, the drag ends with it, otherwise the flag would
    // stay set for an item that no longer exists.
    if (CApp::pPlayer && CApp::pPlayer->LayerItem(0) == obj)
        CObjectManager::dragInProgress = 0;
    if (objectPacketHooks().lastTargetSerial && serial == objectPacketHooks().lastTargetSerial())
        for (int kind = 1; kind <= 3; ++kind)
            CloseTargetGump(kind);
    auto* d = static_cast<CDynamicObj*>(obj);
    // A party member is hidden and not released, so its object and data stay; ShowMobileAgain
    // brings it back with the next 0x77 or 0x78.
    if (partyList.IsMember(serial)) {
        d->RemoveFromWorld();
        d->active = false;
        return;
    }
    // Must come before Release, as the texts hang on the object.
    CObjectManager::SaveOverheadTexts(obj);
    obj->Release();
}

// 0x20: serial, body, unused byte, hue, status flags, x, y, map area,
// direction, z.
void HandlePlayerUpdatePacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint16_t body = 0, hue = 0, x = 0, y = 0, area = 0;
    uint8_t unused = 0, flags = 0, direction = 0, z = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &body);
    PacketGetByte(packet, &offset, &unused);
    PacketGetShort(packet, &offset, &hue);
    PacketGetByte(packet, &offset, &flags);
    PacketGetShort(packet, &offset, &x);
    PacketGetShort(packet, &offset, &y);
    PacketGetShort(packet, &offset, &area);
    PacketGetByte(packet, &offset, &direction);
    PacketGetByte(packet, &offset, &z);
    if (PacketIsBad(packet) || !IsPlayerSerial(serial))
        return;
    // Tested before anything changes, so a refused position leaves the bank box, the walk and the
    // player alone.
    if (!MapManager::IsOnMap(x, y)) {
        KSReport::error("HandlePlayerUpdatePacket: position (%u, %u) outside the map; dropped.\n", x, y);
        return;
    }
    CPlayerMobile* player = CApp::pPlayer;
    ObjectPacketHooks& hooks = objectPacketHooks();
    if (CGumpManager::bankBoxGump) {
        if (CGumpManager::IsLive(CGumpManager::bankBoxGump))
            delete CGumpManager::bankBoxGump;
        CGumpManager::bankBoxGump = nullptr;
    }
    if (hooks.clearWalkerBlocked)
        hooks.clearWalkerBlocked();
    const int8_t height = static_cast<int8_t>(z);
    MapManager::SetCenterAtFrame(x, y, height, area);
    // Taken out of the draw list before the position changes and filed again after it, so that the
    // player is listed by the new place and not left under the old one.
    player->RemoveFromDrawList();
    player->SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), height);
    // The low 14 bits are the body. In the direction byte the top bit means running: 0x83 gives
    // direction 3 and running 1.
    player->artId = body & 0x3FFF;
    player->direction = direction & 0x7F;
    player->running = direction >> 7;
    UpdateStepPosition(player);
    player->AddToDrawList();
    player->hue = CObjectManager::NormalizeHue(hue);
    const uint8_t oldFlags = player->statusFlags;
    player->SetStatusFlags(flags);
    // The walk is reset after the new position stands, so that steps start from there.
    if (hooks.resetWalker)
        hooks.resetWalker();
    WeatherManager::Clear();
    if (oldFlags != flags)
        RedrawPlayerStatusGumps();
    if (hooks.clearWalkerResyncSent)
        hooks.clearWalkerResyncSent();
}

// 0x25: the fields of one container record.
void HandleContainerItemPacket(ReceivedPacket& packet)
{
    int offset = 0;
    ContainerRecord r{};
    ReadContainerRecord(packet, &offset, &r);
    if (PacketIsBad(packet))
        return;
    // A single item is not part of a list, so a fill mark that is still set is taken back first.
    CContainerGump::containerFillInProgress = 0;
    AddRecordToContainer(r);
}

// 0x27: reason. The saved pick-up record is put back where it came from.
void HandlePickUpRejectPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t reason = 0;
    PacketGetByte(packet, &offset, &reason);
    if (PacketIsBad(packet))
        return;
    const uint32_t serial = CObjectManager::draggedSerial;
    // With no pick-up pending, or the item already back, nothing is made.
    if (serial != 0 && !CObjectManager::FindObject(serial)) {
        // The record tells where the item came from: a wearer's serial first, then a container's,
        // and the ground when both are 0.
        const uint32_t wearerSerial = CObjectManager::draggedWearerSerial;
        CMobile* wearer = wearerSerial ? CObjectManager::FindMobile(wearerSerial) : nullptr;
        CObj* holder = CObjectManager::draggedContainerSerial
                           ? CObjectManager::FindObject(CObjectManager::draggedContainerSerial)
                           : nullptr;
        const bool lostWearer = CObjectManager::draggedWearerSerial && !wearer;
        // The container counts only when there is no wearer. A holder that was named but cannot be
        // found stops the restore, as the item would otherwise land on the ground at coordinates
        // meant for a container.
        const bool lostHolder = !wearer && CObjectManager::draggedContainerSerial && (!holder || !holder->IsContainer());
        if (lostWearer || lostHolder) {
            KSReport::warning("HandlePickUpRejectPacket: the holder of 0x%08x is gone; the item is not restored.\n",
                              serial);
        } else {
            RestoreDraggedItem(wearer, holder ? static_cast<CContainerObj*>(holder) : nullptr);
        }
    }
    if (CObjectManager::pDragGump) {
        if (CGumpManager::IsLive(CObjectManager::pDragGump))
            delete CObjectManager::pDragGump;
        CObjectManager::pDragGump = nullptr;
    }
    // The drag ends whether or not the item could be put back.
    CObjectManager::dragInProgress = 0;
    // Indexed by the reason byte, so the order is part of the protocol. Reason 1 gives "That is
    // too far away."; reasons from 5 up show no text.
    static const char* const kReasons[] = {
        "You can not pick that up.",
        "That is too far away.",
        "That is out of sight.",
        "That item does not belong to you.  You'll have to steal it.",
        "You are already holding an item.",
    };
    if (reason < std::size(kReasons))
        ShowSystemMessage(kPickUpRejectHue, kPickUpRejectFont, kReasons[reason]);
}

// 0x28: two 16-bit values, not used.
void HandlePickUpDoneXYPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint16_t a = 0, b = 0;
    PacketGetShort(packet, &offset, &a);
    PacketGetShort(packet, &offset, &b);
    // The values are read only to check the length; a packet cut short does not end the drag.
    if (PacketIsBad(packet))
        return;
    CObjectManager::dragInProgress = 0;
}

// 0x29: no fields.
void HandlePickUpDonePacket(ReceivedPacket& /*packet*/) { CObjectManager::dragInProgress = 0; }

// 0x2E: item serial, art, art offset, layer, mobile serial, hue.
void HandleEquipItemPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t itemSerial = 0, mobileSerial = 0;
    uint16_t art = 0, hue = 0;
    uint8_t artOffset = 0, layer = 0;
    PacketGetLong(packet, &offset, &itemSerial);
    PacketGetShort(packet, &offset, &art);
    PacketGetByte(packet, &offset, &artOffset);
    PacketGetByte(packet, &offset, &layer);
    PacketGetLong(packet, &offset, &mobileSerial);
    PacketGetShort(packet, &offset, &hue);
    if (PacketIsBad(packet))
        return;
    const bool forPlayer = IsPlayerSerial(mobileSerial);
    CMobile* mobile = forPlayer ? CApp::pPlayer : CObjectManager::FindMobile(mobileSerial);
    if (!mobile)
        return;
    // Asked before TakeWornItem, which makes the item when it is missing and would turn the answer
    // into yes each time.
    const bool existed = CObjectManager::FindObject(itemSerial) != nullptr;
    CDynamicObj* item = TakeWornItem(itemSerial, art & 0x3FFF, artOffset, mobile, "HandleEquipItemPacket");
    if (!item)
        return;
    // A new item got its art when it was made. An existing one that goes on the player takes the
    // packet's art here, while on other mobiles it keeps what it had.
    if (existed && forPlayer) {
        item->artId = art & 0x3FFF;
        item->artOffset = artOffset;
    }
    item->hue = CObjectManager::NormalizeHue(hue);
    WearItem(item, mobile, layer, "HandleEquipItemPacket");
}

// 0x2F: unused byte, unused 32-bit value, serial.
void HandleFaceTargetPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t unusedByte = 0;
    uint32_t unused = 0, serial = 0;
    PacketGetByte(packet, &offset, &unusedByte);
    PacketGetLong(packet, &offset, &unused);
    PacketGetLong(packet, &offset, &serial);
    if (PacketIsBad(packet))
        return;
    // Stored without a lookup, so the serial may name nothing that the client knows.
    CObjectManager::faceTargetSerial = serial;
}

// 0x30: serial; 0x31: nothing. Accepted without effect.
void HandlePlayerRefSetPacket(ReceivedPacket& /*packet*/) {}
void HandlePlayerRefClearPacket(ReceivedPacket& /*packet*/) {}

// 0x3C: count, then count container records.
void HandleContainerContentsPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint16_t count = 0;
    PacketGetShort(packet, &offset, &count);
    if (PacketIsBad(packet))
        return;
    // Checked before the vector is made, so the count cannot ask for more memory than the packet
    // justifies: 3 records need 57 bytes, and 65535 would need 1245165.
    if (static_cast<long>(count) * kContainerRecordBytes > PacketRemaining(packet, offset)) {
        KSReport::error("HandleContainerContentsPacket: %u records do not fit in %d bytes; dropped.\n", count,
                        PacketRemaining(packet, offset));
        return;
    }
    // The first and the last record are used below, so at least one is needed.
    if (count == 0)
        return;
    std::vector<ContainerRecord> records(count);
    for (ContainerRecord& r : records)
        ReadContainerRecord(packet, &offset, &r);
    if (PacketIsBad(packet))
        return;

    // Tells the code that adds items that a whole list is being filled; it must be cleared again
    // after the last record.
    CContainerGump::containerFillInProgress = 1;
    CObj* first = CObjectManager::FindObject(records.front().container);
    // The old contents go first, because the list is complete and an item that it does not name is
    // no longer there. Only the container of the first record is emptied.
    if (first && first->IsContainer()) {
        auto* container = static_cast<CContainerObj*>(first);
        if (container->owner && container->owner->IsMobile())
            for (CGump*& attached : container->owner->attachedWindows)
                if (attached && CGumpManager::IsLive(attached) && attached->IsShopGump()) {
                    CGump* shop = attached;
                    // The slot is cleared before the delete, so the owner never holds a pointer to
                    // a destroyed window. Slots are set to null and not erased, which keeps this
                    // loop valid.
                    attached = nullptr;
                    delete shop;
                }
        container->ReleaseContents();
    }
    for (const ContainerRecord& r : records)
        AddRecordToContainer(r);
    CContainerGump::containerFillInProgress = 0;

    // Looked up anew after the fill, since objects may have been released or made meanwhile.
    CObj* last = CObjectManager::FindObject(records.back().container);
    if (!last || !last->IsContainer())
        return;
    CGump* window = static_cast<CContainerObj*>(last)->containerWindow;
    if (!window || !CGumpManager::IsLive(window))
        return;
    if (window->IsSpellbookGump())
        static_cast<CBookGump*>(window)->MarkRedraw();
    else if (window->IsContainerGump())
        static_cast<CContainerGump*>(window)->Redraw(Rect{0, 0, window->width - 1, window->height - 1});
}

namespace {
// The fields 0x77 and 0x78 share: serial, body, x, y, z, direction, hue,
// status flags, notoriety.
struct MobileHeader {
    uint32_t serial = 0;
    uint16_t body = 0, x = 0, y = 0, hue = 0;
    uint8_t z = 0, direction = 0, flags = 0, notoriety = 0;
};

// The height comes back unsigned; both callers cast it to a signed byte. A short packet is not
// reported here, so callers must test PacketIsBad.
MobileHeader ReadMobileHeader(ReceivedPacket& packet, int* offset)
{
    MobileHeader m;
    PacketGetLong(packet, offset, &m.serial);
    PacketGetShort(packet, offset, &m.body);
    PacketGetShort(packet, offset, &m.x);
    PacketGetShort(packet, offset, &m.y);
    PacketGetByte(packet, offset, &m.z);
    PacketGetByte(packet, offset, &m.direction);
    PacketGetShort(packet, offset, &m.hue);
    PacketGetByte(packet, offset, &m.flags);
    PacketGetByte(packet, offset, &m.notoriety);
    return m;
}
} // namespace

// 0x77: serial, body, x, y, z, direction, hue, status flags, notoriety.
void HandleMobileMovePacket(ReceivedPacket& packet)
{
    int offset = 0;
    const MobileHeader m = ReadMobileHeader(packet, &offset);
    const uint32_t serial = m.serial;
    const uint16_t body = m.body, x = m.x, y = m.y, hue = m.hue;
    const uint8_t z = m.z, direction = m.direction, flags = m.flags, notoriety = m.notoriety;
    if (PacketIsBad(packet))
        return;
    CObj* obj = CObjectManager::FindObject(serial);
    // This packet only moves what is already known; a mobile seen for the first time comes with
    // 0x78.
    if (!obj)
        return;
    if (obj->IsMobile())
        static_cast<CMobile*>(obj)->SetNotoriety(static_cast<int8_t>(notoriety));
    // The position in the packet is ignored for the player, whose place is set by 0x20 and the
    // walk.
    if (IsPlayerSerial(serial)) {
        StorePlayerStatusFlags(flags);
        return;
    }
    // A hidden mobile is made active and put back at its old place first, so that the move below
    // works on one that is in the world.
    if (obj->IsMobile())
        ShowMobileAgain(static_cast<CMobile*>(obj));
    CObjectManager::HandleMove(serial, body, 0, 0, x, y, static_cast<int8_t>(z), direction, hue, flags);
}

// 0x78: serial, body, x, y, z, direction, hue, status flags, notoriety, then
// worn-item records {serial (0 ends), art (bit 15: hue follows), layer,
// [hue]}.
void HandleMobileAppearPacket(ReceivedPacket& packet)
{
    int offset = 0;
    const MobileHeader m = ReadMobileHeader(packet, &offset);
    const uint32_t serial = m.serial;
    const uint16_t body = m.body, x = m.x, y = m.y, hue = m.hue;
    const uint8_t z = m.z, direction = m.direction, flags = m.flags, notoriety = m.notoriety;
    // A worn item takes 7 bytes, or 9 with its hue. Without the hue bit the hue stays 0, as each
    // record starts zeroed.
    struct Worn {
        uint32_t serial;
        uint16_t art;
        uint8_t layer;
        uint16_t hue;
    };
    std::vector<Worn> worn;
    // The list ends at a 0 serial (or, leniently, at the packet's end).
    while (!PacketIsBad(packet) && PacketRemaining(packet, offset) > 0) {
        Worn w{};
        PacketGetLong(packet, &offset, &w.serial);
        if (w.serial == 0)
            break;
        PacketGetShort(packet, &offset, &w.art);
        PacketGetByte(packet, &offset, &w.layer);
        if (w.art & 0x8000)
            PacketGetShort(packet, &offset, &w.hue);
        // Bit 15 has done its work and is removed: 0x9F01 announces a hue and stands for art
        // 0x1F01.
        w.art &= 0x7FFF;
        worn.push_back(w);
    }
    if (PacketIsBad(packet))
        return;

    // Must be asked before HandleMove, which may create the mobile; the name request at the end is
    // for newcomers only.
    const bool existed = CObjectManager::FindObject(serial) != nullptr;
    const bool isPlayer = IsPlayerSerial(serial);
    if (isPlayer)
        StorePlayerStatusFlags(flags);
    else
        CObjectManager::HandleMove(serial, body, 0, 0, x, y, static_cast<int8_t>(z), direction, hue, flags);

    // Looked up again, because the object may not have existed before the move.
    CObj* obj = CObjectManager::FindObject(serial);
    CMobile* mobile = obj && obj->IsMobile() ? static_cast<CMobile*>(obj) : nullptr;
    if (!mobile)
        return; // worn items of something that is not a mobile are ignored
    // Out of the draw list while its items change; ShowMobileAgain files it once at the end. That
    // is why the loop calls EquipOnLayer itself and not WearItem, which would refile the mobile
    // for each item.
    if (mobile->inList)
        mobile->RemoveFromDrawList();
    mobile->SetNotoriety(static_cast<int8_t>(notoriety));
    for (const Worn& w : worn) {
        CDynamicObj* item = TakeWornItem(w.serial, w.art, 0, mobile, "HandleMobileAppearPacket");
        if (!item)
            continue;
        item->hue = CObjectManager::NormalizeHue(w.hue);
        if (!item->EquipOnLayer(mobile, w.layer)) {
            KSReport::error("HandleMobileAppearPacket: item 0x%08x cannot go on layer %d of 0x%08x; dropped.\n",
                            w.serial, w.layer, serial);
            item->Release();
        }
    }
    ShowMobileAgain(mobile);
    for (CGump* g : GumpsOwnedBy(mobile)) {
        if (CGumpManager::IsLive(g) && (g->IsStatusGump() || g->IsStackGump())) {
            PacketBuf<10> query;
            BuildMobileQueryPacket(query, 4, serial);
            CClientSock::Send(CApp::pClientSock, query);
            // One query serves all the windows of the mobile, so the first match ends the search.
            break;
        }
    }
    if (configSettings().showIncomingNames && !existed && !(flags & 0x80) && body != 0 && !isPlayer) {
        PacketBuf<5> look;
        BuildLookRequestPacket(look, serial);
        CClientSock::Send(CApp::pClientSock, look);
    }
}

// 0x89: corpse serial, then up to 40 records {layer (0 ends), item serial}.
void HandleCorpseEquipmentPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    PacketGetLong(packet, &offset, &serial);
    struct Entry {
        uint8_t layer;
        uint32_t item;
    };
    // Collected first and applied after the length check. A record has 5 bytes, but the closing
    // one is a single 0 byte without a serial.
    std::vector<Entry> entries;
    for (int i = 0; i < kMaxCorpseRecords && !PacketIsBad(packet) && PacketRemaining(packet, offset) > 0; ++i) {
        Entry e{};
        PacketGetByte(packet, &offset, &e.layer);
        if (e.layer == 0)
            break;
        PacketGetLong(packet, &offset, &e.item);
        entries.push_back(e);
    }
    if (PacketIsBad(packet))
        return;
    CObj* obj = CObjectManager::FindObject(serial);
    if (!obj || !obj->IsCorpse())
        return;
    auto* corpse = static_cast<CCorpse*>(obj);
    for (const Entry& e : entries)
        if (!corpse->SetLayerSerial(e.layer, e.item))
            KSReport::warning("HandleCorpseEquipmentPacket: layer %d of corpse 0x%08x has no slot.\n", e.layer,
                              serial);
}

// 0xBC: season, release flag.
void HandleSeasonPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t value = 0, release = 0;
    PacketGetByte(packet, &offset, &value);
    PacketGetByte(packet, &offset, &release);
    if (PacketIsBad(packet))
        return;
    ConnectionRecord* record = CApp::currentConnection;
    // The packet belongs to a connection other than the active one. Its season is only noted in
    // that connection's record, and the view on screen is not changed.
    if (record && record->connection != CApp::pClientSock) {
        if (Season::current == 4 && !(record->season == 4 && release))
            return;
        record->season = NewSeason(value, record->season);
        return;
    }
    // Season 4 holds until a packet with the release flag arrives.
    if (Season::current == 4 && release == 0)
        return;
    // The same season again would only cost a full reload of the view.
    if (value == Season::current)
        return;
    Season::current = NewSeason(value, Season::current);
    StartSeason();
    // Tested on the season that resulted, not on the value received, so the sound stays away when
    // the setting refused season 4 and another one stands.
    if (Season::current == 4 && CApp::inGame && CApp::pPlayer)
        SoundManager::PlaySoundAt(kDesolationSound,
                                  SoundManager::Position{CApp::pPlayer->locX, CApp::pPlayer->locY, CApp::pPlayer->z},
                                  1.0f, false, 0, false);
}

// 0xC4: serial (0xFFFFFFFF: clear the set), flag.
void HandleMobileHighlightPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint8_t flag = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetByte(packet, &offset, &flag);
    if (PacketIsBad(packet))
        return;
    ConnectionRecord* record = CApp::currentConnection;
    if (!record)
        return;
    // The set belongs to the connection that the packet came on, so each server's highlights stay
    // apart.
    std::set<uint32_t>& set = record->highlightSet;
    if (serial == 0xFFFFFFFFu) {
        // The objects are marked before the set is emptied, because afterwards nothing tells which
        // of them need drawing without the highlight.
        for (uint32_t s : set)
            if (CObj* o = CObjectManager::FindObject(s))
                o->MarkDirty();
        set.clear();
        return;
    }
    CObj* obj = CObjectManager::FindObject(serial);
    if (!obj)
        return;
    if (flag)
        set.insert(serial);
    else
        set.erase(serial);
    // Marked after the set has changed, for adding and removing alike, so that the next drawing
    // shows the new state.
    obj->MarkDirty();
}

// Puts the handlers of this group into the dispatch table. 0x30 and 0x31 are registered although
// their handlers are empty, so that these packets have an entry there.
void RegisterObjectPacketHandlers()
{
    RegisterPacketHandler(0x1A, HandleWorldItemPacket);
    RegisterPacketHandler(0x1D, HandleDeleteObjectPacket);
    RegisterPacketHandler(0x20, HandlePlayerUpdatePacket);
    RegisterPacketHandler(0x25, HandleContainerItemPacket);
    RegisterPacketHandler(0x27, HandlePickUpRejectPacket);
    RegisterPacketHandler(0x28, HandlePickUpDoneXYPacket);
    RegisterPacketHandler(0x29, HandlePickUpDonePacket);
    RegisterPacketHandler(0x2E, HandleEquipItemPacket);
    RegisterPacketHandler(0x2F, HandleFaceTargetPacket);
    RegisterPacketHandler(0x30, HandlePlayerRefSetPacket);
    RegisterPacketHandler(0x31, HandlePlayerRefClearPacket);
    RegisterPacketHandler(0x3C, HandleContainerContentsPacket);
    RegisterPacketHandler(0x77, HandleMobileMovePacket);
    RegisterPacketHandler(0x78, HandleMobileAppearPacket);
    RegisterPacketHandler(0x89, HandleCorpseEquipmentPacket);
    RegisterPacketHandler(0xBC, HandleSeasonPacket);
    RegisterPacketHandler(0xC4, HandleMobileHighlightPacket);
}
