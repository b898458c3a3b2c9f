#include "render/roof.h"

#include "report/report.h"
#include "render/drawitem.h"
#include "render/drawmgr.h"
#include "render/itemdraw.h"
#include "render/land.h"
#include "render/rle.h"
#include "render/seethrough.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <cstdlib>
#include <cstring>

int32_t roofCutLevel = 127;
int32_t roofLevel = 127;
bool foliageRecompute = false;

namespace {

constexpr int kNoCut = 127;

MobilePickTest g_mobilePickTest = nullptr;
uint8_t g_visited[64][64];

// Arts of trees drawn in several parts; the parts of one tree fade together.
struct ArtRange {
    int first, last;
};
constexpr ArtRange kMultiPartFoliage[] = {{3397, 3404}, {3405, 3411}, {3420, 3426}, {3427, 3433}, {3443, 3449},
                                          {3450, 3455}, {3463, 3467}, {3468, 3472}, {4798, 4807}};

int FoliageRange(int art)
{
    for (int i = 0; i < static_cast<int>(std::size(kMultiPartFoliage)); ++i)
        if (art >= kMultiPartFoliage[i].first && art <= kMultiPartFoliage[i].last)
            return i;
    return -1;
}

bool Overlaps(const Rect& a, const Rect& b)
{
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

uint32_t ArtFlags(const CDrawItem* e)
{
    if (!e->IsObj())
        return e->GetTileFlags();
    const auto* o = static_cast<const CObj*>(e);
    return TileData::Item(o->artId + o->artOffset).flags;
}

// A land tile before the item in its cell list that rises above the level
// (orEqual: at or above it).
bool LandAheadAbove(const CDrawItem* item, int level, bool orEqual)
{
    // A land tile goes before the other entries of its key: ahead of an
    // object or mobile is each land tile of its cell whose key is not above its own.
    for (const CDrawItem* e : DrawMapThingie::Of(kCellLand, item->filedX, item->filedY))
        if (e->sortKey <= item->sortKey && (orEqual ? e->z >= level : e->z > level))
            return true;
    return false;
}

bool ComputeFoliage(const CObj* o)
{
    const CPlayerMobile* player = CApp::pPlayer;
    if (!player)
        return false;
    const Rect& pb = player->box;
    const int playerDepth = player->locX + player->locY;
    const int depth = o->locX + o->locY;
    const int range = FoliageRange(o->artId);
    if (range < 0)
        return Overlaps(o->box, pb) && playerDepth < depth;
    const MapPoint here{o->locX, o->locY, o->z};
    for (const CObj* f = FoliageListHead(); f; f = f->foliageNext) {
        if (!f->inList || FoliageRange(f->artId) != range || !Overlaps(f->box, pb))
            continue;
        const int fDepth = f->locX + f->locY;
        if (MapManager::DistanceTo(here, f->locX, f->locY) == std::abs(f->artId - o->artId) && playerDepth < fDepth &&
            fDepth == depth)
            return true;
    }
    return false;
}

bool FoliageHidden(const CObj* o)
{
    if (!foliageRecompute)
        return o->foliageHidden;
    o->foliageHidden = ComputeFoliage(o);
    return o->foliageHidden;
}

// An entry of the cell that is a roof or a surface at height z or above
// (not a mobile, land tile or component, not hidden).
bool CoveredAbove(int cellX, int cellY, int z)
{
    return DrawMapThingie::FromTailDownTo(cellX, cellY, z - 1, [z](const CDrawItem* e) {
        if (e->z < z || e->IsMobile() || e->IsLandTile() || e->IsBigMobComponent())
            return false;
        return (ArtFlags(e) & (RoofFlag::Roof | RoofFlag::Surface)) && !e->IsHidden();
    }) != nullptr;
}

// Components are parts of a mobile's sprite and count as the mobile.
bool RoofOrPlain(const CDrawItem* e) { return !e->IsLandTile() && !e->IsMobile() && !e->IsBigMobComponent(); }

int Flood(int m, int x, int y, int referenceZ)
{
    uint8_t& seen = g_visited[y & 63][x & 63];
    if (seen)
        return m;
    seen = 1;
    // The cell's first roof within 6 of the reference, in the list's order:
    // the last one met from the tail back.
    const CDrawItem* roof = nullptr;
    DrawMapThingie::FromTailDownTo(x, y, referenceZ - 7, [&](const CDrawItem* e) {
        if (std::abs(e->z - referenceZ) <= 6 && e->IsObj() && !e->IsMobile() && (ArtFlags(e) & RoofFlag::Roof))
            roof = e;
        return false;
    });
    if (!roof)
        return m;
    if (roof->z < m)
        m = roof->z;
    m = Flood(m, x - 1, y, roof->z);
    m = Flood(m, x + 1, y, roof->z);
    m = Flood(m, x, y - 1, roof->z);
    m = Flood(m, x, y + 1, roof->z);
    return m;
}

// Whether the object image (or, without one, the land diamond) is under
// the world point.
bool ItemPixelHit(const CObj* o, int wx, int wy)
{
    if (o->artId == 1 || (o->artId >= 8600 && o->artId <= 8610))
        return false;
    const int dx = wx - o->box.left, dy = wy - o->box.top;
    const SkipArtImage image = ItemArtImage(*o);
    if (!image)
        return LandDiamondHit(dx, dy);
    if (GetSkipPixel(&image, dx, dy))
        return true;
    return o->IsDrawnAsPile() && GetSkipPixel(&image, dx - 5, dy - 5);
}

// Without a pick test the box decides; the program installs one.
bool MobileHit(const CObj* o, int wx, int wy)
{
    if (g_mobilePickTest)
        return g_mobilePickTest(o, wx, wy);
    static bool reported = false;
    if (!reported) {
        reported = true;
        KSReport::warning("DrawMapThingie::GetItemAtScreenLoc: no mobile pick test is installed; mobiles are "
                          "picked by their box.\n");
    }
    return true;
}

bool ObjectHit(const CObj* o, int wx, int wy)
{
    if (CircleTrans::enabled && CircleTrans::Covers(o))
        return false;
    if (o->IsCorpse())
        return o->amount < 1000 && MobileHit(o, wx, wy); // amount: the corpse's body
    if (o->IsMobile())
        return o->artId < 1000 && MobileHit(o, wx, wy);
    return ItemPixelHit(o, wx, wy);
}

bool BoxContains(const Rect& b, int wx, int wy) { return b.left <= wx && wx < b.right && b.top <= wy && wy < b.bottom; }

// Visits the items whose box holds world point (wx, wy), front to back (the
// cells in reverse draw order, each cell's list from its tail); the first
// for which visit answers true is the result. Each list is walked once, its
// items under the point kept on the way.
template <class Fn>
CDrawItem* FrontToBack(int wx, int wy, Fn&& visit)
{
    const int32_t* order = DrawManager::CellOrder();
    constexpr int kKept = 32;
    CDrawItem* kept[kKept];
    for (int i = DrawManager::kCellCount - 1; i >= 0; --i) {
        const int cx = (DrawMapThingie::anchorX + (order[i] & 63)) & 63;
        const int cy = (DrawMapThingie::anchorY + order[i] / 64) & 63;
        int n = 0;
        bool more = false;
        for (CDrawItem* e = DrawMapThingie::Head(cx, cy); e; e = e->next) {
            if (!BoxContains(e->box, wx, wy))
                continue;
            if (n == kKept) {
                more = true;
                break;
            }
            kept[n++] = e;
        }
        if (more) { // a crowded cell: from its tail, as the list stands
            for (CDrawItem* e = DrawMapThingie::GetCellTail(cx, cy); e; e = e->prev)
                if (BoxContains(e->box, wx, wy) && visit(e))
                    return e;
            continue;
        }
        while (n > 0)
            if (CDrawItem* e = kept[--n]; visit(e))
                return e;
    }
    return nullptr;
}

// What a pick's answer follows besides the items' own state.
struct PickKey {
    int x = 0, y = 0, skipLand = 0;
    int viewX = 0, viewY = 0, anchorX = 0, anchorY = 0;
    uint32_t changes = 0, tileDataChanges = 0;
    uint8_t censorFlesh = 0; // the censored art is picked by its own pixels
    int32_t roofCut = 0, roof = 0, underTerrain = 0, underTerrainLevel = 0;
    const void* player = nullptr;
    int circle = 0, circleLeft = 0, circleTop = 0, circleRight = 0, circleBottom = 0;
    MobilePickTest mobileTest = nullptr;
    bool operator==(const PickKey&) const = default;
};

PickKey CurrentPickKey(int x, int y, int skipLand)
{
    const Rect& circle = CircleTrans::box;
    return {x, y, skipLand != 0,
            DrawManager::viewOffsetX, DrawManager::viewOffsetY, DrawMapThingie::anchorX, DrawMapThingie::anchorY,
            DrawMapThingie::changes, TileData::changes, CApp::censorFlesh,
            roofCutLevel, roofLevel, DrawManager::underTerrain, DrawManager::underTerrainLevel,
            CApp::pPlayer,
            CircleTrans::enabled, circle.left, circle.top, circle.right, circle.bottom,
            g_mobilePickTest};
}

// The last pick of each kind (land taken, land skipped): the answer is
// looked up in the list of the cell it was filed in before it is given again.
struct KeptPick {
    bool valid = false;
    PickKey key;
    CDrawItem* item = nullptr;
    int cellX = 0, cellY = 0;

    bool Listed() const
    {
        for (const CDrawItem* e = DrawMapThingie::Head(cellX, cellY); e; e = e->next)
            if (e == item)
                return true;
        return false;
    }
};
KeptPick g_kept[2];

CDrawItem* PickAt(int x, int y, int skipLand)
{
    const int wx = x + DrawManager::viewOffsetX, wy = y + DrawManager::viewOffsetY;
    return FrontToBack(wx, wy, [&](CDrawItem* e) {
        if (e->IsBigMobComponent() || e->IsEffect() || e->IsHidden())
            return false;
        if (e->IsLandTile()) {
            if (skipLand || (DrawManager::underTerrain && e->z > DrawManager::underTerrainLevel))
                return false;
            return LandDiamondHit(wx - e->box.left, wy - e->box.top);
        }
        return e->IsObj() && ObjectHit(static_cast<const CObj*>(e), wx, wy);
    });
}

} // namespace

void SetMobilePickTest(MobilePickTest test) { g_mobilePickTest = test; }

bool LandDiamondHit(int dx, int dy) { return 20 < dx + dy && dx + dy < 66 && -23 < dy - dx && dy - dx < 23; }

void ResetRoofCutForTesting()
{
    roofCutLevel = roofLevel = kNoCut;
    foliageRecompute = false;
    g_mobilePickTest = nullptr;
    g_kept[0] = g_kept[1] = KeptPick{};
}

void UpdateRoofCut()
{
    const int32_t oldCut = roofCutLevel, oldRoof = roofLevel;
    roofCutLevel = roofLevel = kNoCut;
    const CPlayerMobile* player = CApp::pPlayer;
    if (!player || !player->inList)
        return;
    const int x = player->locX, y = player->locY, z = player->z;

    // Ceilings and surfaces over the player's own cell: the lowest more than
    // 14 over the player (what lies lower is not looked at).
    DrawMapThingie::FromTailDownTo(x, y, z + 14, [&](const CDrawItem* e) {
        if (e->z <= z + 14 || e->z >= roofCutLevel || !RoofOrPlain(e))
            return false;
        const uint32_t f = ArtFlags(e);
        if (f & (RoofFlag::Bridge | RoofFlag::Foliage))
            return false;
        if ((f & RoofFlag::Roof) && !(f & RoofFlag::Surface))
            return false;
        roofCutLevel = e->z;
        return false;
    });
    roofLevel = roofCutLevel;

    // A roof over the cell in front starts a flood over the connected roof:
    // each roof lower than the cut lowers it and floods anew, so the lowest
    // one's flood is the one that counts.
    bool roofInFront = false;
    DrawMapThingie::FromTailDownTo(x + 1, y + 1, z + 14, [&](const CDrawItem* e) {
        if (e->z <= z + 14 || e->z >= roofCutLevel || !RoofOrPlain(e))
            return false;
        const uint32_t f = ArtFlags(e);
        if (!(f & RoofFlag::Roof) || (f & (RoofFlag::Surface | RoofFlag::Bridge)))
            return false;
        roofCutLevel = e->z;
        roofInFront = true;
        return false;
    });
    if (roofInFront) {
        std::memset(g_visited, 0, sizeof g_visited);
        roofLevel = Flood(roofCutLevel, x + 1, y + 1, roofCutLevel);
    }

    foliageRecompute = true;
    for (CObj* o = FoliageListHead(); o; o = o->foliageNext) {
        if (!o->inList)
            continue;
        const bool before = o->foliageHidden;
        if (o->IsHidden() != before && o->inList)
            o->MarkDirty();
    }
    foliageRecompute = false;

    roofCutLevel = roofLevel > z + 16 ? roofLevel : z + 16;
    if (roofCutLevel != oldCut || roofLevel != oldRoof)
        DrawManager::InvalidateScreen();
}

// ---------------------------------------------------------------- visibility

bool CMapTile::IsHidden() const
{
    return !inList || (DrawManager::underTerrain && z > DrawManager::underTerrainLevel);
}

bool CStretchedMapTile::IsHidden() const
{
    if (!inList)
        return true;
    const int level = DrawManager::underTerrainLevel;
    return DrawManager::underTerrain && cornerZ[topCorner1 & 3] > level && cornerZ[topCorner2 & 3] > level;
}

bool CObj::IsHidden() const
{
    if (!inList || !CApp::pPlayer)
        return true;
    if (DrawManager::underTerrain) {
        const int level = DrawManager::underTerrainLevel;
        if (LandAheadAbove(this, level, true) || z >= level)
            return true;
    }
    const uint32_t flags = GetTileFlags();
    if ((flags & RoofFlag::Roof) && roofCutLevel != kNoCut)
        return true;
    if (z >= roofCutLevel)
        return true;
    if (flags & RoofFlag::NeverDrawn)
        return true;
    if (flags & RoofFlag::Foliage)
        return FoliageHidden(this);
    return false;
}

bool CMobile::IsHidden() const
{
    if (!inList || z >= roofCutLevel)
        return true;
    if (DrawManager::underTerrain && LandAheadAbove(this, DrawManager::underTerrainLevel, false))
        return true;
    // Covered: a roof or floor at least 20 over it in each of its own cell
    // and the four cells in front.
    static constexpr int kCover[5][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {2, 2}};
    for (const auto& c : kCover)
        if (!CoveredAbove(locX + c[0], locY + c[1], z + 20))
            return false;
    return true;
}

// ---------------------------------------------------------------- picking

CDrawItem* DrawMapThingie::GetItemAtScreenLoc(int x, int y, int skipLand)
{
    const PickKey key = CurrentPickKey(x, y, skipLand);
    KeptPick& kept = g_kept[key.skipLand];
    if (kept.valid && kept.key == key && (!kept.item || kept.Listed()))
        return kept.item;
    CDrawItem* item = PickAt(x, y, skipLand);
    kept.valid = true;
    kept.key = key;
    kept.item = item;
    kept.cellX = item ? item->filedX : 0;
    kept.cellY = item ? item->filedY : 0;
    return item;
}

CDrawItem* DrawMapThingie::GetLandTileAtScreenLoc(int x, int y)
{
    const int wx = x + DrawManager::viewOffsetX, wy = y + DrawManager::viewOffsetY;
    CDrawItem* best = nullptr;
    int bestDistance = 0;
    FrontToBack(wx, wy, [&](CDrawItem* e) {
        if (!e->IsLandTile())
            return false;
        const int d = std::abs(wx - (e->box.left + e->box.right) / 2) + std::abs(wy - (e->box.top + e->box.bottom) / 2);
        if (!best || d < bestDistance) {
            best = e;
            bestDistance = d;
        }
        return false;
    });
    return best;
}
