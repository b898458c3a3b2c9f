// The step terrain check: a cell's draw list becomes vertical surfaces, and
// a step lands on the standable top nearest the current height that has
// 16 units of room above it and can be reached from the start cell.
#include "world/terrain.h"

#include "render/drawitem.h"
#include "render/land.h"
#include "core/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/tiledata.h"
#include "world/walk.h"

#include <algorithm>
#include <cstdlib>

// Decides whether the player can step into a neighbouring cell and at what height it lands.
// TryDirection replays the walk queue to find where the player will stand, then asks GetStepZ
// about the target cell. GetStepZ gets its height limits for the cell being left from
// GetSourceLimits, and both turn a cell into surfaces through CollectSurfaces. Results come back
// through pointers, and the queue is only read here.
const int kStepDx[10] = {0, 1, 1, 1, 0, -1, -1, -1, 0, 1};
const int kStepDy[10] = {-1, -1, 0, 1, 1, 1, 0, -1, -1, -1};
const int kStepOpposite[10] = {4, 5, 6, 7, 0, 1, 2, 3, 4, 5};

namespace {

constexpr uint32_t kLandImpassable = 0x40;
constexpr uint32_t kItemImpassable = 0x40;
constexpr uint32_t kItemSurface = 0x200;
constexpr uint32_t kItemBridge = 0x400;
constexpr uint32_t kItemGhostPassable = 0x20000000;

int LandArt(const CDrawItem* item)
{
    if (auto* flat = dynamic_cast<const CMapTile*>(item))
        return flat->artId;
    if (auto* stretched = dynamic_cast<const CStretchedMapTile*>(item))
        return stretched->artId;
    return 0;
}

// Land with these arts gives no surface at all, so it neither blocks a step nor carries one.
bool IsVoidLand(int art)
{
    return art == 2 || (art >= 430 && art <= 437) || art == 475;
}

bool IsGhostDoor(int art)
{
    return art == 1682 || art == 1781 || art == 1782 || art == 2118 || art == 2163;
}

// Mode 1 loosens the check: CollectSurfaces then leaves out mobiles and lets some items be passed
// through. Without a player the mode is 0.
int PlayerMode()
{
    const CPlayerMobile* p = CApp::pPlayer;
    return p && (p->IsGhost() || p->artId == 987) ? 1 : 0;
}

} // namespace

// The buffer must hold kMaxStepSurfaces entries. They come in draw list order, unsorted, and the
// return value is their count.
int Walker::CollectSurfaces(StepSurface* buffer, int x, int y, int mode)
{
    MapManager::CatchUpLandTiles(); // a jump's square, before the frame loads it
    int count = 0;
    int visited = 0;
    // Only the low six bits pick the cell, so x 6 and x 70 share one list and the exact location
    // has to be compared for each item. The limit counts visited items, skipped ones too, which
    // also keeps count inside the buffer.
    for (CDrawItem* item = DrawMapThingie::GetCellTail(x & 63, y & 63); item && visited < kMaxStepSurfaces;
         item = item->prev, ++visited) {
        if (item->locX != x || item->locY != y || item->IsEffect())
            continue;
        if (item->IsLandTile()) {
            if (IsVoidLand(LandArt(item)))
                continue;
            const bool impassable = TileData::Land(LandArt(item)).flags & kLandImpassable;
            const int low = item->GetLowZ(), top = item->GetTopZ();
            // 7 is Solid, Standable and Bridge together. The Bridge bit lets a slope be entered by
            // its low edge: with low 0, top 10 and a climb limit of 2, the top is too high but the
            // bottom is within reach.
            buffer[count++] = {static_cast<uint16_t>(impassable ? SurfaceKind::Solid : 7), static_cast<int16_t>(low),
                               static_cast<int16_t>(top), static_cast<int16_t>(top - low), item};
            continue;
        }
        if (!item->IsObj() || item == CApp::pPlayer || item->IsMobile())
            continue;
        const CObj* obj = static_cast<const CObj*>(item);
        const uint32_t flags = obj->GetTileFlags();
        uint16_t kind = 0;
        if (flags & (kItemImpassable | kItemSurface))
            kind |= SurfaceKind::Solid;
        // An impassable item stays Solid only, even when it also has the surface flag, so nothing
        // lands on it.
        if (!(flags & kItemImpassable)) {
            if (flags & kItemSurface)
                kind |= SurfaceKind::Standable;
            if (flags & kItemBridge)
                kind |= SurfaceKind::Bridge;
        }
        // Only Solid is removed. An item that is also Standable or Bridge can still be landed on,
        // and one left with no bits is dropped below.
        if (mode == 1 &&
            (IsGhostDoor(obj->artId) || (obj->IsDynamic() && obj->IsLiftable()) || (flags & kItemGhostPassable)))
            kind &= ~SurfaceKind::Solid;
        if (obj->IsDynamic() && (obj->artId == 130 || (obj->artId >= 14662 && obj->artId <= 14692)))
            kind &= ~SurfaceKind::Solid;
        if (!kind)
            continue;
        buffer[count++] = {kind, obj->z, static_cast<int16_t>(obj->GetTopZ()), static_cast<int16_t>(obj->GetHeight()),
                           item};
    }
    // Mobiles block only on map 0 in mode 0, and not when the thirdStatFull hook answers true. An
    // unset hook leaves them blocking.
    if (CApp::mapNumber != 0 || mode != 0)
        return count;
    if (thirdStatFull && thirdStatFull())
        return count;
    for (CMobile* m = MobileListHead(); m && count < kMaxStepSurfaces; m = m->mobNext) {
        // The player never blocks its own way.
        if (m == CApp::pPlayer || m->locX != x || m->locY != y || m->IsGhost())
            continue;
        // A mobile fills 16 units and has no draw item, which is why GetSourceLimits tests object
        // before using it.
        buffer[count++] = {SurfaceKind::Solid, m->z, static_cast<int16_t>(m->z + 16), 16, nullptr};
    }
    return count;
}

// x and y are the target cell; the cell being left is found one step back. On flat land at z 10
// the floor is 10 and the climb limit 12.
void Walker::GetSourceLimits(int* floor, int* climb, int x, int y, int z, int direction, int mode)
{
    const int back = kStepOpposite[direction & 7];
    StepSurface surfaces[kMaxStepSurfaces];
    const int n = CollectSurfaces(surfaces, x + kStepDx[back], y + kStepDy[back], mode);
    int lo = -128, up = z;
    for (int i = 0; i < n; ++i) {
        const StepSurface& s = surfaces[i];
        if (s.object && s.object->IsLandTile() && s.top <= z) {
            const int e = s.object->GetEdgeZ(direction & 7);
            lo = std::max(lo, e);
            up = std::max(up, e);
            continue;
        }
        if ((s.kind & SurfaceKind::Solid) && s.top <= z && s.top > lo)
            lo = s.top;
        // Standing on a bridge's top opens its whole extent: with bottom 0, top 5, height 10 and z
        // 5, climb becomes 12 and floor 0. This follows the Solid test because that test may just
        // have raised lo to this same top.
        if ((s.kind & SurfaceKind::Bridge) && s.top == z) {
            up = std::max(up, s.bottom + s.height);
            lo = std::min(lo, static_cast<int>(s.bottom));
        }
    }
    *floor = lo;
    *climb = up + 2;
}

// Returns false and leaves outZ untouched when no surface can be landed on.
bool Walker::GetStepZ(int x, int y, int z, int direction, int* outZ)
{
    const int mode = PlayerMode();
    int floor = 0, climb = 0;
    GetSourceLimits(&floor, &climb, x, y, z, direction, mode);
    StepSurface s[kMaxStepSurfaces + 1];
    int n = CollectSurfaces(s, x, y, mode);
    std::stable_sort(s, s + n, [](const StepSurface& a, const StepSurface& b) {
        return a.bottom != b.bottom ? a.bottom < b.bottom : a.height < b.height;
    });
    // A solid lid at 128 closes the list, so the space above the highest real surface is tested
    // like any other gap. The extra array slot is for it.
    s[n++] = {SurfaceKind::Solid, 128, 128, 128, nullptr};
    if (z < floor)
        z = floor;
    int best = 1000000, result = -128, maxTop = -128, runTop = floor;
    for (int k = 0; k < n; ++k) {
        if (!(s[k].kind & SurfaceKind::Solid))
            continue;
        // A gap counts when this solid's bottom is at least 16 above all solids before it. Over
        // land at 0, an item at 20 leaves room; one at 10 does not, and its top then hides the
        // land from later gaps.
        if (s[k].bottom - runTop >= kStepHeadroom && k > 0) {
            for (int j = k - 1; j >= 0; --j) {
                const StepSurface& c = s[j];
                if (!(c.kind & (SurfaceKind::Standable | SurfaceKind::Bridge)))
                    continue;
                // A top below an earlier solid's top is buried, and one closer than 16 to this
                // solid lacks headroom.
                if (c.top < maxTop || c.top > s[k].bottom - kStepHeadroom)
                    continue;
                const bool reachable = (c.top <= climb && (c.kind & SurfaceKind::Standable)) ||
                                       ((c.kind & SurfaceKind::Bridge) && c.bottom <= climb);
                if (!reachable)
                    continue;
                const int distance = std::abs(z - c.top);
                if (distance < best) {
                    best = distance;
                    result = c.top;
                }
            }
        }
        runTop = std::max(runTop, static_cast<int>(s[k].top));
        maxTop = std::max(maxTop, static_cast<int>(s[k].top));
    }
    if (result == -128)
        return false;
    if (outZ)
        *outZ = result;
    return true;
}

// direction may be changed to a neighbouring one, and outZ is set even on failure. A blocked step
// still returns true when it differs from the last direction, because the request then only turns
// the player.
bool Walker::TryDirection(int* direction, int* outZ, int check)
{
    const CPlayerMobile* p = CApp::pPlayer;
    const int d = *direction & 7;
    const int lastDir = stepCount > 0 ? queue[stepCount - 1].direction : (p ? p->direction & 7 : 0);
    int x = MapManager::centerX, y = MapManager::centerY, z = MapManager::centerZ;
    for (int i = 0; i < stepCount; ++i) {
        const WalkQueueEntry& e = queue[i];
        // Acknowledged entries have already moved the map centre, and entries that change
        // direction are turns that move nowhere, so adding either would misplace the start cell.
        if (e.acknowledged || e.direction != e.previousDirection)
            continue;
        x += kStepDx[e.direction];
        y += kStepDy[e.direction];
        z = e.z;
    }
    *outZ = z;
    if (!check)
        return d != lastDir;
    // The cells round the centre are filed as they lie from it, past the
    // map's seam too (x -1 beside x 0, 5120 beside 5119), so the step's
    // cell is the neighbour as it is, not wrapped round onto the map.
    auto cellX = [&](int dir) { return x + kStepDx[dir]; };
    auto cellY = [&](int dir) { return y + kStepDy[dir]; };
    if ((d & 1) == 0) {
        int landing = z;
        if (GetStepZ(cellX(d), cellY(d), z, d, &landing)) {
            *outZ = landing;
            return true;
        }
        return d != lastDir;
    }
    // A diagonal needs both cells beside it open as well. Otherwise the player slides along one
    // side, right before left: direction 1 with its corner blocked becomes 2 if that cell is open,
    // else 0.
    const int left = d - 1, right = (d + 1) & 7;
    int zA = z, zL = z, zR = z;
    const bool a = GetStepZ(cellX(d), cellY(d), z, d, &zA);
    const bool l = GetStepZ(cellX(left), cellY(left), z, left, &zL);
    const bool r = GetStepZ(cellX(right), cellY(right), z, right, &zR);
    if (r && a && l) {
        *outZ = zA;
        return true;
    }
    if (r) {
        *direction = right;
        *outZ = zR;
        return true;
    }
    if (l) {
        *direction = left;
        *outZ = zL;
        return true;
    }
    return d != lastDir;
}
