/*
 * Keeps the client's world objects and the lists that find them: statics, server items,
 * containers, corpses, mobiles and previews. An object entering the world joins the world list, is
 * indexed by cell unless it is a mobile, and is filed for drawing. Server items are also indexed
 * by serial, and those without an owner stand on a loose list. Containers and wearers own what
 * they hold, and an object leaves its old place before it gets a new one. The destructors undo
 * these links in steps, from the derived class down. Windows, effects and sound are reached
 * through g_links, whose entries may be null.
 */
#include "world/objects.h"

#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "core/config.h"
#include "core/memory.h"
#include "core/unavailable.h"
#include "report/report.h"
#include "world/season.h"
#include "core/app.h"
#include "world/multcli.h"
#include "world/objectlinks.h"
#include "world/objmgr.h"
#include "world/placement.h"
#include "world/tiledata.h"
#include "world/walk.h"
#include "core/bounds.h"

#include <algorithm>
#include <unordered_map>

namespace {

WorldObjectLinks g_links;
UnavailableFeature g_noWindows("the windows of world objects");
UnavailableFeature g_noEffects("the effects on mobiles");
UnavailableFeature g_noSequences("the recording of effect sequences");
UnavailableFeature g_noAnimationEnd("the end of a mobile's animation");
UnavailableFeature g_noStepSounds("the step sounds");
UnavailableFeature g_noCriminalWarning("the criminal warning");

// Gate before the window links are used: true means that the five links tested here are set, so a
// caller may go on to windowOwner or deleteWindow without testing them. A null window gives false
// without a report. forgetWindowsOwnedBy is not among the five and is tested where it is called.
bool WindowOpen(const CGump* w)
{
    if (!w)
        return false;
    if (!g_links.windowOpen || !g_links.windowOwner || !g_links.clearWindowOwner || !g_links.deleteWindow ||
        !g_links.tradeContainer) {
        g_noWindows.report();
        return false;
    }
    return g_links.windowOpen(w);
}

BoundTally g_contentsTally("CContainerObj::AddItem", "items in one container", BoundTally::Past::Refused);
BoundTally g_nestingTally("NestingAllows", "levels of nesting", BoundTally::Past::Refused);
BoundTally g_pinsTally("CMapObj::EditCoursePoint", "pins on one course", BoundTally::Past::Refused);
BoundTally g_animationsTally("CMobile::StartAnimation", "running animations", BoundTally::Past::OldestGone);

// Whether the item, with everything it holds, may go into or onto the holder
// without passing the nesting bound.
bool NestingAllows(const CContainerObj* holder, const CDynamicObj* item)
{
    // The item would lie one level below the holder, and nestBelow adds the levels it brings
    // along. A bag with one level inside, put into a box in a backpack worn by a mobile, counts 2
    // + 1 + 1 = 4.
    if (NestingDepth(holder) + 1 + item->nestBelow > bounds::kNestingDepth) {
        g_nestingTally.Crossed(bounds::kNestingDepth);
        return false;
    }
    g_nestingTally.Held();
    return true;
}

// The holder and those above it learn the levels the item brought.
void NoteNested(CDynamicObj* holder, const CDynamicObj* item)
{
    // Climbs only while a holder's count is too low, and stops at the first one that already has
    // as deep a branch. An item with nestBelow 1 raises its holder to at least 2 and the holder's
    // owner to at least 3.
    int below = item->nestBelow + 1;
    for (CDynamicObj* o = holder; o && o->nestBelow < below && below <= bounds::kNestingDepth; o = o->owner, ++below)
        o->nestBelow = static_cast<uint8_t>(below);
}

// Puts the item on a layer of the owner (a mobile or a corpse), taking it out
// of wherever it was; the item worn there before comes off, so no item keeps
// an owner that does not hold it. A slot outside the layers, a mobile, an
// item that holds the owner at any depth and one past the nesting bound are
// refused.
bool PutOnLayer(CContainerObj* owner, CDynamicObj** layers, int count, int slot, CDynamicObj* item, const char* who)
{
    if (slot < 0 || slot >= count) {
        KSReport::error("%s: layer %d out of range.\n", who, slot);
        return false;
    }
    // Also the way out for clearing a layer that is empty already, since both sides are then null.
    if (item == layers[slot])
        return true;
    if (item && (item->IsMobile() || item == owner || IsInside(owner, item))) {
        KSReport::error("%s: 0x%08x cannot be worn by 0x%08x.\n", who, item->serial, owner->serial);
        return false;
    }
    if (item && !NestingAllows(owner, item))
        return false;
    // The refusals are all above this point, so a refused item leaves the layers as they were. The
    // old item is not released: it is only left without an owner.
    if (CDynamicObj* old = layers[slot]) {
        old->TakeOutOfPlace(); // empties the slot through the owner's Detach
        layers[slot] = nullptr;
    }
    if (!item)
        return true;
    // If the item was worn on another layer of this same owner, that layer is emptied here, so it
    // stands on one layer at a time.
    item->TakeOutOfPlace();
    item->worldNext = item->worldPrev = nullptr; // a pooled object may hold stale links
    item->owner = owner;
    item->LeaveLooseForOwner();
    item->layer = static_cast<uint8_t>(slot);
    layers[slot] = item;
    NoteNested(owner, item);
    return true;
}

// Releases the items on the owner's layers.
void ReleaseLayers(CContainerObj* owner, CDynamicObj** layers, int count)
{
    for (int i = 0; i < count; ++i) {
        CDynamicObj* item = layers[i];
        if (!item)
            continue;
        // The slot is cleared before the release, so the owner no longer points at the item while
        // its destructor runs.
        layers[i] = nullptr;
        if (item->owner == owner)
            owner->Detach(item);
        item->Release();
    }
}

// AddToWorld appends at the tail, so the world list runs from the oldest entry to the newest. The
// preview, dynamic, loose and mobile lists grow at the head and run the other way.
CObj* g_worldHead = nullptr;
CObj* g_worldTail = nullptr;
CPreviewObj* g_previewHead = nullptr;
CDynamicObj* g_dynHead = nullptr;
// Dynamic objects without an owner, and mobiles, which stay listed even when they have one.
CDynamicObj* g_looseHead = nullptr;
int g_dynamicCount = 0;
// The newest object of the dynamic-object list for each serial; the others
// of a serial follow it through sameSerialNext.
std::unordered_map<uint32_t, CDynamicObj*> g_bySerial;
CMobile* g_mobHead = nullptr;
int g_mobileCount = 0;
// Ordered by when each mobile joined. A mobile keeps its iterator in animatingPlace, so it can be
// erased without a search; a new animation on a mobile already listed does not move it to the end.
std::list<CMobile*> g_animating;

void IndexSerial(CDynamicObj* o)
{
    // The serial it is filed under is kept apart from serial, so UnindexSerial looks in the right
    // place even if serial was written directly in between.
    o->indexedSerial = o->serial;
    o->sameSerialPrev = nullptr;
    // try_emplace leaves an existing entry alone. The new object is then chained in front of the
    // old one and takes over the entry.
    auto [at, fresh] = g_bySerial.try_emplace(o->serial, o);
    o->sameSerialNext = fresh ? nullptr : at->second;
    if (!fresh) {
        at->second->sameSerialPrev = o;
        at->second = o;
    }
}

void UnindexSerial(CDynamicObj* o)
{
    // An object with a predecessor is not the one the map names, so the map stays as it is.
    // Removing the first of a chain hands the entry to the next object or erases it.
    if (o->sameSerialPrev) {
        o->sameSerialPrev->sameSerialNext = o->sameSerialNext;
    } else if (auto at = g_bySerial.find(o->indexedSerial); at != g_bySerial.end() && at->second == o) {
        if (o->sameSerialNext)
            at->second = o->sameSerialNext;
        else
            g_bySerial.erase(at);
    }
    if (o->sameSerialNext)
        o->sameSerialNext->sameSerialPrev = o->sameSerialPrev;
    o->sameSerialNext = o->sameSerialPrev = nullptr;
}

// An object into and out of one of the intrusive lists, at the head.
template <class T> void LinkAtHead(T*& head, T* o, T* T::*next, T* T::*prev)
{
    // The link fields come in as member pointers, so an object can stand on several lists at once
    // with a separate pair for each. Old links are overwritten: the object must be off this list
    // before it is linked.
    o->*prev = nullptr;
    o->*next = head;
    if (head)
        head->*prev = o;
    head = o;
}

// The head moves only when o has no predecessor and is the head itself, so an object on no list,
// with both links null, changes nothing.
template <class T> void UnlinkFrom(T*& head, T* o, T* T::*next, T* T::*prev)
{
    if (o->*next)
        (o->*next)->*prev = o->*prev;
    if (o->*prev)
        (o->*prev)->*next = o->*next;
    else if (head == o)
        head = o->*next;
    o->*next = o->*prev = nullptr;
}

// The world list by cell: the newest object filed under each cell (its
// older ones follow through cellNext), mobiles left out; and the map's
// statics in the world.
std::unordered_map<uint32_t, CObj*> g_byCell;
CObj* g_staticHead = nullptr;
uint64_t g_worldOrder = 0;

// x fills the upper 16 bits and y the lower: (1, 2) gives 0x00010002. The casts to uint16_t keep a
// negative y from spilling into x. Coordinates 65536 apart share a key, so ForEachWorldObjectAt
// compares the location as well.
uint32_t CellKey(int x, int y)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y);
}

void LeaveCell(CObj* o)
{
    if (!o->inCellIndex)
        return;
    // Looks up the key stored at filing, not the present location, because AddToWorld has already
    // set the new location when JoinCell calls this.
    auto it = g_byCell.find(o->cellKey);
    CObj* none = nullptr;
    UnlinkFrom(it != g_byCell.end() ? it->second : none, o, &CObj::cellNext, &CObj::cellPrev);
    if (it != g_byCell.end() && !it->second)
        g_byCell.erase(it);
    o->inCellIndex = false;
}

void JoinCell(CObj* o)
{
    // Leaving first makes this a refiling too. The object comes to the front of its cell even if
    // the cell is the same, so the order within a cell is that of the last filing, not of entry
    // into the world.
    LeaveCell(o);
    if (o->IsMobile())
        return;
    o->cellKey = CellKey(o->locX, o->locY);
    LinkAtHead(g_byCell[o->cellKey], o, &CObj::cellNext, &CObj::cellPrev);
    o->inCellIndex = true;
}

void JoinStatics(CObj* o)
{
    if (o->inStaticList || o->IsDynamic() || o->IsMultiComponent())
        return;
    LinkAtHead(g_staticHead, o, &CObj::staticNext, &CObj::staticPrev);
    o->inStaticList = true;
}

void LeaveStatics(CObj* o)
{
    if (!o->inStaticList)
        return;
    UnlinkFrom(g_staticHead, o, &CObj::staticNext, &CObj::staticPrev);
    o->inStaticList = false;
}

// What goes with o when it is released: its contents but a mobile (which is
// only let out) and the items on its layers.
void CollectHeld(CDynamicObj* o, std::vector<ObjRef<CDynamicObj>>& out)
{
    if (!o->IsContainer())
        return;
    const auto* c = static_cast<const CContainerObj*>(o);
    for (CObj* i = c->contents; i; i = i->worldNext)
        if (!static_cast<CDynamicObj*>(i)->IsMobile())
            out.emplace_back(static_cast<CDynamicObj*>(i));
    for (int layer = 0; layer < c->LayerCount(); ++layer)
        if (CDynamicObj* item = c->LayerItem(layer))
            out.emplace_back(item);
}

// Releases everything the root holds, at any depth, without a call per level:
// the objects are taken breadth first, so each comes after those holding it,
// and freed from the last, each taken off its holder first. Each then holds
// nothing that goes with it. A release may take others along: each is looked
// up by its handle.
void ReleaseHeld(CDynamicObj* root)
{
    std::vector<ObjRef<CDynamicObj>> held;
    CollectHeld(root, held);
    for (size_t i = 0; i < held.size(); ++i) {
        // More entries than there are listed dynamic objects are taken as a sign of a loop, which
        // would otherwise lengthen the list without end. What was collected up to then is still
        // released below.
        if (held.size() > static_cast<size_t>(g_dynamicCount)) {
            KSReport::error("CDynamicObj::Release: the objects held by 0x%08x hold each other.\n", root->serial);
            break;
        }
        if (CDynamicObj* d = held[i].Get())
            CollectHeld(d, held);
    }
    // For a bag with a box that holds a coin, the list is box, coin, and the coin goes first. The
    // box is then empty when its turn comes, and its Release does not come back here.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        CDynamicObj* d = it->Get();
        if (!d)
            continue;
        if (d->owner)
            d->owner->Detach(d);
        d->Release();
    }
}

void CheckConstructed(const void* self)
{
    if (!KS_VALID_POINTER(self))
        KSReport::error("%s", "CObj::CObj: either pointer 'this' is not valid, or the data it points to is not valid. "
                              "the program may crash!\n");
}

} // namespace

// ---------------------------------------------------------------- CObj

CObj::CObj(int art) : artId(art & 0x3FFF) { CheckConstructed(this); }

CObj::~CObj()
{
    if (inWorld && !CApp::quitting)
        CObj::RemoveFromWorld();
    // Both test their own flag, so they do nothing after RemoveFromWorld has run. While quitting,
    // when that call is skipped, they still unfile the object.
    LeaveCell(this);
    LeaveStatics(this);
    ObjectLists::Leave(this);
    if (!CApp::quitting)
        RemoveMultiComp(this);
    DeleteOverheadTexts();
}

void CObj::Release()
{
    // The flag tells where the storage came from, and each kind must go back to its own source.
    // The object is gone after this call.
    if (pooled)
        ReturnStaticObj(this);
    else
        delete this;
}

uint32_t CObj::GetTileFlags() const { return TileData::Item(artId + artOffset).flags; }

int CObj::GetHeight() const { return TileData::Item(artId + artOffset).height; }

uint16_t CObj::GetTileDataWord() const { return TileData::Item(artId + artOffset).lightId; }

// Amounts of 0 and 1 keep the art, 2 to 5 take the next one and 6 or more the one after: art 100
// becomes 100, 101 or 102.
int CObj::AmountArt(int art, int amount)
{
    if (amount <= 1)
        return art;
    return amount <= 5 ? art + 1 : art + 2;
}

int CObj::GetArtImageId() const
{
    // artOffset is not added for art that varies with the amount: art 100 with amount 3 gives 101
    // + 0x4000.
    if (ArtVariesWithAmount())
        return AmountArt(artId, amount) + 0x4000;
    return artId + artOffset + 0x4000;
}

bool CObj::IsDrawnAsPile() const
{
    return (GetTileFlags() & TileFlag::Stackable) && !ArtVariesWithAmount() && amount > 1;
}

void CObj::AddToDrawList()
{
    // Taking the object out first lets callers use this to refile it, and an object that is no
    // longer shown ends up off the list.
    if (inList)
        RemoveFromDrawList();
    if (!shown)
        return;
    ComputeKeys();
    // At equal z, objects with flag bit 1 and no height come lowest and those with height but
    // without the flag come highest. At z 10 the keys are 9 and 11; an object with both or neither
    // gets 10.
    sortKey = z;
    if (GetTileFlags() & 1)
        sortKey -= 1;
    if (GetHeight() > 0)
        sortKey += 1;
    FileRuleA(locX, locY);
}

void CObj::AddToWorld(int x, int y, int zz)
{
    // The call also serves to move an object already in the world. It then keeps its place in the
    // world list and its worldOrder, while location, cell and draw position are renewed.
    const bool entering = !inWorld;
    if (entering) {
        worldNext = nullptr;
        worldPrev = g_worldTail;
        if (g_worldTail)
            g_worldTail->worldNext = this;
        else
            g_worldHead = this;
        g_worldTail = this;
        inWorld = true;
        worldOrder = ++g_worldOrder;
        JoinStatics(this);
    }
    // The location comes before the filing, as JoinCell and AddToDrawList work from it.
    // Coordinates are cut to 16 bits.
    SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(zz));
    JoinCell(this);
    AddToDrawList();
    ObjectLists::Join(this);
    if (entering)
        AddPersonalLightOnEntry(this);
}

void CObj::RemoveFromWorld()
{
    // The draw list and ObjectLists are left before the inWorld test, since an object can be on
    // them without being in the world list, as a worn light is.
    if (inList)
        RemoveFromDrawList();
    ObjectLists::Leave(this);
    if (!inWorld)
        return;
    if (worldNext)
        worldNext->worldPrev = worldPrev;
    else if (g_worldTail == this)
        g_worldTail = worldPrev;
    if (worldPrev)
        worldPrev->worldNext = worldNext;
    else if (g_worldHead == this)
        g_worldHead = worldNext;
    worldNext = worldPrev = nullptr;
    inWorld = false;
    LeaveCell(this);
    LeaveStatics(this);
}

// ---------------------------------------------------------------- CDynamicObj

uint32_t NewSpawnNumber()
{
    static uint32_t last = 0;
    // Zero is skipped when the counter wraps, so 0xFFFFFFFF is followed by 1 and 0 is not handed
    // out.
    if (++last == 0)
        last = 1;
    return last;
}

CDynamicObj::CDynamicObj(int art) : CObj(art) { LinkDynamic(); }

CDynamicObj::CDynamicObj(uint32_t objSerial, int art, int offset, bool keepInList) : CObj(art), serial(objSerial)
{
    artOffset = offset;
    // Without keepInList the object is in neither the dynamic list nor the serial index:
    // FindDynamicObject does not find it and DynamicObjectCount leaves it out. The serial is set
    // by now, as LinkDynamic files by it.
    if (keepInList)
        LinkDynamic();
}

CDynamicObj::~CDynamicObj()
{
    if (!CApp::quitting)
        SetMultiList(nullptr);
    FreeOwnedBuffer();
    // Leaving its place closes the windows that go with the object; those
    // that stay (a party member's bar) are left without their owner.
    TakeOutOfPlace();
    DetachWindows();
    // Leaving an owner above may have put the object on the loose list through Detach, so this
    // comes after and takes it off that list too.
    UnlinkDynamic();
}

void CDynamicObj::TakeOutOfPlace()
{
    // RemoveFromWorld may leave the owner or the world link in place, so both are tested again
    // below. On return the object has no owner and is not in the world list.
    if (inWorld || owner)
        RemoveFromWorld();
    // Not range-tracked objects are still linked: they go all the same.
    if (owner)
        owner->Detach(this);
    if (inWorld)
        CObj::RemoveFromWorld();
}

// The destructor does the rest of releasing: buffer, multi list, windows,
// leaving the world and the dynamic-object list.
void CDynamicObj::Release()
{
    // Emptying the object first keeps its destructor from releasing nested contents level by
    // level. The handle is needed because one of those releases can free this very object, after
    // which no member may be touched.
    if (IsContainer() && !static_cast<const CContainerObj*>(this)->HoldsNothing()) {
        const ObjRef<CDynamicObj> self(this);
        ReleaseHeld(this);
        if (!self.Get())
            return; // taken along by what it held
    }
    if (pooled)
        ReturnDynamicObj(this);
    else
        delete this;
}

void CDynamicObj::DetachWindows()
{
    for (CGump*& w : attachedWindows) {
        // A slot may still name a window that now belongs to another object, so only a window that
        // gives this one as its owner is made to forget it.
        if (WindowOpen(w) && g_links.windowOwner(w) == this)
            g_links.clearWindowOwner(w);
        w = nullptr;
    }
    if (ownsWindows) {
        ownsWindows = false;
        if (auto link = LinkOrReport(g_links, &WorldObjectLinks::forgetWindowsOwnedBy, g_noWindows))
            link(this);
    }
}

void CDynamicObj::FreeOwnedBuffer()
{
    if (ownedBuffer)
        MemoryManager::FreeMem(ownedBuffer, "owned buffer");
    ownedBuffer = nullptr;
}

void CDynamicObj::LinkDynamic()
{
    // The flag keeps a second call from counting and indexing the object twice.
    if (inDynamicList)
        return;
    LinkAtHead(g_dynHead, this, &CDynamicObj::dynNext, &CDynamicObj::dynPrev);
    inDynamicList = true;
    ++g_dynamicCount;
    IndexSerial(this);
    if (!owner)
        JoinLoose();
}

void CDynamicObj::JoinLoose()
{
    // An object outside the dynamic list stays out of this one as well, even when Detach calls
    // this for it.
    if (inLooseList || !inDynamicList)
        return;
    LinkAtHead(g_looseHead, this, &CDynamicObj::looseNext, &CDynamicObj::loosePrev);
    inLooseList = true;
}

void CDynamicObj::LeaveLooseForOwner()
{
    if (!inLooseList || IsMobile())
        return;
    UnlinkFrom(g_looseHead, this, &CDynamicObj::looseNext, &CDynamicObj::loosePrev);
    inLooseList = false;
}

void CDynamicObj::UnlinkDynamic()
{
    if (!inDynamicList)
        return;
    UnindexSerial(this);
    --g_dynamicCount;
    // The flag decides here, not the owner, because a mobile with an owner is still on the loose
    // list and LeaveLooseForOwner would not take it off.
    if (inLooseList)
        UnlinkFrom(g_looseHead, this, &CDynamicObj::looseNext, &CDynamicObj::loosePrev);
    inLooseList = false;
    UnlinkFrom(g_dynHead, this, &CDynamicObj::dynNext, &CDynamicObj::dynPrev);
    inDynamicList = false;
}

// Files the object anew as the newest of its new serial. With serial written directly it would
// stay under the old number, where FindDynamicObject passes over it.
void CDynamicObj::SetSerial(uint32_t newSerial)
{
    if (inDynamicList)
        UnindexSerial(this);
    serial = newSerial;
    if (inDynamicList)
        IndexSerial(this);
}

void CDynamicObj::AddToWorld(int x, int y, int zz)
{
    // Contents are chained through worldNext and worldPrev, the same fields the world list uses.
    // An item still in a container would have that chain overwritten by the call below.
    if (owner)
        TakeOutOfPlace(); // out of its container or off its wearer
    CObj::AddToWorld(x, y, zz);
}

// The layer number is not enough, since an item keeps its old value after being taken off. The
// owner's slot must point back at this very item.
bool CDynamicObj::IsEquipped() const
{
    if (!owner)
        return false;
    if (owner->IsMobile())
        return static_cast<const CMobile*>(owner)->LayerItem(layer) == this;
    if (owner->IsCorpse())
        return static_cast<const CCorpse*>(owner)->LayerItem(layer) == this;
    return false;
}

// Status bit 0x20 lifts the weight limit. Without it a weight of 90 still passes and 91 does not.
bool CDynamicObj::IsLiftable() const
{
    return (statusFlags & 0x20) != 0 || TileData::Item(artId + artOffset).weight <= 90;
}

// The object owns its component list, so the list replaced here is deleted. Setting the same list
// again must do nothing, or the list would be deleted while still in use.
void CDynamicObj::SetMultiList(CMultiCompList* list)
{
    if (multiList == list)
        return;
    delete multiList;
    multiList = list;
}

void CDynamicObj::MoveTo(int x, int y, int zz)
{
    // An object outside the world only gets the coordinates and does not enter it.
    if (inWorld)
        AddToWorld(x, y, zz);
    else
        SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(zz));
}

bool CDynamicObj::EnsureMultiComps(int multiId)
{
    // A list that is already there is kept whatever its id, so PlaceMulti drops the list of
    // another multi before it calls this. Success is judged by whether a list exists afterwards.
    if (!multiList)
        MruvuVanager::LoadMulti(multiId, this);
    return multiList != nullptr;
}

CMultiCompList* CDynamicObj::PlaceMultiComps(int x, int y, int zz)
{
    return multiList ? multiList->Place(x, y, zz) : nullptr;
}

void CDynamicObj::PlaceMulti(int x, int y, int zz, int multiId)
{
    if (multiList && multiList->multiId != multiId)
        SetMultiList(nullptr);
    // Without components the object is still moved to the place on its own.
    if (!EnsureMultiComps(multiId)) {
        MoveTo(x, y, zz);
        return;
    }
    // Nothing is placed again if the components are out and the object is drawn at this very spot.
    // One that has left the draw list or the world goes through the full placement even with the
    // same coordinates.
    if (multiList->placed && inList && inWorld && locX == x && locY == y && z == zz)
        return;
    MoveTo(x, y, zz);
    multiList->Place(x, y, zz);
}

// ---------------------------------------------------------------- containers

CContainerObj::~CContainerObj()
{
    // The corpse or mobile part is destroyed by now, so its own RemoveFromDrawList, which releases
    // the component chain, is out of reach. The chain is dealt with below instead.
    if (inWorld)
        CObj::RemoveFromWorld();
    if (CGump* window = containerWindow; WindowOpen(window)) {
        containerWindow = nullptr;
        g_links.clearWindowOwner(window); // the window goes with its container, not the other way round
        g_links.deleteWindow(window);
    }
    containerWindow = nullptr;
    while (bigMobComponents) {
        CBigMobComponent* c = bigMobComponents;
        if (!KS_VALID_POINTER(c)) {
            KSReport::error("%s", "CContainerObj::~CContainerObj: either pointer 'bigMobComponents' is not valid, or "
                                  "the data it points to is not valid. breaking out of loop.\n");
            bigMobComponents = nullptr;
            break;
        }
        c->Release();
        if (bigMobComponents == c) // the component did not unlink itself
            bigMobComponents = c->nextMobComp;
    }
    ReleaseContents();
}

void CContainerObj::ReleaseContents()
{
    // Detach moves contents on to the next item, and that ends the loop. It acts only on items
    // whose owner is this container, so whatever is in contents must name it as owner. Mobiles are
    // let out alive.
    while (CDynamicObj* item = contents) {
        Detach(item);
        if (!item->IsMobile())
            item->Release();
    }
}

// Owner chains are no longer than the nesting bound (NestingAllows); the
// walks up them stop one past it all the same.
bool IsInside(const CDynamicObj* item, const CDynamicObj* container)
{
    // An object does not count as inside itself, so callers such as AddItem test for equality
    // separately.
    const CDynamicObj* o = item;
    for (int depth = 0; o && depth <= bounds::kNestingDepth; ++depth) {
        if (o->owner == container)
            return true;
        o = o->owner;
    }
    return false;
}

int NestingDepth(const CDynamicObj* o)
{
    // An object without an owner has depth 0; an item in a backpack worn by a mobile has depth 2.
    int depth = 0;
    for (const CDynamicObj* up = o->owner; up && depth <= bounds::kNestingDepth; up = up->owner)
        ++depth;
    return depth;
}

const CDynamicObj* Outermost(const CDynamicObj* o)
{
    // Gives back o itself when it has no owner; o must not be null.
    for (int depth = 0; o->owner && depth <= bounds::kNestingDepth; ++depth)
        o = o->owner;
    return o;
}

bool CContainerObj::HoldsNothing() const
{
    // Layers count as well as contents, so a mobile with an empty contents list that wears
    // something still holds something.
    if (contents)
        return false;
    for (int layer = 0; layer < LayerCount(); ++layer)
        if (LayerItem(layer))
            return false;
    return true;
}

bool CContainerObj::AddItem(CDynamicObj* item)
{
    // A container cannot go into something that lies inside it, as the owner chain would then
    // close into a loop.
    if (!item || item == this || IsInside(this, item)) {
        KSReport::error("CContainerObj::AddItem: item 0x%08x cannot go inside container 0x%08x.\n",
                        item ? item->serial : 0u, serial);
        return false;
    }
    // An item already in these contents is only being put in a new place. It is taken out before
    // it goes back, so a full container still accepts it.
    const bool here = item->owner == this && item->inContents;
    if (!here && contentCount >= bounds::kContainerItems) {
        g_contentsTally.Crossed(bounds::kContainerItems);
        return false;
    }
    g_contentsTally.Held();
    if (!NestingAllows(this, item))
        return false;
    // Past the last refusal: until here the item has stayed where it was. This also frees its
    // worldNext and worldPrev for the chain of contents.
    item->TakeOutOfPlace();
    item->owner = this;
    item->LeaveLooseForOwner();
    item->inContents = true;
    ++contentCount;
    // The place in the contents: vendor stock by ascending x, art 4006 by
    // descending y, spellbooks by ascending amount, others at the head.
    auto goesBefore = [&](const CObj* other) {
        if (artId == 11000)
            return other->locX >= item->locX;
        if (artId == 4006)
            return other->locY <= item->locY;
        if (IsSpellbook())
            return other->amount >= item->amount;
        return true;
    };
    // With stock at x 10, 20 and 30, a new item at x 20 passes 10 and goes in front of the equal
    // 20. The search reads locX, locY or amount now, so the caller sets them before adding the
    // item; a later change does not sort it again.
    CObj* before = contents;
    CObj* after = nullptr;
    while (before && !goesBefore(before)) {
        after = before;
        before = before->worldNext;
    }
    item->worldPrev = after;
    item->worldNext = before;
    if (before)
        before->worldPrev = item;
    if (after)
        after->worldNext = item;
    else
        contents = item;
    NoteNested(this, item);
    const bool ordered = artId == 11000 || artId == 4006 || IsSpellbook();
    if (!ordered && IsCorpse() && !owner && inList) {
        RemoveFromDrawList();
        AddToDrawList();
    }
    return true;
}

void CContainerObj::Detach(CDynamicObj* item)
{
    // An item of another owner, or of none, is left alone, so a second call for the same item
    // changes nothing.
    if (!item || item->owner != this)
        return;
    ClearLayerOf(item);
    if (!item->inWorld)
        ObjectLists::Leave(item); // a worn light leaves the light list
    if (item->inContents) {
        if (item->worldNext)
            item->worldNext->worldPrev = item->worldPrev;
        if (item->worldPrev)
            item->worldPrev->worldNext = item->worldNext;
        else
            contents = static_cast<CDynamicObj*>(item->worldNext);
        item->worldNext = item->worldPrev = nullptr;
        item->inContents = false;
        --contentCount;
    }
    item->owner = nullptr;
    item->JoinLoose();
    // nestBelow goes down only when the holder is empty, and the holders above are not told. It is
    // thus an upper bound on the levels below, not their exact number.
    if (HoldsNothing())
        nestBelow = 0;
}

// ---------------------------------------------------------------- CMapObj

CMapObj::~CMapObj()
{
    if (WindowOpen(mapWindow))
        g_links.deleteWindow(mapWindow);
    mapWindow = nullptr;
}

int CMapObj::EditCoursePoint(int op, int index, int x, int y)
{
    // Append, insert, remove and clear return the number of pins left, change returns the index,
    // and a refused edit returns -1. Insert takes an index equal to the count, meaning the end,
    // while change and remove need an existing pin: with three pins, inserting at 3 gives 4 and
    // removing at 3 gives -1.
    const int count = static_cast<int>(course.size());
    const CoursePoint p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    switch (op) {
    case kAppend:
    case kInsert:
        if (count >= kMaxCoursePoints) {
            g_pinsTally.Crossed(bounds::kCoursePoints);
            return -1;
        }
        g_pinsTally.Held();
        if (op == kAppend) {
            course.push_back(p);
        } else {
            if (index < 0 || index > count)
                return -1;
            course.insert(course.begin() + index, p);
        }
        return static_cast<int>(course.size());
    case kChange:
        if (index < 0 || index >= count)
            return -1;
        course[static_cast<size_t>(index)] = p;
        return index;
    case kRemove:
        if (index < 0 || index >= count)
            return -1;
        course.erase(course.begin() + index);
        return static_cast<int>(course.size());
    case kClear:
        course.clear();
        return 0;
    default:
        return op - 1;
    }
}

// ---------------------------------------------------------------- CCorpse

CCorpse::CCorpse(uint32_t corpseSerial, int art) : CContainerObj(corpseSerial, art, 0, true) {}

// The layers have to be released here: when ~CContainerObj runs the slots are gone, and Detach no
// longer reaches this class's ClearLayerOf. The same holds for CMobile.
CCorpse::~CCorpse() { ReleaseLayers(this, layers, kLayers); }

bool CCorpse::SetLayerItem(int slot, CDynamicObj* item)
{
    return PutOnLayer(this, layers, kLayers, slot, item, "CCorpse::SetLayerItem");
}

CDynamicObj* CCorpse::LayerItem(int slot) const
{
    return slot >= 0 && slot < kLayers ? layers[slot] : nullptr;
}

void CCorpse::ClearLayerOf(CDynamicObj* item)
{
    for (auto& l : layers)
        if (l == item)
            l = nullptr;
}

// ---------------------------------------------------------------- corpse and mobile filing

namespace {
constexpr const char* kCorpseChainFreed = "CCorpse::RemoveFromDrawList: bigMobComponents == "
                                          "reinterpret_cast<CBigMobComponent*>(0xdddddddd). code would have "
                                          "crashed. continuing...\n";
constexpr const char* kMobileChainFreed = "CMobile::RemoveFromDrawList(): bigMobComponents == "
                                          "reinterpret_cast<CBigMobComponent*>(0xdddddddd). code would have "
                                          "crashed. continuing...\n";
} // namespace

void CCorpse::AddToDrawList() { FileSprite(this, false, 0, false, true, kCorpseChainFreed); }

void CCorpse::RemoveFromDrawList()
{
    // The chain is released without looking at inList, unlike in the mobile version, which returns
    // first when the mobile is not listed.
    CBigMobComponent::ReleaseChain(this, kCorpseChainFreed);
    BaseRemoveFromDrawList("CCorpse::RemoveFromDrawList: code would have asserted because "
                           "'DrawMapThingie::table[locY][locX] == this' evaluates to 0. (seen rarely; table "
                           "repaired)\n");
}

void CMobile::AddToDrawList()
{
    // Others hold their destination cell while stepping, the player its start.
    const bool stepping = IsPlayer() ? Walker::frameIndex != 0 : framesLeft != 0;
    FileSprite(this, IsPlayer(), direction, stepping, artId < 400, kMobileChainFreed);
}

void CMobile::RemoveFromDrawList()
{
    if (!inList)
        return;
    CBigMobComponent::ReleaseChain(this, kMobileChainFreed);
    BaseRemoveFromDrawList("CMobile::RemoveFromDrawList(): code would have asserted because "
                           "'DrawMapThingie::table[locY][locX] == this' evaluates to 0\n");
}

// ---------------------------------------------------------------- CMobile

CMobile::CMobile(uint32_t mobileSerial, int body, int offset) : CContainerObj(mobileSerial, body, offset, true)
{
    // A mobile is on this list from construction on, in the world or not, so walks that want only
    // those in the world test inWorld.
    LinkAtHead(g_mobHead, this, &CMobile::mobNext, &CMobile::mobPrev);
    ++g_mobileCount;
}

CMobile::~CMobile()
{
    // The mask drops the top bit that StartDeath sets: 0x80001234 becomes 0x00001234.
    DeathTable::RemoveMobile(serial & 0x7FFFFFFF);
    // StopAnimation would not do here, as the endAnimation link can release a dying mobile, and
    // this one is already being destroyed.
    ClearAnimation(); // its sequences move on below, once it is unlisted
    uint32_t tradeContainer = 0;
    if (WindowOpen(tradeWindow) && g_links.tradeContainer(tradeWindow, &tradeContainer)) {
        PacketBuf<32> packet;
        // Built and sent before the window is deleted, since the container's serial comes from
        // that window.
        BuildSecureTradePacket(packet, 1, tradeContainer, 0, 0);
        CClientSock::Send(CApp::pClientSock, packet);
        g_links.deleteWindow(tradeWindow);
    }
    tradeWindow = nullptr;
    for (CGump* g : ownedWindows)
        if (WindowOpen(g))
            g_links.deleteWindow(g);
    ownedWindows.clear();
    CloseGumpsOwnedBy(this);
    ownsWindows = false; // none is left to forget it
    ReleaseLayers(this, layers, kLayers);
    UnlinkFrom(g_mobHead, this, &CMobile::mobNext, &CMobile::mobPrev);
    --g_mobileCount;
    // unlisted now, so a waiting sequence skips it
    if (auto link = LinkOrReport(g_links, &WorldObjectLinks::forgetMobileEffects, g_noEffects))
        link(this);
}

bool CMobile::SetLayerItem(int slot, CDynamicObj* item)
{
    if (!PutOnLayer(this, layers, kLayers, slot, item, "CMobile::SetLayerItem"))
        return false;
    // Both flags are derived from layers 25, 1 and 2. ClearLayerOf works them out again as well,
    // and any other code that changes the layers must do the same.
    mounted = layers[25] != nullptr;
    holding = layers[1] != nullptr || layers[2] != nullptr;
    return true;
}

CDynamicObj* CMobile::LayerItem(int slot) const
{
    return slot >= 0 && slot < kLayers ? layers[slot] : nullptr;
}

void CMobile::ClearLayerOf(CDynamicObj* item)
{
    for (auto& l : layers)
        if (l == item)
            l = nullptr;
    mounted = layers[25] != nullptr;
    holding = layers[1] != nullptr || layers[2] != nullptr;
}

int CMobile::BodyArt(int body)
{
    // Pairs of body and art, searched in order. Body 200 gives 8479, so its image id is 8479 +
    // 0x4000; a body not in the table gives -1, which GetArtImageId passes on.
    static const int kTable[][2] = {{5, 8477},   {6, 8474},   {200, 8479}, {201, 8475}, {204, 8484}, {205, 8485},
                                    {211, 8472}, {212, 8478}, {214, 8473}, {217, 8476}, {225, 8482}, {226, 8480},
                                    {228, 8481}, {238, 8483}, {291, 8486}, {292, 8487}};
    for (const auto& row : kTable)
        if (row[0] == body)
            return row[1];
    return -1;
}

int CMobile::GetArtImageId() const
{
    const int art = BodyArt(artId);
    return art < 0 ? -1 : art + 0x4000;
}

void CMobile::PlayAnimation(int act, int frames, int dly, int repeats, int rev, int repeatOn)
{
    // When a sequence is being recorded the animation goes into it and does not start now. Without
    // the link, or with nothing recording, it starts at once.
    if (!g_links.recordAnimation)
        g_noSequences.report();
    else if (g_links.recordAnimation(this, act, frames, dly, repeats, rev, repeatOn))
        return;
    StartAnimation(act, frames, dly, repeats, rev, repeatOn);
}

void CMobile::StartAnimation(int act, int frames, int dly, int repeats, int rev, int repeatOn)
{
    // A mobile already on the list takes up no further place, so the bound is tested only for one
    // that would be added.
    if (!onAnimatingList) {
        if (g_animating.size() >= static_cast<size_t>(bounds::kRunningAnimations)) {
            // The oldest running animation ends as if it had played out: a
            // death's fall may release its mobile, so this one is looked up
            // again after it.
            g_animationsTally.Crossed(bounds::kRunningAnimations);
            const ObjRef<CMobile> self(this);
            // After a true result oldest may be gone and is not touched again. False means it was
            // listed without animating, and ClearAnimation then takes it off the list to make
            // room.
            if (CMobile* oldest = g_animating.front(); !oldest->StopAnimation())
                oldest->ClearAnimation();
            if (!self.Get())
                return;
        } else {
            g_animationsTally.Held();
        }
    }
    lastChange = os::GetTickCount();
    // Remembered before the removal, so that a listed mobile is filed again at the end even if it
    // is not in the world.
    const bool wasListed = inList != 0;
    if (wasListed)
        RemoveFromDrawList();
    action = static_cast<uint16_t>(act);
    frameCount = static_cast<uint16_t>(frames);
    delay = static_cast<uint16_t>(dly);
    reverse = static_cast<uint16_t>(rev);
    repeatFlag = static_cast<uint16_t>(repeatOn);
    repeatCount = static_cast<uint16_t>(repeats);
    animating = 1;
    delayCounter = 0;
    // In reverse the animation starts at its last frame and last repeat: 5 frames and 2 repeats
    // begin at frame 4, repeat 1. Counts of 0 start at 0 instead of wrapping to 65535.
    if (rev) {
        currentFrame = static_cast<uint16_t>(frames > 0 ? frames - 1 : 0);
        repeatCounter = static_cast<uint16_t>(repeats > 0 ? repeats - 1 : 0);
    } else {
        currentFrame = 0;
        repeatCounter = 0;
    }
    if (!onAnimatingList) {
        animatingPlace = g_animating.insert(g_animating.end(), this);
        onAnimatingList = true;
    }
    if (wasListed || inWorld)
        AddToDrawList();
}

bool CMobile::StopAnimation()
{
    if (!animating)
        return false;
    // Ending a death fall can release the mobile, so neither this method after the link nor its
    // caller may rely on the object still being there.
    if (g_links.endAnimation) {
        g_links.endAnimation(this);
        return true;
    }
    g_noAnimationEnd.report();
    ClearAnimation();
    return true;
}

void CMobile::ClearAnimation()
{
    animating = 0;
    // animatingPlace is a valid iterator only while onAnimatingList is set, so the flag must be
    // tested before the erase and cleared after it.
    if (onAnimatingList)
        g_animating.erase(animatingPlace);
    onAnimatingList = false;
}

void CMobile::StartDeath(uint32_t corpseSerial, int fallFlag)
{
    // The top bit moves the mobile to another serial, 0x00001234 to 0x80001234, so a search for
    // the old number no longer finds it while it falls.
    SetSerial(serial | 0x80000000u);
    if (corpseSerial)
        DeathTable::Add(corpseSerial, serial, direction, fallFlag);
    int act = 0, frames = 5;
    // The body picks the fall: body 400 gets action 0x80 + 21 = 149 with fallFlag and 150 without.
    // Bodies 150 to 199 have a single fall of 15 frames whatever the flag. StepSound and
    // ShowStepFrame take the action modulo 128, which drops the 0x80 again.
    if (artId < 150) {
        act = 0x80 + (fallFlag ? 2 : 3);
    } else if (artId < 200) {
        act = 0x80 + 8;
        frames = 15;
    } else if (artId < 400) {
        act = 0x80 + (fallFlag ? 8 : 12);
    } else {
        act = 0x80 + (fallFlag ? 21 : 22);
    }
    StartAnimation(act, frames, 0, 1, 0, 0); // a death falls at once, also while a sequence records
}

int CMobile::StepSoundFor(int stepAction, int frame)
{
    // Two frames of an action have a sound; the others give 0, which PlayStepSound takes as
    // silence.
    if ((stepAction >= 0 && stepAction <= 7) || stepAction == 23)
        return frame == 1 ? 299 : frame == 6 ? 300 : 0;
    if (stepAction == 24)
        return frame == 1 ? 297 : frame == 3 ? 298 : 0;
    return 0;
}

int CMobile::StepSound() const
{
    // Only bodies 400 to 999 have step sounds, and not while they are ghosts, idle or marked with
    // status bit 0x80.
    if (artId >= 1000 || artId < 400 || IsGhost() || idle || (statusFlags & 0x80))
        return 0;
    if (!configSettings().footsteps)
        return 0;
    // The player's run state and frame counter belong to walking.
    const bool isRunning = IsPlayer() ? Walker::IsRunning() : running != 0;
    const int counter = IsPlayer() ? Walker::FrameCounter() : frameCounter;
    const bool isMounted = layers[25] != nullptr;
    int act = 0, cycle = 10;
    if (isMounted) {
        act = isRunning ? 24 : 23;
        cycle = 5;
    } else {
        act = isRunning ? 4 : 0;
        if (IsPlayer() && layers[1] && (TileData::Item(layers[1]->artId).flags & TileFlag::LightSource))
            act += 2;
    }
    // The frame runs from 0 to 8 on foot and 0 to 3 mounted. Counter 10 on foot gives frame 1 and
    // sound 299; counter 7 on a running mount gives frame 3 and sound 298.
    int frame = counter % (cycle - 1);
    // A running animation replaces the walking frame and action, so a death fall with action 149
    // becomes 21, which has no step sound.
    if (animating) {
        frame = currentFrame;
        act = (action + repeatCounter) % 128;
    }
    return StepSoundFor(act, frame);
}

void CMobile::PlayStepSound()
{
    const int sound = StepSound();
    if (!sound)
        return;
    if (!g_links.playSound || !g_links.playSoundAt)
        g_noStepSounds.report();
    else if (IsPlayer())
        g_links.playSound(sound, 0, -1000, false, 14, true);
    else
        g_links.playSoundAt(sound, locX, locY, z, 1.0f, false, 14, true);
}

void CMobile::ShowStepFrame()
{
    const int counter = IsPlayer() ? Walker::FrameCounter() : frameCounter;
    // Packs what is being shown into one number. An animation sets bit 30 and puts the action
    // above bit 16 and the frame below it, so action 4 at frame 6 gives 0x40040006. The walking
    // counter has bit 30 masked off, so the two kinds cannot be equal.
    const int32_t step = animating ? static_cast<int32_t>(0x40000000 | ((action + repeatCounter) % 128) << 16 |
                                                          (currentFrame & 0xFFFF))
                                   : (counter & 0x3FFFFFFF);
    // Showing the same frame again ends here, so its sound plays once however often this is
    // called.
    if (step == lastStepFrame)
        return;
    lastStepFrame = step;
    PlayStepSound();
}

int CMobile::GetNotoriety() const
{
    // The hundreds are a mark on top of the value: 103 reads as 3 and also calls the link. The
    // stored number is not reduced, so another read calls it again. IsSafeToHelp takes the
    // remainder itself and has no such effect.
    if (notoriety >= 100) {
        if (auto link = LinkOrReport(g_links, &WorldObjectLinks::clearCriminalWarning, g_noCriminalWarning))
            link();
    }
    return notoriety % 100;
}

void CMobile::SetNotoriety(int value)
{
    notoriety = value;
    if (inList)
        MarkDirty();
}

bool CMobile::IsSafeToHelp() const
{
    const int n = notoriety % 100;
    return n != 4 && n != 5 && n != 6;
}

void CPlayerMobile::SetNotoriety(int value)
{
    // Every walk's answer repeats it: the mobiles' look changes only with it.
    if (value == notoriety)
        return;
    notoriety = value;
    // The player is on the mobile list too, so its own sprite is marked by the same loop.
    for (CMobile* m = g_mobHead; m; m = m->mobNext)
        if (m->inList)
            m->MarkDirty();
}

CPlayerMobile::~CPlayerMobile()
{
    // The test keeps the end of an old player object from clearing a pointer that already names
    // another one.
    if (CApp::pPlayer == this)
        CApp::pPlayer = nullptr;
}

// ---------------------------------------------------------------- CPreviewObj

CPreviewObj::CPreviewObj(int art, int x, int y) : CPreviewObj(art, x, y, CObjectManager::GetTopZAt(x, y)) {}

CPreviewObj::CPreviewObj(int art, int x, int y, int z) : CObj(art)
{
    previewNext = g_previewHead;
    if (g_previewHead)
        g_previewHead->previewPrev = this;
    g_previewHead = this;
    // Set before the object enters the world, because filing it for drawing reads tile flags and
    // height through artOffset.
    artOffset = 0;
    AddToWorld(x, y, z);
}

// Only the preview list is left here; ~CObj runs next and takes the object out of the world.
CPreviewObj::~CPreviewObj()
{
    if (previewNext)
        previewNext->previewPrev = previewPrev;
    if (previewPrev)
        previewPrev->previewNext = previewNext;
    else if (g_previewHead == this)
        g_previewHead = previewNext;
    previewNext = previewPrev = nullptr;
}

CPreviewObj* PreviewListHead() { return g_previewHead; }

// ---------------------------------------------------------------- lists

CObj* WorldListHead() { return g_worldHead; }
CObj* WorldListTail() { return g_worldTail; }
CDynamicObj* DynamicListHead() { return g_dynHead; }
CDynamicObj* LooseListHead() { return g_looseHead; }
int DynamicObjectCount() { return g_dynamicCount; }

CDynamicObj* FindDynamicObject(uint32_t serial)
{
    const auto at = g_bySerial.find(serial);
    for (CDynamicObj* o = at == g_bySerial.end() ? nullptr : at->second; o; o = o->sameSerialNext)
        if (o->serial == serial) // not one whose serial was changed without SetSerial
            return o;
    return nullptr;
}
CMobile* MobileListHead() { return g_mobHead; }
int MobileCount() { return g_mobileCount; }
const std::list<CMobile*>& AnimatingMobiles() { return g_animating; }

void ReleaseWorldList()
{
    // Components in the world are released as world objects, not again by
    // their lists; those the range took out of it are in no world list, so
    // their lists release them.
    for (CDynamicObj* d = g_dynHead; d; d = d->dynNext) {
        CMultiCompList* list = d->MultiList();
        if (!list)
            continue;
        for (CMultiCompList::Node* n = list->first; n; n = n->next)
            if (n->comp && !n->comp->inWorld) {
                n->comp->Release();
                n->comp = nullptr;
            }
        // From here on the list leaves its components alone when it is released, and those in the
        // world are left to the loop below.
        list->SetKeep(true);
    }
    // The head is read anew each time, since one release can take other objects along and a saved
    // next pointer might be gone. The loop relies on ~CObj leaving the world list, which it does
    // only while CApp::quitting is unset.
    while (g_worldHead)
        g_worldHead->Release();
}

void ForEachWorldObjectAt(int x, int y, const std::function<void(CObj*)>& fn)
{
    // fn must not move or release the object it gets, because the next link is read after it
    // returns. Mobiles are not in the cell index, so the whole mobile list is walked for them,
    // after the cell's objects.
    auto it = g_byCell.find(CellKey(x, y));
    for (CObj* o = it == g_byCell.end() ? nullptr : it->second; o; o = o->cellNext)
        if (o->locX == x && o->locY == y)
            fn(o);
    for (CMobile* m = g_mobHead; m; m = m->mobNext)
        if (m->inWorld && m->locX == x && m->locY == y)
            fn(m);
}

void RefileWorldCell(CObj* o)
{
    // For a location that was changed without AddToWorld: the object moves to the cell of its
    // present coordinates. One that is not in the index is not added.
    if (o && o->inCellIndex)
        JoinCell(o);
}

CObj* StaticListHead() { return g_staticHead; }

CObj* FindObjectSpanning(int x, int y, int height)
{
    CObj* newest = nullptr;
    ForEachWorldObjectAt(x, y, [&](CObj* o) {
        // The base counts and the top does not: z 10 with height 5 covers 10 to 14, and height 0
        // covers nothing. Of several matches the last to enter the world wins, and moving an
        // object does not change that order.
        if (o->z <= height && height < o->z + o->GetHeight() && (!newest || o->worldOrder > newest->worldOrder))
            newest = o;
    });
    return newest;
}

void SetWorldObjectLinks(const WorldObjectLinks& links) { g_links = links; }

const WorldObjectLinks& CurrentWorldObjectLinks() { return g_links; }
