/*
 * Turns server updates, keyed by serial, into objects in the world and moves the mobiles on by one
 * tick at a time. HandleMove and AddToContainer find or make the object; a known mobile's new
 * position joins its queue of pending moves, and UpdateMovement later takes moves from that queue
 * and turns them into step offsets for drawing. Objects out of range are released, so code that
 * may trigger a release holds an ObjRef and looks the object up again. Overhead texts can be saved
 * by serial and given back when the object is made anew. Picking an item up releases it, and the
 * dragged statics then hold what is known of it. Windows, party and drawing state are reached
 * through the callbacks set by SetObjectManagerLinks.
 */
#include "world/objmgr.h"

#include "os/message_box.h"

#include "core/bounds.h"
#include "core/framedemand.h"
#include "core/huenumber.h"
#include "core/memory.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "world/animdata.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/objects.h"
#include "world/pathfind.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"
#include "world/terrain.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The wrappers below look their callback up here at each call and fall back to a neutral answer
// when it is not set, so the world code runs without windows, party or drawing.
ObjectManagerLinks g_links;
UnavailableFeature g_noDrawing("the object manager's drawing state");
UnavailableFeature g_noWindows("the object manager's windows");
UnavailableFeature g_noParty("the object manager's party");
UnavailableFeature g_noTargetedCommand("the object manager's targeted commands");
// The room of UpdateMovement's list of the tick's objects, kept between ticks.
std::vector<ObjRef<CDynamicObj>> g_tickObjects;
// The range's centre when the tick last held the objects on the ground to
// it. They move only through HandleMove, which holds each to the range at
// once, so a tick looks at them again only once the centre has moved; the
// mobiles it looks at every time.
int g_heldCenterX = INT_MIN, g_heldCenterY = INT_MIN;

bool UnderTerrain()
{
    auto link = LinkOrReport(g_links, &ObjectManagerLinks::underTerrain, g_noDrawing);
    return link ? link() : false;
}

// Gives a writable pair for the body: entry 0 is the walking count, entry 1 the running count.
// Null means there is no pair, and the callers must test for it.
int8_t* FramesPerCell(int body)
{
    auto link = LinkOrReport(g_links, &ObjectManagerLinks::framesPerCell, g_noDrawing);
    return link ? link(body) : nullptr;
}

bool InParty(uint32_t serial)
{
    auto link = LinkOrReport(g_links, &ObjectManagerLinks::inParty, g_noParty);
    return link ? link(serial) : false;
}

void FollowBubbles(CObj* speaker)
{
    if (auto link = LinkOrReport(g_links, &ObjectManagerLinks::followBubbles, g_noWindows))
        link(speaker);
}

bool RaiseWindowOf(CDynamicObj* obj)
{
    auto link = LinkOrReport(g_links, &ObjectManagerLinks::raiseWindowOf, g_noWindows);
    return link ? link(obj) : false;
}

CGump* OpenAmountWindow(CDynamicObj* obj)
{
    auto link = LinkOrReport(g_links, &ObjectManagerLinks::openAmountWindow, g_noWindows);
    return link ? link(obj) : nullptr;
}

// Without a callback the old window comes back unchanged, so the caller can store the result over
// its own pointer in either case.
CGump* ReplaceDragWindow(CGump* old)
{
    auto link = LinkOrReport(g_links, &ObjectManagerLinks::replaceDragWindow, g_noWindows);
    return link ? link(old) : old;
}

void StartTargetedCommand(const char* name, int kind, int number)
{
    if (auto link = LinkOrReport(g_links, &ObjectManagerLinks::startTargetedCommand, g_noTargetedCommand))
        link(name, kind, number);
}
CObj* AnimFirst() { return AnimatedListHead(); }
CObj* AnimNext(CObj* o) { return o->animNext; }
bool AnimValid(CObj* o) { return KS_VALID_POINTER(o); }
bool AnimHidden(CObj* o) { return o->IsHidden(); }
int AnimArt(CObj* o) { return o->artId; }
// The objects of the dynamic-object list that have no owner, and the
// mobiles, as handles, for a walk whose step may release objects (see
// world/objects.h). The items held by others are left out: the walks have
// nothing to do with them, and they are most of the list, so the walk goes
// over the loose list, which holds none of them.
void TakeDynamicObjects(std::vector<ObjRef<CDynamicObj>>& out, const char* who, bool mobilesOnly = false)
{
    out.clear();
    if (mobilesOnly) {
        for (CMobile* m = MobileListHead(); m; m = m->mobNext) {
            if (!KS_VALID_POINTER(m)) {
                KSReport::error("%s: a mobile of the list is not valid; the rest are left for the next tick.\n", who);
                break;
            }
            // This walk starts from the mobile list, so membership of the dynamic-object list has
            // to be tested for each one.
            if (m->inDynamicList)
                out.emplace_back(m);
        }
        return;
    }
    for (CDynamicObj* d = LooseListHead(); d; d = d->looseNext) {
        if (!KS_VALID_POINTER(d)) {
            // A stale pointer is never released: that would free it twice.
            KSReport::error("%s: either pointer 'pObj' is not valid, or the data it points to is not valid. breaking "
                            "out of loop.\n",
                            who);
            break;
        }
        // An owner rules out items only: a mobile held by something still needs its tick.
        if (!d->owner || d->IsMobile())
            out.emplace_back(d);
    }
}

BoundTally g_objectTally("CObjectManager", "server objects", BoundTally::Past::Refused);
BoundTally g_playersTally("CObjectManager", "server objects with the player's own", BoundTally::Past::Refused);
BoundTally g_mobileTally("CObjectManager", "mobiles", BoundTally::Past::Refused);

// Whether one more object may be made to go into or onto the holder (null:
// the ground). The player's own things may use the reserve: made there, they
// neither end a run of others refused nor count in it.
bool Admit(bool mobile, const CContainerObj* holder)
{
    // A null holder means the ground, which does not count as the player's own, so an object
    // dropped at his feet is held to the ordinary limit.
    const CPlayerMobile* player = CApp::pPlayer;
    const bool players = player && holder && (holder == player || IsInside(holder, player));
    const int count = DynamicObjectCount();
    // With a world limit of N and a reserve of R, anything is admitted below N objects, only the
    // player's own things from N to N + R - 1, and nothing from N + R on.
    if (count >= bounds::kWorldObjects + bounds::kPlayerObjectReserve && players) {
        g_playersTally.Crossed(bounds::kWorldObjects + bounds::kPlayerObjectReserve);
        return false;
    }
    if (count >= bounds::kWorldObjects && !players) {
        g_objectTally.Crossed(bounds::kWorldObjects);
        return false;
    }
    // Tested on the count and not on having passed the checks above: a player's item admitted out
    // of the reserve says nothing about room for others.
    if (count < bounds::kWorldObjects)
        g_objectTally.Held();
    if (players)
        g_playersTally.Held();
    if (mobile) {
        // Mobiles count against their own limit as well as the one for objects, so a mobile can be
        // refused while items are still admitted.
        if (MobileCount() >= bounds::kMobiles) {
            g_mobileTally.Crossed(bounds::kMobiles);
            return false;
        }
        g_mobileTally.Held();
    }
    return true;
}

void AnimSetOffset(CObj* o, int offset)
{
    // The object is out of the draw list while its offset changes and is entered again with the
    // new one.
    if (o->inList)
        o->RemoveFromDrawList();
    o->artOffset = offset;
    o->AddToDrawList();
}
} // namespace

void CObjectManager::startup()
{
    KSReport::message("CObjectManager::startup: begin.\n");
    // Arms the one-time message of MovesPerTile again for this run.
    ResetZeroMovesReport();
    TileData::startup();
    LoadTileData();
    DeathTable::Clear();
    // The animation code walks the objects and changes their art through these callbacks alone, so
    // the hooks are filled completely before they are handed over.
    animCrap::WorldHooks hooks;
    hooks.first = AnimFirst;
    hooks.next = AnimNext;
    hooks.isValid = AnimValid;
    hooks.isHidden = AnimHidden;
    hooks.artId = AnimArt;
    hooks.setArtOffset = AnimSetOffset;
    animCrap::SetWorldHooks(hooks);
}

void CObjectManager::shutdown()
{
    // Empty hooks go in first, so the animation code has no way into the object lists while the
    // tables are taken down.
    animCrap::SetWorldHooks(animCrap::WorldHooks{});
    DeathTable::Clear();
    TileData::shutdown();
}

bool CObjectManager::LoadTileData()
{
    return TileData::LoadTileData();
}


// The player object itself survives: it is taken out of the world and stripped of its layers, and
// the last walk steps over it.
void CObjectManager::ReleaseAllObjects()
{
    KSReport::trace("CObjectManager::ReleaseAllObjects: begin.\n");
    // Every layer goes, the bank box and the other layers above the mount
    // too: none of them belongs to the next shard.
    if (CPlayerMobile* p = CApp::pPlayer; p && p->inWorld)
        p->RemoveFromWorld();
    // The layer is read afresh at each turn, because releasing one item may change what the others
    // hold.
    for (int layer = 0; layer < CMobile::kLayers; ++layer)
        if (CDynamicObj* item = CApp::pPlayer ? CApp::pPlayer->LayerItem(layer) : nullptr)
            item->Release();
    ReleaseWorldList();
    // Objects in no world list (party members hidden out of range, items
    // taken off a layer or out of a released container) must not outlive
    // the world either. A release may take others along (a mobile its trade
    // window and with it the trade containers), so the walk takes its
    // handles first and skips what went; a released container lets a mobile
    // inside go free, perhaps behind the walk: the walk is repeated then.
    std::vector<ObjRef<CDynamicObj>> loose;
    for (bool again = true; again;) {
        again = false;
        TakeDynamicObjects(loose, "CObjectManager::ReleaseAllObjects");
        for (const ObjRef<CDynamicObj>& ref : loose) {
            CDynamicObj* d = ref.Get();
            if (!d || d->owner || d == CApp::pPlayer)
                continue;
            // Asked before Release, since d may not be touched afterwards. The outer loop ends
            // with the first pass that releases no container, as only those can set a mobile free
            // behind the walk.
            again = again || d->IsContainer();
            d->Release();
        }
    }
}

CObj* CObjectManager::FindObject(uint32_t serial)
{
    // The player is compared first, so his serial is answered without a search of the dynamic
    // objects.
    if (CApp::pPlayer && CApp::pPlayer->serial == serial)
        return CApp::pPlayer;
    return FindDynamicObject(serial);
}

CMobile* CObjectManager::FindMobile(uint32_t serial)
{
    CObj* o = FindObject(serial);
    // A serial that belongs to an item gives null, so a caller can use the result as a mobile
    // without a further test.
    return o && o->IsMobile() ? static_cast<CMobile*>(o) : nullptr;
}

int CObjectManager::GetTopZAt(int x, int y)
{
    // Under the terrain the land above the player does not count.
    int top = 0;
    if (!UnderTerrain()) {
        const int8_t* corners = MapManager::GetCornerZ(x, y);
        // The land height is the mean of two corners, rounded toward zero: 10 and 15 give 12. The
        // sum is an int, so two int8_t heights cannot overflow it.
        top = (corners[1] + corners[3]) / 2;
    }
    // Objects can only raise the result. With land at 12, an item at z 5 with height 20 gives 25,
    // while one at z 0 with height 3 leaves 12. Hidden objects are passed over.
    ForEachWorldObjectAt(x, y, [&top](CObj* o) {
        if (!o->IsHidden())
            top = std::max(top, o->z + static_cast<int>(TileData::Item(o->artId + o->artOffset).height));
    });
    // A top of exactly -127 is answered as 0; it comes out when both corners are -127 and no
    // object stands higher.
    return top == -127 ? 0 : top;
}

int CObjectManager::AddDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag)
{
    return DeathTable::Add(corpseSerial, mobileSerial, direction, fallFlag);
}

void CObjectManager::RemoveDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, bool keep)
{
    // The rows leave the table before any object is touched, so whatever the release below sets
    // off no longer finds them.
    std::vector<DeathRow> removed = DeathTable::Take(corpseSerial, mobileSerial);
    for (const DeathRow& r : removed) {
        CObj* corpse = FindObject(r.corpseSerial);
        if (!corpse)
            continue;
        // The low three bits carry the direction and 0x80 is set when the row's fallFlag is 0:
        // direction 3 becomes 0x83 with flag 0 and stays 3 with any other flag.
        corpse->direction = static_cast<uint8_t>((r.fallFlag == 0 ? 0x80 : 0) | (r.direction & 7));
        // A corpse already listed is entered again so that the draw list takes up its new
        // direction; one that is not listed stays out.
        if (corpse->inList) {
            corpse->RemoveFromDrawList();
            corpse->AddToDrawList();
        }
    }
    // The dying mobile goes only when the caller does not keep it and a row was really taken. The
    // player is exempt, since his object must outlive his death.
    if (!keep && !removed.empty()) {
        CObj* dying = FindObject(removed.back().mobileSerial);
        if (dying && dying != CApp::pPlayer)
            dying->Release();
    }
}

CObj* CObjectManager::FindDeathCorpse(uint32_t mobileSerial)
{
    // Null can mean either that the mobile has no row or that its row names a corpse that is not
    // there.
    const DeathRow* r = DeathTable::FindMobile(mobileSerial);
    return r ? FindObject(r->corpseSerial) : nullptr;
}

bool CObjectManager::IsInDeathTable(uint32_t corpseSerial, uint32_t mobileSerial)
{
    return DeathTable::Names(corpseSerial, mobileSerial);
}

// The leading :: picks the free function; without it the method would call itself.
bool CObjectManager::IsFleshArt(int art) { return ::IsFleshArt(art); }
bool CObjectManager::IsBloodArt(int art) { return ::IsBloodArt(art); }

bool CObjectManager::IsContainerArt(int art) { return (TileData::Item(art).flags & TileFlag::Container) != 0; }
bool CObjectManager::IsMapArt(int art) { return (TileData::Item(art).flags & TileFlag::MapItem) != 0; }

CDynamicObj* CObjectManager::MakeItem(uint32_t serial, int art, int artOffset, const CContainerObj* holder)
{
    // Other arts are passed on before Admit is asked, because MakeWornItem asks it itself and one
    // object must not be tallied twice.
    if (art != 0x2006 && !IsMapArt(art))
        return MakeWornItem(serial, art, artOffset, holder);
    // Null means the limits refused the object. Otherwise the new object is in no container and no
    // place yet, and the caller has to put it somewhere or release it.
    if (!Admit(false, holder))
        return nullptr;
    if (art == 0x2006)
        return new CCorpse(serial, art);
    return new CMapObj(serial, art, artOffset, true);
}

// Called directly, this makes no corpse or map object: such arts become a container or a plain
// item like any other, by their container flag.
CDynamicObj* CObjectManager::MakeWornItem(uint32_t serial, int art, int artOffset, const CContainerObj* holder)
{
    if (!Admit(false, holder))
        return nullptr;
    if (IsContainerArt(art))
        return new CContainerObj(serial, art, artOffset, true);
    return NewDynamicObj(serial, art, artOffset);
}

CMobile* CObjectManager::MakeMobile(uint32_t serial, int body, int artOffset, const CContainerObj* holder)
{
    return Admit(true, holder) ? new CMobile(serial, body, artOffset) : nullptr;
}
bool CObjectManager::ArtVariesWithAmount(int art) { return CObj::ArtIsAmountDependent(art); }
// Both ranges include their ends: 3827 to 3833 and 7981 to 8044.
bool CObjectManager::IsScrollArt(int art) { return (art >= 3827 && art <= 3833) || (art >= 7981 && art <= 8044); }

uint16_t CObjectManager::NormalizeHue(uint16_t hue)
{
    // The low 14 bits are the hue number and the top two are flags kept apart from it.
    const int n = hue & 0x3FFF;
    if (n == 0)
        return static_cast<uint16_t>(hue & 0x8000);
    // A number past the table would index beyond it, so it becomes hue 1 with both flags kept:
    // flags 0xC000 give 0xC001. For number 0 only 0x8000 survives, so 0x4000 becomes 0.
    if (n >= hues::kTableEntries)
        return static_cast<uint16_t>((hue & 0xC000) | 1);
    return hue;
}

void CObjectManager::AdjustForSeam(int* x, int* y)
{
    // The main map wraps at 5120 by 4096 cells, and a position across the edge is rewritten to lie
    // next to the centre. With the centre at x 5, 5110 becomes -10, 15 cells away instead of 5105;
    // with the centre at 5110, 4 becomes 5124. A centre at x 5120 or beyond is off the wrapping
    // part, so nothing changes there.
    const int cx = MapManager::centerX, cy = MapManager::centerY;
    if (cx >= 5120)
        return;
    if (*x > 5102 && cx < 18)
        *x -= 5120;
    else if (*x <= 18 && cx >= 5102)
        *x += 5120;
    if (*y > 4078 && cy < 18)
        *y -= 4096;
    else if (*y <= 18 && cy >= 4078)
        *y += 4096;
}

namespace {
// Keeps the message box of MovesPerTile to one showing; without it, the box would come up at every
// tick of a body that has no frames.
bool g_reportedZeroMoves = false;

// A bubble's text outlives its object here; age counts the calls of ExpireOverheadTexts since it
// was saved.
struct SavedText {
    uint32_t serial;
    std::string text;
    uint16_t hue;
    uint16_t font;
    uint8_t age;
};
// The saved bubbles, oldest first, and each serial's, oldest first.
using SavedList = std::list<SavedText>;
// A list, because its iterators stay valid when other entries go: the deques below hold such
// iterators. The two must change together, or a deque would point at an erased entry.
SavedList g_saved;
std::unordered_map<uint32_t, std::deque<SavedList::iterator>> g_savedBySerial;
BoundTally g_savedTally("CObjectManager::SaveOverheadTexts", "saved bubbles", BoundTally::Past::OldestGone);

// Removes the oldest saved bubble, which is also the oldest of its serial.
void DropOldestSaved()
{
    // The serial is read from the front entry, so the index has to be mended before that entry is
    // popped.
    const auto at = g_savedBySerial.find(g_saved.front().serial);
    if (at != g_savedBySerial.end()) {
        at->second.pop_front();
        // An empty deque is not left behind, so a serial found in the index has at least one saved
        // text.
        if (at->second.empty())
            g_savedBySerial.erase(at);
    }
    g_saved.pop_front();
}
} // namespace

void CObjectManager::SetMovesPerTile(int body, int walk, int run)
{
    // A body without a pair is passed over in silence.
    int8_t* frames = FramesPerCell(body);
    if (!frames)
        return;
    // The table holds signed bytes, so larger values are clamped instead of wrapping: 200 is
    // stored as 127, not as -56.
    frames[0] = static_cast<int8_t>(std::clamp(walk, -128, 127));
    frames[1] = static_cast<int8_t>(std::clamp(run, -128, 127));
}

void CObjectManager::ResetZeroMovesReport() { g_reportedZeroMoves = false; }

int CObjectManager::MovesPerTile(int body, bool running, int fallDistance)
{
    // The frames per cell are the graphic manager's table, read from the install.
    const int8_t* frames = FramesPerCell(body);
    // A body without its own frames borrows those of body 50; if that has none either, two zeros
    // lead to the minimum of 1 below.
    if (!frames)
        frames = FramesPerCell(50);
    static const int8_t kNoFrames[2] = {0, 0};
    if (!frames)
        frames = kNoFrames;
    int m = running ? frames[1] : frames[0];
    // A fall at walking pace takes two more frames for each full 11 units of height: a drop of 22
    // adds 4 and a drop of 40 adds 6. A running mobile keeps its running count.
    if (fallDistance > 0 && !running)
        m = frames[0] + 2 * (fallDistance / 11);
    // The result is at least 1: StepOffsets divides by it, and TakePendingMove subtracts 1 from it
    // to get the frames left.
    if (m <= 0) {
        if (!g_reportedZeroMoves) {
            g_reportedZeroMoves = true;
            os::ShowMessageBox("MovesPerTile()==0", "UpdateMovement:");
        }
        m = 1;
    }
    return m;
}

void CObjectManager::StepOffsets(int direction, int framesLeft, int moves, int32_t* dx, int32_t* dy)
{
    // The offset shrinks with the frames left and is zero once the step is done. For a step of one
    // cell in x and none in y, 3 frames left of 4 give 22 * 3 / 4 = 16 both ways, then 11, then 5,
    // then 0.
    if (framesLeft <= 0) {
        *dx = *dy = 0;
        return;
    }
    if (moves <= 0)
        moves = 1;
    // A cell step is half a 44-pixel diamond across and down per axis.
    const int d = direction & 7;
    *dx = 22 * (kStepDx[d] - kStepDy[d]) * framesLeft / moves;
    *dy = 22 * (kStepDx[d] + kStepDy[d]) * framesLeft / moves;
}

namespace {
// Re-plans the player's path to the mobile it follows once that is more than
// 3 cells away; false when there is no way there.
bool FollowMobile(CMobile* m)
{
    CPlayerMobile* p = CApp::pPlayer;
    // True also means that there was nothing to plan: no player, another mobile, or one still near
    // enough. Only a failed search gives false.
    if (!p || m == p || !p->following || p->followSerial != m->serial || m->IsWithinRange(3))
        return true;
    PathManager::FreeLists();
    int gx = m->locX, gy = m->locY, gz = m->z;
    // The goal is where the mobile will stand once its queue is worked off, not the cell it is
    // shown in now, so the path does not lag behind it.
    if (m->pendingCount > 0) {
        const PendingMove& last = m->pending[m->pendingCount - 1];
        gx = last.x;
        gy = last.y;
        gz = last.z;
    }
    PathNode* path = PathManager::FindPath(p->locX, p->locY, p->z, gx, gy, gz, 100, 1);
    if (!path) {
        ShowSystemMessage(0, 3, "Can't get there (follow)");
        Walker::StopPathWalk();
        return false;
    }
    Walker::StartPathWalk(path);
    return true;
}
} // namespace

void CObjectManager::HandleMove(uint32_t serial, int art, int artOffset, int amount, int x, int y, int z,
                                uint8_t direction, uint16_t hue, uint8_t statusFlags)
{
    // Has to come before anything that measures distance, or an object just across the map's edge
    // would be out of range and released at the end.
    AdjustForSeam(&x, &y);
    // Brings z into the range of a signed byte: a value of 250 becomes -6.
    z = static_cast<int8_t>(z);
    int multiId = -1;
    if (art >= 0x4000) {
        multiId = art - 0x4000;
        art = 1;
    }
    CObj* found = FindObject(serial);
    if (found && !KS_VALID_POINTER(found)) {
        KSReport::error("%s", "CObjectManager::HandleMove: either pointer 'pObj' is not valid, or the data it points "
                              "to is not valid. the program may crash!\n");
        return;
    }
    auto* obj = static_cast<CDynamicObj*>(found);
    const bool isNew = obj == nullptr;
    // An item leaves the world here and is added again at its new place below. A mobile stays,
    // since its move is queued, and so does a multi that is updated as a multi, which PlaceMulti
    // deals with.
    if (obj && !obj->IsMobile() && !(multiId >= 0 && obj->MultiList()))
        obj->RemoveFromWorld();
    // Bit 0x40000000 of the serial tells an item from a mobile; an unknown serial without it makes
    // a mobile whatever the art says.
    if (!obj && (serial & 0x40000000)) {
        obj = CObjectManager::MakeItem(serial, art & 0x3FFF, artOffset, nullptr);
        if (!obj)
            return;
        obj->direction = direction;
        obj->hue = NormalizeHue(hue);
        obj->amount = static_cast<uint16_t>(amount);
        obj->SetStatusFlags(statusFlags);
    } else if (!obj) {
        CMobile* m = MakeMobile(serial, art & 0x3FFF, artOffset, nullptr);
        if (!m)
            return;
        // The top bit of the direction byte means running and the rest is the direction: 0x83 is
        // running in direction 3.
        m->running = direction >> 7;
        m->direction = direction & 0x7F;
        m->hue = NormalizeHue(hue);
        m->drawZ = z;
        // A new mobile stands at its place at once. The shared mobile code below then compares the
        // update with that very place, so an equal state queues no step.
        m->AddToWorld(x, y, z);
        m->SetStatusFlags(statusFlags);
        m->idle = 0;
        obj = m;
    }
    if (obj->IsMobile()) {
        auto* m = static_cast<CMobile*>(obj);
        // Even an update that changes nothing puts off standing idle and the idle animations.
        m->lastChange = os::GetTickCount();
        // A full queue means that the mobile is far behind. It jumps to the newest position and
        // the queue is dropped, which also keeps the array from being written past its end.
        if (m->pendingCount >= CMobile::kMaxPendingMoves) {
            if (m->inList)
                m->RemoveFromDrawList();
            m->SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z));
            m->artId = art & 0x3FFF;
            m->framesLeft = 1;
            m->direction = direction & 0x7F;
            m->running = direction >> 7;
            m->hue = NormalizeHue(hue);
            m->pendingCount = 0;
            m->SetStatusFlags(statusFlags);
            m->idle = 0;
            if (m->inWorld)
                m->AddToDrawList();
        } else {
            // An idle mobile wakes when an update comes, and is entered in the draw list again
            // because its idle state changed.
            if (m->idle) {
                m->idle = 0;
                if (m->inList) {
                    m->RemoveFromDrawList();
                    m->AddToDrawList();
                }
            }
            const PendingMove next{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                                   static_cast<uint16_t>(art), direction, statusFlags};
            // The update is compared with the state the mobile will have after its last queued
            // move, or with its present state when the queue is empty. For that, direction and
            // running are packed back into one byte.
            PendingMove last{};
            if (m->pendingCount > 0)
                last = m->pending[m->pendingCount - 1];
            else
                last = {m->locX, m->locY, m->z, static_cast<uint16_t>(m->artId),
                        static_cast<uint8_t>((m->direction & 0x7F) | (m->running ? 0x80 : 0)), m->statusFlags};
            // An exact repeat is dropped, so repeated updates do not fill the queue. A change of
            // facing, body or flags alone still takes an entry.
            if (last.x != next.x || last.y != next.y || last.z != next.z || last.body != next.body ||
                last.direction != next.direction || last.flags != next.flags)
                m->pending[m->pendingCount++] = next;
        }
        if (!FollowMobile(m))
            return;
    } else {
        obj->artOffset = artOffset;
        obj->direction = direction;
        obj->amount = static_cast<uint16_t>(amount);
        obj->SetStatusFlags(statusFlags);
        obj->hue = NormalizeHue(hue);
        if (multiId < 0) {
            obj->artId = art & 0x3FFF;
            if (obj->MultiList()) // a former multi: its components go with its list
                obj->SetMultiList(nullptr);
            obj->AddToWorld(x, y, z);
        } else {
            // A multi keeps the art set earlier and gets its place and its components from
            // PlaceMulti.
            obj->PlaceMulti(x, y, z, multiId);
        }
    }
    // Texts go back only to an object made by this call, and only after it has its place; one that
    // existed before never lost them here.
    if (isNew)
        RestoreOverheadTexts(obj);
    // Items standing on the ground are held to the range at this point, which lets UpdateMovement
    // skip them while the centre stands still. Multi components are exempt because they are hidden
    // and shown by distance instead. obj must not be used after this.
    if (!obj->IsWithinRange(18) && !obj->IsMultiComponent() && obj != CApp::pPlayer)
        obj->Release();
}

void CObjectManager::AddToContainer(uint32_t serial, int art, int artOffset, int amount, int x, int y,
                                    uint32_t containerSerial, uint16_t hue)
{
    if (serial == containerSerial) {
        KSReport::error("CObjectManager::AddToContainer: 0x%08x cannot hold itself.\n", serial);
        return;
    }
    if (CApp::pPlayer && serial == CApp::pPlayer->serial) {
        KSReport::error("CObjectManager::AddToContainer: the player 0x%08x cannot go into a container.\n", serial);
        return;
    }
    // 0xFFFFFFFF stands in for the player's serial when there is no player; the cast of the null
    // pointer then leads to the return below.
    CObj* c = containerSerial == (CApp::pPlayer ? CApp::pPlayer->serial : 0xFFFFFFFFu)
                  ? static_cast<CObj*>(CApp::pPlayer)
                  : FindObject(containerSerial);
    // Checked before the old object is touched: when the container is unknown, an item already
    // known under this serial stays where it was.
    if (!c || !c->IsContainer())
        return;
    auto* container = static_cast<CContainerObj*>(c);
    // An object known under this serial is released and made anew, not moved, so nothing of its
    // former state carries over.
    if (CObj* old = FindObject(serial)) {
        // Releasing an item that holds the container would free the container too.
        if (IsInside(container, static_cast<CDynamicObj*>(old))) {
            KSReport::error("CObjectManager::AddToContainer: 0x%08x holds its container 0x%08x.\n", serial,
                            containerSerial);
            return;
        }
        // The release may take the container along (a partner's trade
        // window releases both trade containers).
        const ObjRef<CContainerObj> held(container);
        old->Release();
        container = held.Get();
        if (!container) {
            KSReport::error("CObjectManager::AddToContainer: container 0x%08x went with 0x%08x.\n", containerSerial,
                            serial);
            return;
        }
    }
    // The holder is passed along so that Admit can open the reserve for things that go to the
    // player.
    CDynamicObj* item = (serial & 0x40000000) ? MakeItem(serial, art & 0x3FFF, artOffset, container)
                                              : MakeMobile(serial, art & 0x3FFF, artOffset, container);
    if (!item)
        return;
    item->hue = NormalizeHue(hue);
    item->amount = static_cast<uint16_t>(amount);
    // No holder has taken the item when this fails, so it has to be released here or nothing would
    // own it.
    if (!item->InsertIntoContainer(container, x, y, 0))
        item->Release();
}

namespace {
// Milliseconds since lastChange: standing idle comes after 2 seconds, the first idle animation
// after 15. With more than 20 mobiles about, none is played.
constexpr uint32_t kIdleAfterMs = 2000;
constexpr uint32_t kIdleAnimationAfterMs = 15000;
constexpr int kIdleAnimationMaxMobiles = 20;

// Bodies whose idle frames keep running (flames, water, a held light).
bool AnimatesWhileIdle(const CMobile* m)
{
    const int body = m->artId;
    if (body == 13 || body == 15 || body == 16 || body == 574)
        return true;
    if (body >= 400) {
        // A body from 400 up keeps running only for a light held on layer 2; an empty layer gives
        // null.
        const CDynamicObj* held = m->LayerItem(2);
        return held && held->IsLightSource();
    }
    return false;
}

void TakeOutOfDrawList(CMobile* m, bool* taken)
{
    // taken is set but never cleared here, so several calls in one tick can share it. The caller
    // must add the mobile again when it is set, and must not when it was unlisted from the start.
    if (m->inList) {
        m->RemoveFromDrawList();
        *taken = true;
    }
}

void MaybePlayIdleAnimation(CMobile* m)
{
    if (m->LayerItem(25))
        return;
    const int mobiles = MobileCount();
    if (mobiles > kIdleAnimationMaxMobiles)
        return;
    // The difference is unsigned, so it stays right when the tick counter wraps around to zero.
    if (os::GetTickCount() - m->lastChange <= kIdleAnimationAfterMs)
        return;
    // The chance falls as the number of mobiles grows: with 10 of them the draw is over 160 and
    // only 0 and 1 play anything. The same draw also chooses between the two actions below.
    const int r = GetRandom(4 * mobiles + 120);
    if (r > 1)
        return;
    const int body = m->artId;
    int action = 0, frames = 5, repeatFlag = 0;
    if (body == 5) {
        action = 17;
    } else if (body < 150) {
        action = r == 1 ? 17 : 18;
        repeatFlag = body == 21;
    } else if (body < 200) {
        action = r == 1 ? 3 : 4;
        frames = r == 1 ? 15 : 20;
    } else if (body < 400) {
        action = r == 1 ? 9 : 10;
        frames = r == 1 ? 5 : 3;
    } else {
        action = r == 1 ? 5 : 6;
        repeatFlag = r == 1;
    }
    m->StartAnimation(action, frames, 0, 1, 0, repeatFlag); // idle moves are never recorded
}

int Sign(int v) { return (v > 0) - (v < 0); }

void FaceTarget(CPlayerMobile* p)
{
    // A turn is itself a step request, so none is sent while another is unanswered or within 3
    // seconds of the last; without this, every tick would send one.
    if (Walker::outstanding > 0 || os::WallSeconds() - Walker::lastRequestSecond <= 3)
        return;
    if (!CObjectManager::faceTargetSerial)
        return;
    CObj* target = CObjectManager::FindObject(CObjectManager::faceTargetSerial);
    if (!target || target == p || !target->IsMobile())
        return;
    // Only the signs of the distances count, so a target 10 cells off in x and 1 in y is faced
    // diagonally.
    const int dx = Sign(target->locX - p->locX), dy = Sign(target->locY - p->locY);
    // The eighth direction, with both signs -1, has no branch below and keeps this value.
    int dir = 7;
    if (dx == 0 && dy == -1)
        dir = 0;
    else if (dx == 1 && dy == -1)
        dir = 1;
    else if (dx == 1 && dy == 0)
        dir = 2;
    else if (dx == 1 && dy == 1)
        dir = 3;
    else if (dx == 0 && dy == 1)
        dir = 4;
    else if (dx == -1 && dy == 1)
        dir = 5;
    else if (dx == -1 && dy == 0)
        dir = 6;
    // Nothing is asked when he already faces that way. RequestStep takes the direction plus one,
    // so direction 2 is passed as 3.
    if (dir != (p->direction & 7))
        Walker::RequestStep(dir + 1, 0, 0);
}

void UpdatePlayer(CPlayerMobile* p)
{
    // Only an idle player is handled here; his steps do not come from the pending queue that
    // UpdateMobile works off.
    if (!p->inWorld || !p->idle)
        return;
    if (AnimatesWhileIdle(p)) {
        bool taken = false;
        TakeOutOfDrawList(p, &taken);
        ++p->frameCounter;
        if (taken)
            p->AddToDrawList();
    }
    // In war mode he turns toward the target instead of playing idle animations.
    if (!p->warMode) {
        if (!p->animating)
            MaybePlayIdleAnimation(p);
    } else {
        FaceTarget(p);
    }
}

void TakePendingMove(CMobile* m)
{
    // The queue must not be empty. The first move is copied out before the others shift down over
    // it.
    const PendingMove mv = m->pending[0];
    std::copy(m->pending + 1, m->pending + m->pendingCount, m->pending);
    --m->pendingCount;
    m->direction = mv.direction & 0x7F;
    m->running = mv.direction >> 7;
    // Positive when going down: from z 30 to z 5 is a drop of 25 and counts as a fall, while a
    // climb is negative and never does. A drop below 22 is an ordinary step.
    const int drop = m->z - mv.z;
    m->falling = drop >= 22;
    m->fallDistance = m->falling ? drop : 0;
    m->artId = mv.body & 0x3FFF;
    m->prevPos = {m->locX, m->locY, m->z};
    // The distances are taken before SetLocation overwrites the old place, as is prevPos.
    const int dx = mv.x - m->locX, dy = mv.y - m->locY;
    m->SetLocation(mv.x, mv.y, mv.z);
    m->SetStatusFlags(mv.flags);
    // Only a step to a neighbouring cell is animated. A turn on the spot or a longer jump leaves
    // framesLeft at 0, so the mobile appears at its new place at once.
    if (std::abs(dx) < 2 && std::abs(dy) < 2 && (dx || dy)) {
        if (m->artId >= 1000)
            m->artId = 50;
        // One less, because this tick already shows the first part of the step: with 4 moves the
        // offsets run from 3/4 over 2/4 and 1/4 to 0 in the ticks that follow.
        m->framesLeft = CObjectManager::MovesPerTile(m->artId, m->running, m->falling ? m->fallDistance : 0) - 1;
    }
}

// One tick of another mobile.
void UpdateMobile(CMobile* m)
{
    const uint32_t now = os::GetTickCount();
    bool taken = false;
    // Fixed before the queue is touched, so a mobile finishing its last step in this tick still
    // counts as moving further down.
    const bool moving = m->framesLeft > 0 || m->pendingCount > 0;
    if (moving) {
        m->lastChange = now;
        if (Walker::markLightsDirty)
            Walker::markLightsDirty(m); // the patch its lights leave
        TakeOutOfDrawList(m, &taken);
        // A mobile that moves breaks off its animation.
        if (m->animating) {
            const ObjRef<CMobile> self(m);
            m->StopAnimation();
            // Ending a death animation may turn the mobile into its corpse.
            if (!self.Get())
                return;
        }
        ++m->frameCounter;
    } else if (m->idle) {
        if (!m->warMode && !m->animating)
            MaybePlayIdleAnimation(m);
        if (AnimatesWhileIdle(m)) {
            TakeOutOfDrawList(m, &taken);
            ++m->frameCounter;
        }
    } else if (now - m->lastChange > kIdleAfterMs || m->artId == 80 || m->artId == 81) {
        m->idle = 1;
        m->frameCounter = 3;
        TakeOutOfDrawList(m, &taken);
    } else {
        // The test above needs more than the full delay, hence the 1: with lastChange at 10000 the
        // mobile is not yet idle at 12000, but it is at 12001.
        FrameDemand::AskFrameAt(m->lastChange + kIdleAfterMs + 1); // it stands idle then
    }
    bool stepped = false;
    if (m->framesLeft > 0) {
        --m->framesLeft;
        stepped = true;
    }
    // When a step ends and another is queued, the new one begins in the same tick, so no tick of
    // standing still comes between them.
    if (m->framesLeft == 0 && m->pendingCount > 0)
        TakePendingMove(m);
    // Worked out after the queue was read, because the move just taken may have changed the body,
    // the pace or the fall.
    const int moves = CObjectManager::MovesPerTile(m->artId, m->running, m->falling ? m->fallDistance : 0);
    CObjectManager::StepOffsets(m->direction, m->framesLeft, moves, &m->stepOffsetX, &m->stepOffsetY);
    // Only a mobile taken out above is placed and listed again. The box is kept first, so that a
    // jump without step frames can be told by comparing.
    if (taken) {
        const Rect before = m->box;
        UpdateStepPosition(m);
        if (m->inWorld)
            m->AddToDrawList();
        if (moving && Walker::markLightsDirty)
            Walker::markLightsDirty(m); // the patch it reaches
        // A mobile that jumps a cell (no step frames) takes its bubbles too.
        const bool jumped = m->box.left != before.left || m->box.top != before.top;
        if (stepped || jumped)
            FollowBubbles(m);
    }
}
} // namespace

void CObjectManager::UpdateMovement()
{
    for (CObj* c = MultiCompListHead(); c; c = c->multiNext) {
        if (!KS_VALID_POINTER(c)) {
            KSReport::error("%s", "CObjectManager::UpdateMovement: either pointer 'pMyObj' is not valid, or the data "
                                  "it points to is not valid. breaking out of loop.\n");
            break;
        }
        // Components of multis are never released for distance: they leave the world beyond 18
        // cells and come back when the centre nears them, staying in their own list meanwhile.
        if (c->IsWithinRange(18)) {
            if (!c->inWorld)
                c->AddToWorld(c->locX, c->locY, c->z);
        } else if (c->inWorld) {
            c->RemoveFromWorld();
        }
    }

    // The objects of this tick, taken before any is updated: a release may
    // take others along (a mobile its trade containers, a dying mobile its
    // place to its corpse), so each is looked up again before its turn, and
    // one made during the tick waits for the next.
    std::vector<ObjRef<CDynamicObj>> tick;
    tick.swap(g_tickObjects); // keeps its room between ticks
    // While the centre stands still, only the mobiles are taken; after it has moved, the loose
    // items are checked too. The starting values match no real centre, so the first tick takes
    // everything.
    const bool centreHeld = MapManager::centerX == g_heldCenterX && MapManager::centerY == g_heldCenterY;
    g_heldCenterX = MapManager::centerX;
    g_heldCenterY = MapManager::centerY;
    TakeDynamicObjects(tick, "CObjectManager::UpdateMovement", centreHeld);
    for (const ObjRef<CDynamicObj>& ref : tick) {
        CDynamicObj* d = ref.Get();
        // A party member hidden below has rangeTracked cleared and is skipped here until it is set
        // again.
        if (!d || !d->rangeTracked || !d->active)
            continue;
        // An object with an owner goes where its holder goes, so only those without one are held
        // to the range.
        if (!d->owner && d != CApp::pPlayer && !d->IsWithinRange(18)) {
            // Party members stay known by serial when out of range: they leave the world but keep
            // their object. Others are released.
            if (InParty(d->serial)) {
                d->RemoveFromWorld();
                d->rangeTracked = false;
            } else {
                d->Release();
            }
            continue;
        }
        if (!d->IsMobile())
            continue;
        if (d == CApp::pPlayer)
            UpdatePlayer(CApp::pPlayer);
        else
            UpdateMobile(static_cast<CMobile*>(d));
    }
    // Emptied before it is swapped back, so that no handles are kept between ticks, only the room.
    tick.clear();
    tick.swap(g_tickObjects);
    animCrap::Update();
}

void CObjectManager::SaveOverheadTexts(CObj* obj)
{
    if (!obj || !obj->IsDynamic())
        return;
    auto eachBubble = LinkOrReport(g_links, &ObjectManagerLinks::eachBubble, g_noWindows);
    if (!eachBubble)
        return;
    // The callback takes a plain function and a context pointer, so the serial travels in this
    // small struct.
    struct Keep {
        uint32_t serial;
        static void add(void* context, const char* text, uint16_t hue, int font)
        {
            const uint32_t serial = static_cast<Keep*>(context)->serial;
            g_saved.push_back({serial, text, hue, static_cast<uint16_t>(font), 0});
            g_savedBySerial[serial].push_back(std::prev(g_saved.end()));
            // Checked after adding, so the newest text is kept and the oldest makes way, which may
            // belong to the same object.
            if (g_saved.size() > bounds::kSavedBubbles) {
                DropOldestSaved();
                g_savedTally.Crossed(static_cast<long long>(bounds::kSavedBubbles));
            } else {
                g_savedTally.Held();
            }
        }
    } keep{static_cast<CDynamicObj*>(obj)->serial};
    eachBubble(obj, Keep::add, &keep);
}

void CObjectManager::RestoreOverheadTexts(CObj* obj)
{
    if (!obj || !obj->IsDynamic())
        return;
    const auto at = g_savedBySerial.find(static_cast<CDynamicObj*>(obj)->serial);
    if (at == g_savedBySerial.end())
        return;
    // The records are moved out and the index entry erased before any text is added, so nothing
    // done while adding can disturb the walk over them.
    const std::deque<SavedList::iterator> records = std::move(at->second);
    g_savedBySerial.erase(at);
    // The journal has these lines already. Newest first.
    const bool suppressed = TextManager::suppressJournal;
    // The former value is put back afterwards instead of false, so a caller that had already
    // suppressed the journal keeps it so.
    TextManager::suppressJournal = true;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        obj->AddOverheadText((*it)->text.c_str(), (*it)->hue, (*it)->font, nullptr, 0);
        g_saved.erase(*it);
    }
    TextManager::suppressJournal = suppressed;
}

void CObjectManager::ExpireOverheadTexts()
{
    // The ages fall from the oldest to the newest: those that end are the first.
    for (SavedText& t : g_saved)
        ++t.age;
    // A text saved at age 0 lasts through four calls and goes with the fifth. No age gets past 5,
    // so the byte cannot overflow.
    while (!g_saved.empty() && g_saved.front().age > 4)
        DropOldestSaved();
}

// The whole set is replaced: a callback left empty in links is gone afterwards, even if it was set
// before.
void SetObjectManagerLinks(const ObjectManagerLinks& links) { g_links = links; }

const ObjectManagerLinks& CurrentObjectManagerLinks() { return g_links; }

int CObjectManager::SavedOverheadTextCount() { return static_cast<int>(g_saved.size()); }

// ---------------------------------------------------------------- actions

uint32_t CObjectManager::lastUsedSerial = 0;
int CObjectManager::lastUsedArt = 0;
// The object is released as soon as it is picked up, so these statics are all that is left of it
// here. RecordDraggedItem fills them together, or clears them together for a null item.
int CObjectManager::draggedX = 0, CObjectManager::draggedY = 0, CObjectManager::draggedZ = 0;
int CObjectManager::draggedArt = 0, CObjectManager::draggedArtOffset = 0;
uint32_t CObjectManager::draggedSerial = 0;
uint16_t CObjectManager::draggedHue = 0;
int CObjectManager::draggedAmount = 0;
uint8_t CObjectManager::draggedStatusFlags = 0;
uint32_t CObjectManager::draggedTileFlags = 0;
uint32_t CObjectManager::draggedContainerSerial = 0;
uint32_t CObjectManager::draggedWearerSerial = 0;
int CObjectManager::draggedLayer = 0;
int CObjectManager::dragInProgress = 0;
CGump* CObjectManager::pDragGump = nullptr;
// Zero means that there is no target to face.
uint32_t CObjectManager::faceTargetSerial = 0;

namespace {
// The targeted command kind a scroll art starts, -1 for other arts.
int ScrollCommandKind(int art)
{
    switch (art) {
    case 899:
    case 3831:
    case 3832: return 2;
    case 3827:
    case 3828: return 1;
    case 3829:
    case 3830:
    case 3833: return 0;
    default: return -1;
    }
}

// The tile is looked up by art plus offset, which is the art in use and may have other flags than
// the base art.
bool IsStackable(const CObj* o) { return (TileData::Item(o->artId + o->artOffset).flags & TileFlag::Stackable) != 0; }
} // namespace

void CObjectManager::UseObject(CObj* obj)
{
    if (!obj || !obj->IsDynamic())
        return;
    auto* d = static_cast<CDynamicObj*>(obj);
    // Noted before the choice below, so an object counts as last used even when no request is sent
    // for it.
    lastUsedSerial = d->serial;
    lastUsedArt = d->artId;
    // A map whose window could be raised needs no request; otherwise it is used like any other
    // object.
    if (d->IsMapItem()) {
        if (RaiseWindowOf(d))
            return;
    }
    if (const int kind = ScrollCommandKind(d->artId); kind >= 0) {
        StartTargetedCommand("scroll", kind, static_cast<int>(d->serial));
        return;
    }
    PacketBuf<5> packet;
    BuildUseRequestPacket(packet, d->serial);
    CClientSock::Send(CApp::pClientSock, packet);
}

void CObjectManager::GetObject(CObj* obj, int amount)
{
    if (!obj || !obj->IsDynamic() || !obj->IsWithinReach())
        return;
    auto* d = static_cast<CDynamicObj*>(obj);
    // Amount 0 means that the caller named none. For a stack of 2 or more the amount window is
    // opened first and nothing is picked up in this call; a single item goes straight on.
    if (amount == 0 && d->amount >= 2 && IsStackable(d)) {
        CGump* stack = OpenAmountWindow(d);
        if (!stack) {
            KSReport::warning("%s", "CObjectManager::GetObject: Prevented client crash by testing for return value "
                                    "from '(CStackGump*)CGumpManager::OpenGump(pObj, 49, NULL, FALSE);'. It is NULL! "
                                    "Returning from function.\n");
            return;
        }
        return;
    }
    PacketBuf<7> packet;
    // A pick-up the server would not hear of is not made: the item stays.
    if (!CApp::pClientSock || !CApp::pClientSock->MakeRoom(packet.capacity()))
        return;
    // Recording has to come before Release, as d may be gone after it, and the packet below is
    // built from the recorded values.
    RecordDraggedItem(d, amount);
    d->Release();
    dragInProgress = 1;
    BuildPickUpRequestPacket(packet, draggedSerial, draggedAmount);
    CClientSock::Send(CApp::pClientSock, packet);
    pDragGump = ReplaceDragWindow(pDragGump); // links itself on top and takes the capture
}

void CObjectManager::RecordDraggedItem(const CDynamicObj* d, int amount)
{
    // Cleared first, because an item without an owner sets none of them below; otherwise the last
    // drag's holder would remain.
    draggedContainerSerial = draggedWearerSerial = 0;
    draggedLayer = 0;
    if (!d) {
        draggedX = draggedY = draggedZ = draggedArt = draggedArtOffset = draggedAmount = 0;
        draggedSerial = draggedTileFlags = 0;
        draggedHue = 0;
        draggedStatusFlags = 0;
        return;
    }
    draggedX = d->locX;
    draggedY = d->locY;
    draggedZ = d->z;
    draggedArt = d->artId;
    draggedArtOffset = d->artOffset;
    draggedSerial = d->serial;
    draggedHue = NormalizeHue(d->hue);
    // An amount of 0 stands for the whole stack, so an item with 30 is recorded as 30, and a
    // chosen 5 as 5.
    draggedAmount = amount ? amount : d->amount;
    draggedStatusFlags = d->statusFlags;
    draggedTileFlags = TileData::Item(d->artId + d->artOffset).flags;
    // Only one of the two serials is set: the wearer's when the item is found on a layer from 1 to
    // 29, the container's otherwise, even if that holder is a mobile. Layer 0 means that it was
    // not worn.
    if (CContainerObj* holder = d->owner) {
        if (holder->IsMobile()) {
            auto* wearer = static_cast<CMobile*>(holder);
            for (int layer = 1; layer <= 29 && !draggedLayer; ++layer)
                if (wearer->LayerItem(layer) == d)
                    draggedLayer = layer;
        }
        (draggedLayer ? draggedWearerSerial : draggedContainerSerial) = holder->serial;
    }
}

void CObjectManager::ShowNameLabel(CObj* obj)
{
    // Only for objects that are not dynamic, and only while no text stands over them, so repeated
    // calls do not pile up labels.
    if (!obj || obj->IsDynamic() || !obj->OverheadTexts().empty())
        return;
    char text[256];
    // A stack shows its count before the name, as in "12 name"; a name too long for the buffer is
    // cut off, with its end still marked.
    if (IsStackable(obj) && obj->amount > 1)
        std::snprintf(text, sizeof text, "%d %s", obj->amount, obj->GetName());
    else
        std::snprintf(text, sizeof text, "%s", obj->GetName());
    TextManager::lineKind = TextManager::kNameLabelLine;
    obj->AddOverheadText(text, 995, 3, nullptr, 0);
}

CObj* CObjectManager::GetObjAtScreenLoc(int x, int y)
{
    CDrawItem* item = DrawMapThingie::GetItemAtScreenLoc(x, y, 1);
    if (!item)
        return nullptr;
    // The pointer has to be tested before IsObj is called on it, and IsObj must hold before the
    // cast below.
    if (!KS_VALID_POINTER(item) || !item->IsObj()) {
        KSReport::error("%s", "CObjectManager::GetObjAtScreenLoc: either pointer 'pItem' is not valid, or the data it "
                              "points to is not valid. setting 'pItem = 0'.\n");
        return nullptr;
    }
    return static_cast<CObj*>(item);
}

// As with the art tests above, :: is what keeps this from calling itself.
CObj* CObjectManager::FindObjectSpanning(int x, int y, int z) { return ::FindObjectSpanning(x, y, z); }
