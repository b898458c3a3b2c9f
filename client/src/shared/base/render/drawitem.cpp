/*
 * Files drawable things into a table of cells, each cell a doubly linked list in sortKey order,
 * and takes them out again. An item gets its keys, asks HasRoom, is inserted and then marks its
 * screen box dirty; an ordinary removal marks the box first and unlinks afterwards. Beside the
 * table, file-level arrays hold each cell's tail, count and lists by kind, which have to change
 * together with the links. The part of a mobile below its feet is cut into bands, filed in cells
 * further down, that draw their owner clipped to the band. When the map centre moves, the slots of
 * cells that scrolled out are purged for the ones coming in.
 */
#include "render/drawitem.h"

#include "core/bounds.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "render/seated.h"
#include "world/map.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Looks at the pointer's own value and never reads through it, so it can be asked about a pointer
// whose target is gone.
template <class T> bool IsFreedFill(const T* p)
{
    return reinterpret_cast<uintptr_t>(p) == MemoryManager::FREED_MEMORY_PATTERN;
}

int g_repairReports = 0;

// The tail of each cell's list as the inserts and removals here left it
// (DrawMapThingie::Tail checks it before use).
CDrawItem* g_tails[DrawMapThingie::kSize][DrawMapThingie::kSize] = {};

// Coordinates wrap to their low six bits: cell 70 shares a slot with cell 6, and -1 lands on 63.
CDrawItem*& KeptTail(int cellX, int cellY) { return g_tails[cellY & 63][cellX & 63]; }

// The entries of each cell's list, counted as they are inserted and taken out.
int g_counts[DrawMapThingie::kSize][DrawMapThingie::kSize] = {};

int& CellCount(int cellX, int cellY) { return g_counts[cellY & 63][cellX & 63]; }

// The lists of each kind beside each cell's list (CellKind, one bit each).
constexpr int kCellKindCount = 2;
// The lists do not own their items, so an item has to leave them before it is freed.
std::vector<CDrawItem*> g_kindLists[kCellKindCount][DrawMapThingie::kSize][DrawMapThingie::kSize];

std::vector<CDrawItem*>& KindList(int bit, int cellX, int cellY) { return g_kindLists[bit][cellY & 63][cellX & 63]; }

unsigned CellKindsOf(const CDrawItem* item)
{
    if (item->IsLandTile())
        return kCellLand;
    if (!item->IsObj() || item->IsMobile())
        return 0;
    // The cast is reached only past the IsObj test; land tiles and mobiles have already returned.
    return IsSeatArt(static_cast<const CObj*>(item)->artId) ? unsigned{kCellSeats} : 0u;
}

// Files the item in the lists of its kinds where it goes into its cell's
// list: after every entry whose key is not above its own, as Insert does
// (a list of one kind holds land tiles alone or none, so the land tiles'
// going before equal keys of other entries does not enter).
void IndexKinds(CDrawItem* item)
{
    // The kinds are kept on the item so that removal looks in the lists it was filed in, even if
    // its art has changed since.
    item->cellKinds = static_cast<uint8_t>(CellKindsOf(item));
    for (int bit = 0; bit < kCellKindCount; ++bit) {
        if (!(item->cellKinds & (1u << bit)))
            continue;
        std::vector<CDrawItem*>& list = KindList(bit, item->filedX, item->filedY);
        // upper_bound gives the place after equal keys: with keys 0, 5, 5, 9 a new 5 goes in
        // before the 9.
        const auto at = std::upper_bound(list.begin(), list.end(), item->sortKey,
                                         [](int32_t key, const CDrawItem* e) { return key < e->sortKey; });
        list.insert(at, item);
    }
}

// Takes the item out of the lists of its kinds in the cell it was filed in.
void UnindexKinds(CDrawItem* item)
{
    for (int bit = 0; bit < kCellKindCount; ++bit) {
        if (!(item->cellKinds & (1u << bit)))
            continue;
        std::vector<CDrawItem*>& list = KindList(bit, item->filedX, item->filedY);
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }
    // With no kinds left, a second call finds nothing to do.
    item->cellKinds = 0;
}

// One entry fewer in the cell the item was filed in.
void Uncount(CDrawItem* item)
{
    int& n = CellCount(item->filedX, item->filedY);
    // Clear zeroes the counts but leaves inList set on the items, so one removed after it can meet
    // a count of 0 here.
    if (n > 0)
        --n;
    UnindexKinds(item);
}

BoundTally g_cellTally("DrawMapThingie", "things filed on one cell", BoundTally::Past::Refused);

bool SameCell(int ax, int ay, int bx, int by) { return (ax & 63) == (bx & 63) && (ay & 63) == (by & 63); }

// Takes item out of the list whose head is head (cell (cellX, cellY) when
// the item is its head), keeping that cell's tail.
void Unlink(CDrawItem* item, CDrawItem*& head, int cellX, int cellY)
{
    // The tail steps back before the links change; for a cell's only item prev is null, and so the
    // tail becomes null too. The item's own next and prev are left for the caller to reset.
    CDrawItem*& tail = KeptTail(cellX, cellY);
    if (tail == item)
        tail = item->prev;
    if (item->next)
        item->next->prev = item->prev;
    if (item->prev)
        item->prev->next = item->next;
    else if (head == item)
        head = item->next;
}

} // namespace

CDrawItem* DrawMapThingie::table[DrawMapThingie::kSize][DrawMapThingie::kSize] = {};
int DrawMapThingie::anchorX = 0;
int DrawMapThingie::anchorY = 0;
// Far enough out that the first Recenter purges the whole table: a map centre of 0 gives corner
// -32, 96 cells away.
int DrawMapThingie::lastCornerX = -128;
int DrawMapThingie::lastCornerY = -128;
uint32_t DrawMapThingie::changes = 0;
// May stay null; PurgeCell then releases mobiles other than the player without asking.
bool (*DrawMapThingie::isPartyMember)(const CDrawItem* item) = nullptr;
// True only while a band is having its owner drawn, so the owner's drawing can tell that from its
// own turn.
bool CBigMobComponent::drawingComponent = false;

// ---- CDrawItem ---------------------------------------------------------------

CDrawItem::CDrawItem() = default;

CDrawItem::~CDrawItem()
{
    if (inList)
        BaseRemoveFromDrawList();
    // Catches an item that is indexed by kind but not marked as filed; its pointer would otherwise
    // outlive it in those lists.
    if (cellKinds)
        UnindexKinds(this);
    box = Rect{};
    next = prev = nullptr;
}

void CDrawItem::Release() { delete this; }

// x - y is negative wherever y exceeds x, and kMapWidth lifts it: at (100, 130) the column key is
// kMapWidth - 30 and the depth key is 230.
void CDrawItem::ComputeKeys()
{
    columnKey = locX - locY + MapManager::kMapWidth;
    depthKey = locX + locY;
}

Rect CDrawItem::ViewBox() const
{
    return Rect{box.left - DrawManager::viewOffsetX, box.top - DrawManager::viewOffsetY,
                box.right - DrawManager::viewOffsetX, box.bottom - DrawManager::viewOffsetY};
}

// Works only on a filed item with a current box. Hence filing sets inList before calling it, and
// removal calls it before clearing inList.
void CDrawItem::MarkDirty() const
{
    if (!inList)
        return;
    ++DrawMapThingie::changes;
    Rect r = ViewBox();
    DirtyRect(&r);
}

void CDrawItem::Insert(int cellX, int cellY, bool landFirst)
{
    CDrawItem*& head = DrawMapThingie::Head(cellX, cellY);
    CDrawItem* const last = DrawMapThingie::Tail(cellX, cellY);
    CDrawItem* after = nullptr;
    // A list is in key order, with the land tiles first among equal keys: an
    // item whose key is not below the tail's goes last without a walk, a
    // land tile only after a land tile of its key.
    if (last && (last->sortKey < sortKey || (last->sortKey == sortKey && (!landFirst || last->IsLandTile())))) {
        after = last;
    } else {
        // With keys 0, 3, 3, 7 a new 3 stops at the 7 and follows the second 3. Under landFirst it
        // stops at the first 3 that is not a land tile. If it stops at once, after stays null and
        // the item becomes the head.
        for (CDrawItem* p = head; p; p = p->next) {
            if (p->sortKey > sortKey)
                break;
            if (landFirst && p->sortKey == sortKey && !p->IsLandTile())
                break;
            after = p;
        }
    }
    ++DrawMapThingie::changes;
    // Removal goes by these and not by locX and locY, since a mobile may be filed in a
    // neighbouring cell and a location can change while the item is filed. IndexKinds reads them
    // too, so they are set before it runs.
    filedX = static_cast<int16_t>(cellX);
    filedY = static_cast<int16_t>(cellY);
    ++CellCount(cellX, cellY);
    IndexKinds(this);
    prev = after;
    if (after) {
        next = after->next;
        after->next = this;
    } else {
        next = head;
        head = this;
    }
    if (next)
        next->prev = this;
    else
        KeptTail(cellX, cellY) = this;
}

// The rules differ only among equal keys: a land tile of key 0 goes before an object of key 0
// under rule A, and after it under rule B if the object was there first.
void CDrawItem::InsertRuleA(int cellX, int cellY) { Insert(cellX, cellY, IsLandTile()); }
void CDrawItem::InsertRuleB(int cellX, int cellY) { Insert(cellX, cellY, false); }

void CDrawItem::FileRuleA(int cellX, int cellY)
{
    // A full cell leaves the item unfiled with inList at 0, and the caller is not told.
    if (!DrawMapThingie::HasRoom(this, cellX, cellY))
        return;
    InsertRuleA(cellX, cellY);
    inList = 1;
    ComputeBounds();
    if (!IsHidden())
        MarkDirty();
}

void CDrawItem::AddToDrawList()
{
    // Leaving the old cell first marks the old box dirty, before the keys and bounds are computed
    // anew.
    if (inList)
        RemoveFromDrawList();
    ComputeKeys();
    sortKey = z;
    FileRuleA(locX, locY);
}

void CDrawItem::FileSprite(CContainerObj* self, bool isPlayer, int direction, bool stepping, bool components,
                           const char* freedChainWarning)
{
    CDrawItem* item = self;
    if (item->inList)
        item->RemoveFromDrawList();
    // A sprite that is not shown has been taken out above and stays out.
    if (!self->shown)
        return;
    // Components left by a purge that only unlinked the owner.
    CBigMobComponent::ReleaseChain(self, freedChainWarning);
    item->ComputeKeys();
    // AddToDrawList sorts by plain z, so the extra 1 puts a mobile over what lies at its own
    // height: at z 5 it gets key 6 and follows every entry of key 5, as well as those of key 6
    // already there.
    item->sortKey = item->z + 1;
    item->inList = 1;
    item->ComputeBounds();
    int cellX = item->locX, cellY = item->locY;
    DrawMapThingie::MobileFilingCell(isPlayer, item->locX, item->locY, direction, stepping, self->size, &cellX,
                                     &cellY);
    // inList was raised before the item had any link, so it must come down again here; a later
    // removal would otherwise search the whole table for it.
    if (!DrawMapThingie::HasRoom(item, cellX, cellY)) {
        item->inList = 0;
        return;
    }
    item->InsertRuleB(cellX, cellY);
    if (!item->IsHidden())
        item->MarkDirty();
    // Last, because the bands are cut from the owner's box and feet row and copy its keys, all of
    // which must be current.
    if (components)
        CBigMobComponent::FileBelowFeet(self, cellX, cellY);
}

void CDrawItem::RemoveFromDrawList() { BaseRemoveFromDrawList(); }

void CDrawItem::BaseRemoveFromDrawList()
{
    BaseRemoveFromDrawList("CDrawItem::RemoveFromDrawList(): code would have asserted because "
                           "'DrawMapThingie::table[locY][locX] == this' evaluates to 0. (seen rarely; table "
                           "repaired)\n");
}

void CDrawItem::BaseRemoveFromDrawList(const char* repairWarning)
{
    if (!inList)
        return;
    ++DrawMapThingie::changes;
    if (!IsHidden())
        MarkDirty();
    Uncount(this);
    CDrawItem*& head = DrawMapThingie::Head(filedX, filedY);
    // A linked item has a predecessor or is the head of its cell. One with neither is looked for
    // among the heads of all cells, and whatever follows it loses its back link to it.
    if (prev || head == this) {
        Unlink(this, head, filedX, filedY);
    } else {
        // Only the first 50 repairs are reported; the repair itself is done every time.
        if (g_repairReports < 50) {
            ++g_repairReports;
            KSReport::warning("%s", repairWarning);
        }
        for (int y = 0; y < DrawMapThingie::kSize; ++y)
            for (int x = 0; x < DrawMapThingie::kSize; ++x)
                if (DrawMapThingie::table[y][x] == this)
                    Unlink(this, DrawMapThingie::table[y][x], x, y);
        if (next)
            next->prev = prev;
    }
    // Clearing inList makes a second removal return at once.
    inList = 0;
    next = prev = nullptr;
}

// ---- CBigMobComponent ----------------------------------------------------------

CBigMobComponent::CBigMobComponent(int x, int y, int32_t top, int32_t bottom, CContainerObj* myOwner)
{
    if (!myOwner)
        KSReport::fatal("CBigMobComponent::CBigMobComponent: myOwner == NULL\n");
    locX = static_cast<int16_t>(x);
    locY = static_cast<int16_t>(y);
    bandTop = top;
    bandBottom = bottom;
    owner = myOwner;
    // The new component goes to the front of its owner's chain, so the chain runs from the latest
    // to the first.
    nextMobComp = owner->bigMobComponents;
    if (nextMobComp)
        nextMobComp->prevMobComp = this;
    owner->bigMobComponents = this;
    // Box, column key, sort key and z are copies taken now and do not follow the owner. When the
    // owner is filed again, FileSprite releases the old components and makes new ones.
    box = Rect{owner->box.left, bandTop, owner->box.right, bandBottom};
    columnKey = owner->columnKey;
    sortKey = owner->sortKey;
    depthKey = locX + locY;
    z = owner->z;
}

CBigMobComponent::~CBigMobComponent()
{
    // Done while owner is still set: IsHidden answers true without an owner, and the band's box
    // would then not be marked dirty.
    if (inList)
        BaseRemoveFromDrawList();
    const bool nextBad = IsFreedFill(nextMobComp), prevBad = IsFreedFill(prevMobComp), ownerBad = IsFreedFill(owner);
    if (nextBad)
        KSReport::warning("CBigMobComponent::~CBigMobComponent: nextMobComp == "
                          "reinterpret_cast<CBigMobComponent*>(0xdddddddd) ... code would have crashed. "
                          "continuing...\n");
    if (prevBad)
        KSReport::warning("CBigMobComponent::~CBigMobComponent: prevMobComp == "
                          "reinterpret_cast<CBigMobComponent*>(0xdddddddd) ... code would have crashed. "
                          "continuing...\n");
    if (ownerBad)
        KSReport::warning("CBigMobComponent::~CBigMobComponent: owner == reinterpret_cast<CContainerObj*>(0xdddddddd) "
                          "... code would have crashed. continuing...\n");
    // A neighbour pointer holding the freed fill is passed on as null, which ends the chain there.
    // Only a component with no predecessor may move the owner's head.
    if (nextMobComp && !nextBad)
        nextMobComp->prevMobComp = prevBad ? nullptr : prevMobComp;
    if (prevMobComp && !prevBad)
        prevMobComp->nextMobComp = nextBad ? nullptr : nextMobComp;
    else if (!prevMobComp && owner && !ownerBad && owner->bigMobComponents == this)
        owner->bigMobComponents = nextBad ? nullptr : nextMobComp;
    nextMobComp = prevMobComp = nullptr;
    owner = nullptr;
}

void CBigMobComponent::Release()
{
    if (IsFreedFill(owner)) {
        KSReport::warning("CBigMobComponent::Release: owner == reinterpret_cast<CContainerObj*>(0xdddddddd) ... code "
                          "would have crashed. continuing...\n");
        return;
    }
    delete this;
}

void CBigMobComponent::DrawClip(const Rect* clip)
{
    if (!clip)
        KSReport::fatal("CBigMobComponent::DrawClip: r == NULL\n");
    if (!owner || IsFreedFill(owner))
        return;
    // Works on a copy, so the caller's rectangle is unchanged. Band rows are world pixels: a band
    // of 500 to 544 with a view offset of 300 covers rows 200 to 244, and a clip ending at 220
    // leaves 200 to 220.
    Rect r = *clip;
    r.top = std::max(r.top, bandTop - DrawManager::viewOffsetY);
    r.bottom = std::min(r.bottom, bandBottom - DrawManager::viewOffsetY);
    drawingComponent = true;
    owner->DrawClip(&r);
    drawingComponent = false;
}

bool CBigMobComponent::IsHidden() const
{
    // A band without a usable owner counts as hidden, so it marks nothing dirty.
    if (!owner || IsFreedFill(owner))
        return true;
    return owner->IsHidden();
}

void CBigMobComponent::FileInCell(int cellX, int cellY)
{
    if (inList)
        BaseRemoveFromDrawList();
    // Without room the band stays unfiled but remains in its owner's chain, through which
    // ReleaseChain still reaches it. ComputeBounds is not called, as the constructor has set the
    // box to the band.
    if (!DrawMapThingie::HasRoom(this, cellX, cellY))
        return;
    InsertRuleA(cellX, cellY);
    inList = 1;
    if (!IsHidden())
        MarkDirty();
}

void CBigMobComponent::FileBelowFeet(CContainerObj* owner, int cellX, int cellY)
{
    const int32_t bottom = owner->box.bottom;
    int32_t top = owner->feetRow;
    // Each 44 rows go one cell further on both axes. With feet at row 300 and the box ending at
    // 400, the bands are 300 to 344, 344 to 388 and 388 to 400, in cells +1, +2 and +3. Rows
    // beyond kMaxBands bands get none.
    for (int g = 1; top < bottom && g <= kMaxBands; ++g, top += 44) {
        auto* c = new CBigMobComponent(cellX + g, cellY + g, top, std::min(bottom, top + 44), owner);
        c->FileInCell(cellX + g, cellY + g);
    }
}

void CBigMobComponent::ReleaseChain(CContainerObj* owner, const char* freedHeadWarning)
{
    while (CBigMobComponent* c = owner->bigMobComponents) {
        if (IsFreedFill(c)) {
            KSReport::warning("%s", freedHeadWarning);
            owner->bigMobComponents = nullptr;
            return;
        }
        // Read before Release, which normally frees c.
        CBigMobComponent* following = c->nextMobComp;
        c->Release();
        // Release returns without deleting when the component's own owner pointer holds the fill.
        // The head then still points at it, and moving it on keeps the loop from repeating
        // forever.
        if (owner->bigMobComponents == c) // not unlinked by its destructor
            owner->bigMobComponents = following;
    }
}

// ---- DrawMapThingie ------------------------------------------------------------

void DrawMapThingie::Clear()
{
    // Only forgets the items: none is freed, and their own links and inList stay as they were.
    for (auto& row : table)
        for (CDrawItem*& h : row)
            h = nullptr;
    for (auto& row : g_tails)
        for (CDrawItem*& t : row)
            t = nullptr;
    for (auto& row : g_counts)
        for (int& n : row)
            n = 0;
    for (auto& kind : g_kindLists)
        for (auto& row : kind)
            for (std::vector<CDrawItem*>& list : row)
                list.clear();
    ++changes;
    anchorX = anchorY = 0;
    lastCornerX = lastCornerY = -128;
}

void DrawMapThingie::PurgeCell(int x, int y)
{
    // Takes table slots, not map cells; callers apply the wrap themselves.
    if (x < 0 || x >= kSize || y < 0 || y >= kSize) {
        KSReport::error("DrawMapThingie::PurgeCell: cell (%d, %d) outside the table.\n", x, y);
        return;
    }
    CDrawItem* player = nullptr;
    CDrawItem* item = table[y][x];
    while (item) {
        CDrawItem* following = item->next;
        if (item->IsDynamic() || item->IsLandTile()) {
            UnlinkQuietly(item, x, y);
            if (item->IsPlayer()) {
                // The player is unlinked but never released. It is filed again only after the
                // walk, since it may return to this very cell and a restarted walk would meet it
                // once more.
                DrawManager::InvalidateScreen();
                player = item;
            } else if (!(item->IsMobile() && isPartyMember && isPartyMember(item))) {
                // A release may take others of the cell along (a mobile its
                // trade and the trade's containers): the walk starts again
                // from the cell's head, which holds only what is still linked.
                item->Release();
                following = table[y][x];
            }
        }
        item = following;
    }
    if (player)
        player->AddToDrawList();
}

// Unlike BaseRemoveFromDrawList it marks no box dirty and makes no search for a misplaced item;
// the caller must name the slot the item is in.
void DrawMapThingie::UnlinkQuietly(CDrawItem* item, int x, int y)
{
    ++changes;
    // Uncount also clears the kind lists; an item not marked as filed leaves those without
    // lowering the count.
    if (item->inList)
        Uncount(item);
    else
        UnindexKinds(item);
    Unlink(item, table[y & 63][x & 63], x, y);
    item->next = item->prev = nullptr;
    item->inList = 0;
}

void DrawMapThingie::PurgeAllCells()
{
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (table[y][x])
                PurgeCell(x, y);
}

void DrawMapThingie::Recenter()
{
    const int newX = MapManager::centerX - 32, newY = MapManager::centerY - 32;
    if (newX == lastCornerX && newY == lastCornerY)
        return;
    int lastX = lastCornerX, lastY = lastCornerY;
    // Across the map's edge the old corner is shifted by a whole map, so the distance is the short
    // one: from kWrapWidth - 10 to -5 the old corner becomes -10 and dx is 5.
    if (lastX + 32 < MapManager::kWrapWidth) {
        if (lastX >= MapManager::kWrapWidth - 64 && newX < 0)
            lastX -= MapManager::kWrapWidth;
        else if (lastX < 0 && newX > MapManager::kWrapWidth - 64)
            lastX += MapManager::kWrapWidth;
        if (lastY >= MapManager::kMapHeight - 64 && newY < 0)
            lastY -= MapManager::kMapHeight;
        else if (lastY < 0 && newY > MapManager::kMapHeight - 64)
            lastY += MapManager::kMapHeight;
    }
    const int dx = newX - lastX, dy = newY - lastY;
    if (std::abs(dx) >= kSize || std::abs(dy) >= kSize) {
        PurgeAllCells();
    } else {
        // Going from 100 to 103 purges slots 36 to 38, which held columns 100 to 102 and will hold
        // 164 to 166. Going back purges the same slots, now counted from the new corner, to drop
        // 164 to 166.
        const int x0 = dx > 0 ? lastX : newX, x1 = dx > 0 ? newX : lastX;
        for (int cx = x0; cx < x1; ++cx)
            for (int row = 0; row < kSize; ++row)
                PurgeCell(cx & 63, row);
        const int y0 = dy > 0 ? lastY : newY, y1 = dy > 0 ? newY : lastY;
        for (int cy = y0; cy < y1; ++cy)
            for (int col = 0; col < kSize; ++col)
                PurgeCell(col, cy & 63);
    }
    // The corner is stored without the shift, since the next call works out its own.
    lastCornerX = newX;
    lastCornerY = newY;
    anchorX = newX & 63;
    anchorY = newY & 63;
}

int DrawMapThingie::CellCount(int cellX, int cellY) { return ::CellCount(cellX, cellY); }

const std::vector<CDrawItem*>& DrawMapThingie::Of(CellKind kind, int cellX, int cellY)
{
    // Stops at the last list if no bit matches, so the index stays in range. The result is the
    // live list, and filing or removing items changes it under a caller walking it.
    int bit = 0;
    while (bit + 1 < kCellKindCount && !(kind & (1u << bit)))
        ++bit;
    return KindList(bit, cellX, cellY);
}

bool DrawMapThingie::HasRoom(const CDrawItem* item, int cellX, int cellY)
{
    // Land tiles and the player are let in even when the cell is full, but Insert counts them as
    // well. The count can therefore pass the limit, and the test below is >= rather than equality.
    if (item && (item->IsLandTile() || item->IsPlayer()))
        return true;
    if (::CellCount(cellX, cellY) >= bounds::kItemsPerCell) {
        g_cellTally.Crossed(bounds::kItemsPerCell);
        return false;
    }
    g_cellTally.Held();
    return true;
}

CDrawItem* DrawMapThingie::GetCellTail(int x, int y)
{
    // Out-of-range slots give null here, where Tail would wrap them to another cell.
    if (x < 0 || x >= kSize || y < 0 || y >= kSize)
        return nullptr;
    return Tail(x, y);
}

CDrawItem* DrawMapThingie::Tail(int cellX, int cellY)
{
    CDrawItem*& kept = KeptTail(cellX, cellY);
    // Never read through a kept item that went: the registry answers first.
    // Then it must be linked (after another, or the head), last, and filed
    // in this cell.
    if (kept && PointerRegistry::instance().IsValid(kept) && kept->inList && !kept->next &&
        (kept->prev || Head(cellX, cellY) == kept) && SameCell(kept->filedX, kept->filedY, cellX, cellY))
        return kept;
    CDrawItem* p = Head(cellX, cellY);
    while (p && p->next)
        p = p->next;
    // Keeping the walk's result lets the next call answer without a walk; an empty cell stores
    // null.
    kept = p;
    return p;
}

void DrawMapThingie::ReleasePieces()
{
    // Collected first; a piece's release frees that piece alone.
    std::vector<CDrawItem*> pieces;
    for (auto& row : table)
        for (CDrawItem* head : row)
            for (CDrawItem* p = head; p; p = p->next)
                if (p->IsBigMobComponent())
                    pieces.push_back(p);
    for (CDrawItem* p : pieces)
        p->Release();
}

std::vector<CDrawItem*> DrawMapThingie::Items()
{
    // A snapshot in slot order; its pointers hold good only until an item is released.
    std::vector<CDrawItem*> items;
    for (auto& row : table)
        for (CDrawItem* head : row)
            for (CDrawItem* p = head; p; p = p->next)
                items.push_back(p);
    return items;
}

void DrawMapThingie::MobileFilingCell(bool isPlayer, int x, int y, int direction, bool stepping, int size, int* cellX,
                                      int* cellY)
{
    if (stepping) {
        // Only the low three bits give the direction. A step only ever raises x or y: a player at
        // (10, 20) with direction 3 goes to (11, 21), and any other mobile does so with direction
        // 7.
        const int d = direction & 7;
        if (isPlayer) {
            if (d == 1 || d == 2) {
                x += 1;
            } else if (d == 3) {
                x += 1;
                y += 1;
            } else if (d == 4 || d == 5) {
                y += 1;
            }
        } else {
            if (d == 0 || d == 1) {
                y += 1;
            } else if (d == 5 || d == 6) {
                x += 1;
            } else if (d == 7) {
                x += 1;
                y += 1;
            }
        }
    }
    // Size moves the cell along a line of equal x + y: size 1 turns (11, 21) into (12, 20). Either
    // output may be null and is then skipped.
    if (cellX)
        *cellX = x + size;
    if (cellY)
        *cellY = y - size;
}
