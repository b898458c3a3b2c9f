/*
 * Keeps the records tied to an object's place in the world and carries out changes of that place.
 * The death table links corpses to dying mobiles through one ordered map and two indexes that must
 * change together. Four intrusive lists run through the objects themselves; Join and Leave handle
 * the animated, foliage and light ones, while multi components have their own pair of functions.
 * Containers, worn layers and removal pass their changes on to windows, lights and bubbles through
 * g_links, which has to be set first, or the calls only report a missing feature. The range and
 * reach tests work from the resulting positions.
 */
#include "world/placement.h"

#include "core/bounds.h"
#include "core/config.h"
#include "core/memory.h"
#include "core/unavailable.h"
#include "report/report.h"
#include "world/season.h"
#include "core/app.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

namespace {
// The rows in the order they came (by the number each got), and indexes of
// them: the row of each corpse (a corpse has one), the rows of each dying
// mobile. A row is found, added and taken without a walk of the others.
using Rows = std::map<uint64_t, DeathRow>;
// The indexes can store iterators because those of a std::map survive the insertion and removal of
// other rows.
Rows g_rows;
// Numbers grow with each added row and are not reset by Clear, so map order is the order of
// arrival.
uint64_t g_nextRow = 0;
std::unordered_map<uint32_t, Rows::iterator> g_rowOfCorpse;
std::unordered_map<uint32_t, std::map<uint64_t, Rows::iterator>> g_rowsOfMobile;
BoundTally g_rowTally("DeathTable::Add", "death rows", BoundTally::Past::Refused);

// Drops the top bit, so 0x80000123 and 0x00000123 find the same rows. The row itself keeps the
// serial as it was given.
uint32_t MobileKey(uint32_t serial) { return serial & 0x7FFFFFFF; }

// Takes the row out of the table and its indexes.
DeathRow TakeRow(Rows::iterator at)
{
    // A copy, because the erase below destroys the original. Add enters each row in both indexes,
    // so the look-up by mobile finds its entry; g_rows is erased last because the iterator is
    // needed until then.
    const DeathRow row = at->second;
    g_rowOfCorpse.erase(row.corpseSerial);
    const auto mobile = g_rowsOfMobile.find(MobileKey(row.mobileSerial));
    mobile->second.erase(at->first);
    // No empty inner map may remain: FindMobile reads its begin() unchecked, and Names only counts
    // the key.
    if (mobile->second.empty())
        g_rowsOfMobile.erase(mobile);
    g_rows.erase(at);
    return row;
}

// Takes every row that names the mobile or (byCorpse) the corpse; returns
// them in their order.
std::vector<DeathRow> TakeNaming(bool byCorpse, uint32_t corpseSerial, uint32_t mobileSerial)
{
    std::map<uint64_t, Rows::iterator> naming;
    // Copied, since TakeRow erases from the inner map, and may erase that map itself, while the
    // loop below is running.
    if (const auto at = g_rowsOfMobile.find(MobileKey(mobileSerial)); at != g_rowsOfMobile.end())
        naming = at->second;
    // Keying by row number removes duplicates: a row that names both the corpse and the mobile is
    // taken once.
    if (byCorpse)
        if (const auto at = g_rowOfCorpse.find(corpseSerial); at != g_rowOfCorpse.end())
            naming.emplace(at->second->first, at->second);
    std::vector<DeathRow> taken;
    taken.reserve(naming.size());
    for (const auto& [number, row] : naming)
        taken.push_back(TakeRow(row));
    return taken;
}
} // namespace

namespace DeathTable {
int Add(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag)
{
    // A known corpse keeps its row unchanged, and the result is its zero-based position; a new row
    // returns the count instead. With three rows, adding a fourth corpse returns 4, and adding
    // that corpse again returns 3.
    if (const auto at = g_rowOfCorpse.find(corpseSerial); at != g_rowOfCorpse.end())
        return static_cast<int>(std::distance(g_rows.begin(), at->second)); // counted, within the bound
    if (g_rows.size() >= static_cast<size_t>(bounds::kDeathRows)) {
        g_rowTally.Crossed(bounds::kDeathRows);
        return -1;
    }
    g_rowTally.Held();
    const uint64_t number = g_nextRow++;
    const auto row = g_rows.emplace(number, DeathRow{corpseSerial, mobileSerial, direction, fallFlag}).first;
    g_rowOfCorpse.emplace(corpseSerial, row);
    g_rowsOfMobile[MobileKey(mobileSerial)].emplace(number, row);
    return static_cast<int>(g_rows.size());
}

const DeathRow* FindMobile(uint32_t mobileSerial)
{
    const auto at = g_rowsOfMobile.find(MobileKey(mobileSerial));
    // The inner map is ordered by row number, so this is the mobile's oldest row. The pointer
    // holds until that row is taken or the table is cleared.
    return at == g_rowsOfMobile.end() ? nullptr : &at->second.begin()->second->second;
}

bool Names(uint32_t corpseSerial, uint32_t mobileSerial)
{
    // Either match is enough; the two serials need not be in the same row. The corpse serial is
    // compared whole, the mobile's without its top bit.
    return g_rowOfCorpse.count(corpseSerial) || g_rowsOfMobile.count(MobileKey(mobileSerial));
}

std::vector<DeathRow> Take(uint32_t corpseSerial, uint32_t mobileSerial)
{
    return TakeNaming(true, corpseSerial, mobileSerial);
}

const DeathRow* FindCorpse(uint32_t corpseSerial)
{
    const auto at = g_rowOfCorpse.find(corpseSerial);
    return at == g_rowOfCorpse.end() ? nullptr : &at->second->second;
}

void RemoveMobile(uint32_t mobileSerial)
{
    // With byCorpse false the 0 is not looked up, so only the mobile selects rows.
    TakeNaming(false, 0, mobileSerial);
}

void Clear()
{
    g_rows.clear();
    g_rowOfCorpse.clear();
    g_rowsOfMobile.clear();
}
int Count() { return static_cast<int>(g_rows.size()); }
} // namespace DeathTable

// ---------------------------------------------------------------- links

namespace {
PlacementLinks g_links;
UnavailableFeature g_noBubbles("the placement's bubbles");
UnavailableFeature g_noWindows("the placement's windows");
UnavailableFeature g_noLights("the placement's light drawing");

// Calls a link that answers nothing, or reports once that its side is missing.
template <class... Params, class... Args> void Call(UnavailableFeature& side, void (*link)(Params...), Args... args)
{
    // The two parameter packs are deduced separately, so an argument that merely converts to the
    // link's parameter type is accepted.
    if (link)
        link(args...);
    else
        side.report();
}

void DirtyLight(const CObj* o) { Call(g_noLights, g_links.dirtyLight, o); }

// Calls a bubble link on a speaker that has bubbles; without any there is
// nothing to trim or delete.
void OnBubbles(void (*link)(CObj*), CObj* speaker)
{
    if (speaker->OverheadTexts().empty())
        return;
    if (link)
        link(speaker);
    else
        g_noBubbles.report();
}
} // namespace

void SetPlacementLinks(const PlacementLinks& links) { g_links = links; }
const PlacementLinks& CurrentPlacementLinks() { return g_links; }

// ---------------------------------------------------------------- objects

namespace {
CObj* g_animHead = nullptr;
CObj* g_foliageHead = nullptr;
CObj* g_lightHead = nullptr;
CObj* g_multiHead = nullptr;

// Names the fields one list uses, so that Push and Unlink can serve all four. An object can be in
// several lists at once, since each has its own links and flag.
struct ListLinks {
    CObj* CObj::*next;
    CObj* CObj::*prev;
    bool CObj::*member;
    CObj** head;
};
const ListLinks kAnim{&CObj::animNext, &CObj::animPrev, &CObj::inAnimList, &g_animHead};
const ListLinks kFoliage{&CObj::foliageNext, &CObj::foliagePrev, &CObj::inFoliageList, &g_foliageHead};
const ListLinks kLight{&CObj::lightNext, &CObj::lightPrev, &CObj::inLightList, &g_lightHead};
const ListLinks kMulti{&CObj::multiNext, &CObj::multiPrev, &CObj::inMultiList, &g_multiHead};

void Push(CObj* o, const ListLinks& l)
{
    // The flag makes a repeated push harmless; linking an object twice would corrupt the chain.
    if (o->*l.member)
        return;
    o->*l.prev = nullptr;
    o->*l.next = *l.head;
    if (*l.head)
        (*l.head)->*l.prev = o;
    *l.head = o;
    o->*l.member = true;
}

void Unlink(CObj* o, const ListLinks& l)
{
    if (!(o->*l.member))
        return;
    if (o->*l.next)
        (o->*l.next)->*l.prev = o->*l.prev;
    // Without a previous object, o should be the head; the head moves on only if it really is o.
    if (o->*l.prev)
        (o->*l.prev)->*l.next = o->*l.next;
    else if (*l.head == o)
        *l.head = o->*l.next;
    // Both links are cleared, so a walk that may remove the current object has to fetch the next
    // one first.
    o->*l.next = o->*l.prev = nullptr;
    o->*l.member = false;
}

bool InRanges(int art, std::initializer_list<std::pair<int, int>> ranges)
{
    // Both ends are included: {6941, 6942} matches exactly two arts.
    for (const auto& r : ranges)
        if (art >= r.first && art <= r.second)
            return true;
    return false;
}

bool ShowsInCanopyless(int art) { return art == 1 || (art >= 15935 && art <= 16108); }

} // namespace

void CloseGumpsOwnedBy(const CObj* owner)
{
    if (owner)
        Call(g_noWindows, g_links.closeWindowsOwnedBy, owner);
}

CGump* FindGumpShowingObject(CObj* obj)
{
    // An object lying in the world has no owner and gets null here without the link being asked.
    if (!obj || !obj->IsDynamic() || !static_cast<CDynamicObj*>(obj)->owner)
        return nullptr;
    auto link = LinkOrReport(g_links, &PlacementLinks::windowShowing, g_noWindows);
    return link ? link(obj) : nullptr;
}

CObj* AnimatedListHead() { return g_animHead; }
CObj* FoliageListHead() { return g_foliageHead; }
CObj* LightListHead() { return g_lightHead; }
CObj* MultiCompListHead() { return g_multiHead; }

void AddMultiComp(CObj* o)
{
    if (!o)
        return;
    if (!KS_VALID_POINTER(o))
        KSReport::error("%s", "AddMultiComp: either pointer 'pObj' is not valid, or the data it points to is not "
                              "valid. the program may crash!\n");
    Push(o, kMulti);
}

void RemoveMultiComp(CObj* o)
{
    if (o)
        Unlink(o, kMulti);
}

namespace ObjectLists {
void Join(CObj* o)
{
    if (TileData::Item(o->artId).flags & TileFlag::Animated)
        Push(o, kAnim);
    if (o->GetTileFlags() & TileFlag::Foliage) {
        Push(o, kFoliage);
        // While Season::current is 3 or 4 and canopies are switched off, foliage leaves the draw
        // list unless its art is 1 or 15935 to 16108: art 15940 stays drawn, art 16109 does not.
        if ((Season::current == 3 || Season::current == 4) && !configSettings().treeCanopies &&
            !ShowsInCanopyless(o->artId) && o->inList)
            o->RemoveFromDrawList();
    }
    // Push ignores a repeat by itself; the test here also keeps DirtyLight from running again for
    // a light already listed.
    if (o->IsLightSource() && !o->inLightList) {
        Push(o, kLight);
        DirtyLight(o);
    }
}

void Leave(CObj* o)
{
    Unlink(o, kAnim);
    Unlink(o, kFoliage);
    if (o->inLightList) {
        Unlink(o, kLight);
        DirtyLight(o);
    }
}
} // namespace ObjectLists

bool IsFleshArt(int art)
{
    return InRanges(art, {{6941, 6942}, {7389, 7408}, {7583, 7588}, {7597, 7602}});
}

bool IsBloodArt(int art)
{
    return InRanges(art, {{3616, 3616},
                          {3618, 3619},
                          {4379, 4385},
                          {4622, 4630},
                          {4650, 4656},
                          {4677, 4685},
                          {4702, 4705},
                          {4719, 4722},
                          {4728, 4731},
                          {7367, 7388},
                          {7409, 7442},
                          {7570, 7582}});
}

// The leading :: selects the free function; inside the class the plain name would find this
// member, which takes no argument.
bool CObj::IsFleshArt() const { return ::IsFleshArt(artId + artOffset); }
bool CObj::IsBloodArt() const { return ::IsBloodArt(artId + artOffset); }

bool CObj::IsLightSource() const
{
    // Arts in these two ranges count as lights even without the tile flag. They are matched on
    // artId alone, without artOffset.
    return (GetTileFlags() & TileFlag::LightSource) || InRanges(artId, {{15874, 15883}, {14612, 14633}});
}

// ---------------------------------------------------------------- bubbles

void CObj::TrimOverheadTexts() { OnBubbles(g_links.trimBubbles, this); }

CBarkGump* CObj::AddOverheadText(const char* text, uint16_t textHue, int font, CGump* ownerGump, int keep)
{
    // Old bubbles are trimmed before the new one is added, so the new one is not part of that
    // trim. A null text is passed on as an empty one.
    TrimOverheadTexts();
    auto link = LinkOrReport(g_links, &PlacementLinks::addBubble, g_noBubbles);
    return link ? link(this, text ? text : "", textHue, font, ownerGump, keep) : nullptr;
}

void CObj::ClearOverheadTexts() { OnBubbles(g_links.deleteUnkeptBubbles, this); }

void CObj::DeleteOverheadTexts() { OnBubbles(g_links.deleteBubbles, this); }

CBarkGump* CObj::SetOverheadText(const char* text, uint16_t textHue, int font, CGump* ownerGump)
{
    // Goes through the link for unkept bubbles, so kept ones are not what it asks to delete; the
    // new bubble is added with keep 0.
    ClearOverheadTexts();
    auto link = LinkOrReport(g_links, &PlacementLinks::addBubble, g_noBubbles);
    return link ? link(this, text ? text : "", textHue, font, ownerGump, 0) : nullptr;
}

// ---------------------------------------------------------------- containers and layers

bool CDynamicObj::InsertIntoContainer(CContainerObj* container, int x, int y, int zz)
{
    // An item may not enter itself or anything inside it, which would close a loop of owners. The
    // test comes before TakeOutOfPlace, so a refused item stays where it was.
    if (!container || container == this || IsInside(container, this)) {
        KSReport::error("CDynamicObj::InsertIntoContainer: 0x%08x cannot go inside 0x%08x.\n", serial,
                        container ? container->serial : 0u);
        return false;
    }
    TakeOutOfPlace();
    // Inside a container the location holds the coordinates given for that container, not a map
    // cell; IsWithinRange therefore looks at the outermost holder.
    SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(zz));
    if (!container->AddItem(this))
        return false;
    Call(g_noWindows, g_links.itemEntered, this, container);
    return true;
}

bool CDynamicObj::EquipOnLayer(CMobile* mobile, int slot)
{
    if (!mobile)
        return false;
    // Refuses the mobile itself, mobiles, and an item holding the wearer.
    if (!mobile->SetLayerItem(slot, this))
        return false;
    // Slot 0 succeeds without joining the light list or telling the windows.
    if (slot == 0)
        return true;
    if (IsLightSource() && !inLightList) {
        Push(this, kLight);
        DirtyLight(this);
    }
    Call(g_noWindows, g_links.wornItemsChanged, mobile);
    return true;
}

// ---------------------------------------------------------------- leaving the world

void CDynamicObj::RemoveFromWorld()
{
    // An object that is neither in the world nor held has nothing to undo, and one that is not
    // range tracked is left alone.
    if (!rangeTracked || (!inWorld && !owner))
        return;
    // Kept in a local because the holder is still needed for the notifications after Detach.
    CContainerObj* from = owner;
    // Has to be decided before Detach, while the layer can still be compared. An item held by a
    // mobile but not found on its layer counts as being in a container.
    const bool worn = from && from->IsMobile() && static_cast<CMobile*>(from)->LayerItem(layer) == this;
    if (worn)
        from->MarkDirty();
    if (inList)
        RemoveFromDrawList();
    ObjectLists::Leave(this);

    const CObj* vendor = nullptr;
    bool inContainer = false;
    if (from) {
        if (from->IsCorpse())
            from->MarkDirty();
        inContainer = !worn;
        from->Detach(this);
        if (worn)
            Call(g_noWindows, g_links.wornItemsChanged, from);
        // The link receives the holder's own owner, and only when the holder has art 11000 and is
        // itself held.
        if (from->artId == 11000 && from->owner)
            vendor = from->owner;
    } else if (inWorld && personalLight != 0 && IsPlayer()) {
        // Takes back what the player added to the light. personalLight keeps its value, so
        // AddPersonalLightOnEntry can add the same amount again.
        Call(g_noLights, g_links.changePersonalLight, -personalLight);
    }
    CObj::RemoveFromWorld();

    if (inContainer)
        Call(g_noWindows, g_links.itemLeftContainer, this, from);
    if (vendor)
        Call(g_noWindows, g_links.vendorItemRemoved, vendor, serial);

    // The attached windows: a status bar of a party member or of the player
    // stays open, and then so does the rest.
    if (attachedWindows[0] || attachedWindows[1]) {
        auto close = LinkOrReport(g_links, &PlacementLinks::closeAttachedWindows, g_noWindows);
        // A false answer keeps both window pointers and ownedObject. With the link unset, the
        // report is made and the clean-up below still runs.
        if (close && !close(this))
            return;
    }
    attachedWindows[0] = nullptr;
    attachedWindows[1] = nullptr;
    // This object owns ownedObject; setting the pointer to null afterwards keeps a later removal
    // from deleting it twice.
    if (ownedObject && KS_VALID_POINTER(ownedObject))
        delete ownedObject;
    ownedObject = nullptr;
}

// ---------------------------------------------------------------- status and light

void CDynamicObj::SetStatusFlags(uint8_t flags)
{
    if (IsMobile()) {
        // Acts only when bit 0x80 turns on: 0x00 to 0x80 closes the windows, 0x80 to 0xC0 does
        // not. The old flags are needed for this, so statusFlags is stored last.
        if (!IsPlayer() && (flags & 0x80) && !(statusFlags & 0x80))
            CloseGumpsOwnedBy(this);
        auto* m = static_cast<CMobile*>(this);
        // Bit 0x40 sets war mode, except for a ghost, which is held at 0 whatever the flags say.
        m->warMode = m->IsGhost() ? 0 : (flags & 0x40) != 0;
    }
    statusFlags = flags;
}

void CObj::SetPersonalLight(int level)
{
    if (!IsPlayer())
        return;
    auto* self = static_cast<CDynamicObj*>(this);
    if (self->personalLight == level)
        return;
    // The link takes a difference: going from 5 to 8 sends 3, and from 8 to 5 sends -3. Outside
    // the world the level is only stored, and AddPersonalLightOnEntry sends it whole on entry.
    if (inWorld)
        Call(g_noLights, g_links.changePersonalLight, level - self->personalLight);
    self->personalLight = level;
}

void AddPersonalLightOnEntry(const CObj* o)
{
    if (!o->IsPlayer())
        return;
    const int level = static_cast<const CDynamicObj*>(o)->personalLight;
    if (level == 0)
        return;
    Call(g_noLights, g_links.changePersonalLight, level);
}

// ---------------------------------------------------------------- range

bool CObj::IsWithinRange(int range) const
{
    if (IsPlayer())
        return true;
    int x = locX, y = locY;
    if (IsMobile()) {
        const auto* m = static_cast<const CMobile*>(this);
        // A mobile with queued moves is judged by the cell of the last one, where it is heading.
        // The count is checked against the array size before it is used as an index.
        if (m->pendingCount > 0 && m->pendingCount <= CMobile::kMaxPendingMoves) {
            x = m->pending[m->pendingCount - 1].x;
            y = m->pending[m->pendingCount - 1].y;
        }
    } else if (IsDynamic()) {
        const auto* d = static_cast<const CDynamicObj*>(this);
        // A multi reaches beyond its own cell, so its extent widens the range: range 18 with
        // extent 5 tests 23.
        if (d->MultiList())
            range += d->MultiList()->extent;
        const CDynamicObj* outer = Outermost(d);
        x = outer->locX;
        y = outer->locY;
    }
    // Measures a square around the map centre: with the centre at (100, 100) and range 3, (103,
    // 97) is inside and (104, 100) is not.
    return std::abs(x - MapManager::centerX) <= range && std::abs(y - MapManager::centerY) <= range;
}

bool CObj::IsWithinReach() const
{
    // The cheap distance test comes first and spares the line of sight for far objects.
    if (!IsWithinRange(3))
        return false;
    const CObj* from = this;
    if (IsDynamic())
        from = Outermost(static_cast<const CDynamicObj*>(this));
    const CObj* player = CApp::pPlayer;
    if (!player)
        return false;
    // Sight runs from the outermost holder to a point 12 above the player's z. For a mobile it
    // starts at its current cell, although the range test may have used its last queued one.
    return MapManager::LineOfSight({from->locX, from->locY, from->z},
                                   {player->locX, player->locY, static_cast<int16_t>(player->z + 12)}, 0x40);
}

// ---------------------------------------------------------------- names

const char* CObj::GetName() const
{
    // The plural needs both the stackable flag and an amount of at least 2. The offset is part of
    // the art here, so the name follows the graphic artId + artOffset.
    const bool plural = (TileData::Item(artId + artOffset).flags & TileFlag::Stackable) && amount > 1;
    return TileData::GetArtName(artId + artOffset, plural);
}
