#include "world/map.h"

#include "wire/requests.h"
#include "os/byte_order.h"
#include "report/report.h"
#include "core/framedemand.h"
#include "core/unavailable.h"
#include "render/drawitem.h"
#include "render/land.h"
#include "world/season.h"
#include "core/app.h"
#include "core/bounds.h"
#include "world/cache.h"
#include "world/objects.h"
#include "world/tiledata.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

BoundTally g_landTally("MapManager::MakeLandTile", "land tiles", BoundTally::Past::Refused);

constexpr int kMapFile = 0, kStaIdxFile = 1, kStaticsFile = 2;

std::vector<uint8_t> g_digestTable; // empty: check off
bool g_noTableLogged = false;
MapManager::PacketSendFn g_sender = nullptr;
bool (*g_outOfWorld)() = nullptr;
MapLinks g_links;
UnavailableFeature g_noDrawing("the map's drawing");
UnavailableFeature g_noRadar("the map's radar");
int8_t g_corners[4];

int Mod(int v, int m)
{
    v %= m;
    return v < 0 ? v + m : v;
}

int BlockNumber(int x, int y) { return (x >> 3) * MapManager::kBlocksDown + (y >> 3); }

int CellOffset(int x, int y) { return 4 + 3 * ((y & 7) * 8 + (x & 7)); }

bool PlayerOutOfWorld() { return g_outOfWorld && g_outOfWorld(); }

bool g_squareDue = false;    // a jump's square waits for the frame
bool g_squareLoaded = false; // a catch-up loaded it; the roof cut follows

void InvalidateScreen()
{
    if (auto link = LinkOrReport(g_links, &MapLinks::invalidateScreen, g_noDrawing))
        link();
}

void UpdateRadar()
{
    if (auto link = LinkOrReport(g_links, &MapLinks::updateRadar, g_noRadar))
        link();
}

bool UnderTerrain(int* level)
{
    *level = 0;
    auto link = LinkOrReport(g_links, &MapLinks::underTerrain, g_noDrawing);
    return link ? link(level) : false;
}

void SetUnderTerrain(bool under, int level)
{
    if (auto link = LinkOrReport(g_links, &MapLinks::setUnderTerrain, g_noDrawing))
        link(under, level);
}

void ClearGameArea()
{
    if (auto link = LinkOrReport(g_links, &MapLinks::clearGameArea, g_noDrawing))
        link();
}

void DeleteEffects()
{
    if (auto link = LinkOrReport(g_links, &MapLinks::deleteAllEffects, g_noDrawing))
        link();
}

void CheckBlock(int block, const uint8_t* bytes)
{
    if (!MapManager::mapCheckEnabled || MapManager::checkedBlocks.count(block))
        return;
    MapManager::checkedBlocks.insert(block);
    if (g_digestTable.empty()) {
        if (!g_noTableLogged) {
            g_noTableLogged = true;
            KSReport::message("MapManager::GetCellZ: no block digest table; the map-block check is off.\n");
        }
        return;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(bytes, MapManager::kBlockBytes, digest, &len, EVP_md5(), nullptr) || len < 1) {
        KSReport::error("MapManager::GetCellZ: MD5 of block %d failed.\n", block);
        return;
    }
    const uint8_t entry = g_digestTable[static_cast<size_t>(block) >> 1];
    const int expected = (block & 1) ? (entry & 0x0F) : (entry >> 4);
    if ((digest[0] >> 4) == expected)
        return;
    ++MapManager::blockReports;
    uint8_t packet[kMapBlockReportPacketLength];
    const int n = BuildMapBlockReportPacket(packet, sizeof packet, static_cast<uint32_t>(block), 0, bytes);
    if (g_sender && n > 0)
        g_sender(packet, n);
    else
        KSReport::warning("MapManager::GetCellZ: block %d does not match; no connection to report it on.\n", block);
}

// The block record of an on-map cell, or NULL (unreadable).
const uint8_t* BlockOf(int x, int y)
{
    return CDHDCache::GetCacheRecord(kMapFile, BlockNumber(x, y));
}

// Reads the z of cells (wrapped onto the map), reading and checking a block
// once for the cells asked for in a row that lie in it; 0 for an unreadable one.
struct CellZReader {
    int block = -1;
    const uint8_t* bytes = nullptr;

    int8_t operator()(int x, int y)
    {
        x = Mod(x, MapManager::kMapWidth);
        y = Mod(y, MapManager::kMapHeight);
        if (BlockNumber(x, y) != block) {
            block = BlockNumber(x, y);
            bytes = BlockOf(x, y);
            if (bytes)
                CheckBlock(block, bytes);
        }
        return bytes ? static_cast<int8_t>(bytes[CellOffset(x, y) + 2]) : int8_t{0};
    }
};

// The raw tile id of an on-map cell; 0x8001 when its block cannot be read.
int RawTileId(int x, int y)
{
    const uint8_t* b = BlockOf(x, y);
    if (!b)
        return MapManager::kOutsideTile;
    const int at = CellOffset(x, y);
    return os::ReadLE16(b + at);
}

// The land item of cell (x, y), looked up by the 16-bit cell a draw item
// keeps (MakeLandTile files it so), so that a cell past the 16-bit range is
// found where it was filed.
CDrawItem* LandItemAt(int x, int y)
{
    const int16_t cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
    for (CDrawItem* p : DrawMapThingie::Of(kCellLand, cx, cy))
        if (p->locX == cx && p->locY == cy)
            return p;
    return nullptr;
}

bool WindowHolds(int bx, int by)
{
    return bx >= MapManager::windowBlockX && bx < MapManager::windowBlockX + 6 && by >= MapManager::windowBlockY &&
           by < MapManager::windowBlockY + 6;
}

// The window's blocks are those of the cells round the centre, which on the
// surface run past its seam as the land items do (x -18 or 5137, y -18 or
// 4113): a slot of loadedBlocks names the block its statics were placed at,
// kept non-negative by a margin wider than the window.
constexpr int kSurfaceColumns = MapManager::kWrapWidth / 8;
constexpr int kSlotMargin = 16;
constexpr int kSlotRows = MapManager::kBlocksDown + 2 * kSlotMargin;

int SlotKey(int bx, int by) { return (bx + kSlotMargin) * kSlotRows + (by + kSlotMargin); }
int SlotColumn(int key) { return key / kSlotRows - kSlotMargin; }
int SlotRow(int key) { return key % kSlotRows - kSlotMargin; }

// The block of the statics file that the window's block (bx, by) shows, or
// -1: on the surface the window wraps round with the land; beyond it,
// nothing wraps and the blocks west of x 5120, whose land is not drawn
// there, show nothing.
int StaticsBlock(int bx, int by)
{
    if (MapManager::centerX < MapManager::kWrapWidth) {
        if (bx < -kSlotMargin || bx >= kSurfaceColumns + kSlotMargin || by < -kSlotMargin ||
            by >= MapManager::kBlocksDown + kSlotMargin)
            return -1; // a centre off the surface's rows or columns
        return Mod(bx, kSurfaceColumns) * MapManager::kBlocksDown + Mod(by, MapManager::kBlocksDown);
    }
    if (bx < kSurfaceColumns || bx >= MapManager::kBlocksAcross || by < 0 || by >= MapManager::kBlocksDown)
        return -1;
    return bx * MapManager::kBlocksDown + by;
}

} // namespace

int MapManager::centerX = 0;
int MapManager::centerY = 0;
int MapManager::centerZ = 0;
int MapManager::mapArea = -1;
int MapManager::windowBlockX = -9999;
int MapManager::windowBlockY = -9999;
int MapManager::loadedBlocks[MapManager::kWindowBlocks];
std::set<int> MapManager::checkedBlocks;
bool MapManager::mapCheckEnabled = false;
int MapManager::blockReports = 0;
int MapManager::squareLoads = 0;

void MapManager::startup()
{
    KSReport::message("MapManager::startup: begin.\n");
    centerX = centerY = centerZ = 0;
    windowBlockX = windowBlockY = -9999;
    std::fill(std::begin(loadedBlocks), std::end(loadedBlocks), -1);
    mapArea = -1;
}

void MapManager::Reset()
{
    windowBlockX = windowBlockY = -9999;
    mapArea = -1;
    std::fill(std::begin(loadedBlocks), std::end(loadedBlocks), -1);
    DrawMapThingie::PurgeAllCells();
    Season::reloadDue = false; // nothing is left to reload
    g_squareDue = false;
}

bool MapManager::LoadBlockDigestBytes(const uint8_t* bytes, size_t length)
{
    if (!bytes || length != static_cast<size_t>(kDigestTableBytes)) {
        g_digestTable.clear();
        KSReport::message("MapManager::LoadBlockDigestBytes: the table needs %d bytes, got %zu; the map-block check "
                          "is off.\n",
                          kDigestTableBytes, bytes ? length : size_t{0});
        return false;
    }
    g_digestTable.assign(bytes, bytes + length);
    g_noTableLogged = false;
    return true;
}

bool MapManager::LoadBlockDigestFile(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        g_digestTable.clear();
        KSReport::message("MapManager::LoadBlockDigestFile: no block digest table '%s'; the map-block check is off.\n",
                          path ? path : "(null)");
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kDigestTableBytes) + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return LoadBlockDigestBytes(bytes.data(), n);
}

void MapManager::SetBlockReportSender(PacketSendFn fn) { g_sender = fn; }
void MapManager::SetOutOfWorldTest(bool (*test)()) { g_outOfWorld = test; }

void MapManager::SetLinks(const MapLinks& links) { g_links = links; }

const MapLinks& MapManager::CurrentLinks() { return g_links; }

int8_t MapManager::GetCellZ(int x, int y) { return CellZReader{}(x, y); }

const int8_t* MapManager::GetCornerZ(int x, int y)
{
    if (!IsOnMap(x, y)) {
        std::fill(std::begin(g_corners), std::end(g_corners), int8_t{0});
        return g_corners;
    }
    // The four corners share a block but on a block's last row or column.
    CellZReader z;
    g_corners[0] = z(x, y);
    g_corners[1] = z(x + 1, y);
    g_corners[2] = z(x + 1, y + 1);
    g_corners[3] = z(x, y + 1);
    return g_corners;
}

uint16_t MapManager::GetLandTileId(int x, int y)
{
    if (!IsOnMap(x, y))
        return kOutsideTile;
    const int raw = RawTileId(x, y);
    if (raw == kOutsideTile)
        return kOutsideTile;
    return static_cast<uint16_t>(Season::RemapArt(raw));
}

void MapManager::MakeLandTile(int x, int y)
{
    int dataX = x, dataY = y, tile;
    if (centerX < kWrapWidth) {
        dataX = Mod(x, kWrapWidth);
        dataY = Mod(y, kMapHeight);
        const int raw = RawTileId(dataX, dataY);
        tile = raw == kOutsideTile ? raw : Season::RemapArt(raw);
    } else if (x < kWrapWidth || !IsOnMap(x, y)) {
        tile = kBeyondSurfaceTile;
    } else {
        const int raw = RawTileId(x, y);
        tile = raw == kOutsideTile ? raw : Season::RemapArt(raw);
    }
    int8_t c[4];
    std::memcpy(c, GetCornerZ(dataX, dataY), 4);

    const int id = tile & 0x7fff;
    const bool textured = id < 0x4000 && TileData::Land(id).textureId != 0;
    bool stretched = false;
    if (textured) {
        if (c[0] != c[1] || c[0] != c[2] || c[0] != c[3]) {
            stretched = true;
        } else {
            bool decided = false;
            for (int sx = dataX - 1; sx <= dataX + 2 && !decided; ++sx) {
                for (int sy = dataY - 1; sy <= dataY + 2; ++sy) {
                    if (!IsOnMap(sx, sy)) {
                        decided = true;
                        break;
                    }
                    if (GetCellZ(sx, sy) != c[0]) {
                        stretched = true;
                        decided = true;
                        break;
                    }
                }
            }
        }
    }
    const int16_t lx = static_cast<int16_t>(x), ly = static_cast<int16_t>(y);
    if (MapTilePoolStats().inUse + StretchedMapTilePoolStats().inUse >= bounds::kLandTiles) {
        g_landTally.Crossed(bounds::kLandTiles);
        return;
    }
    g_landTally.Held();
    if (stretched) {
        CStretchedMapTile* t = NewStretchedMapTile();
        t->Init(tile, lx, ly, static_cast<int16_t>((c[0] + c[1] + c[2] + c[3]) >> 2), c);
        t->AddToDrawList();
    } else {
        CMapTile* t = NewMapTile();
        t->Init(tile, lx, ly, c[0]);
        t->AddToDrawList();
    }
}

void MapManager::LoadStatics()
{
    const int bx = (centerX - kLandRadius) >> 3, by = (centerY - kLandRadius) >> 3;
    if (bx == windowBlockX && by == windowBlockY)
        return;
    windowBlockX = bx;
    windowBlockY = by;
    // Release map statics outside the new window.
    for (CObj* o = StaticListHead(); o;) {
        CObj* following = o->staticNext;
        if (!WindowHolds(o->locX >> 3, o->locY >> 3))
            o->Release();
        o = following;
    }
    for (int& slot : loadedBlocks)
        if (slot >= 0 && !WindowHolds(SlotColumn(slot), SlotRow(slot)))
            slot = -1;
    std::vector<uint8_t> records;
    for (int row = by; row < by + 6; ++row) {
        for (int col = bx; col < bx + 6; ++col) {
            const int block = StaticsBlock(col, row);
            if (block < 0)
                continue;
            const int key = SlotKey(col, row);
            if (std::find(std::begin(loadedBlocks), std::end(loadedBlocks), key) != std::end(loadedBlocks))
                continue;
            int* slot = std::find(std::begin(loadedBlocks), std::end(loadedBlocks), -1);
            if (slot == std::end(loadedBlocks)) {
                KSReport::error("MapManager::LoadStatics: no free slot for block %d.\n", block);
                continue;
            }
            int size = 0, extra = 0;
            const uint8_t* p = CDHDCache::GetCacheItem(kStaIdxFile, kStaticsFile, block, &size, &extra);
            const int count = (p && size > 0) ? size / kStaticRecordBytes : 0;
            if (p && size % kStaticRecordBytes)
                KSReport::warning("MapManager::LoadStatics: block %d ends in a partial record (%d bytes); ignored.\n",
                                  block, size % kStaticRecordBytes);
            // Placing a static reads its art through the cache, which may
            // evict this block: its records are copied first.
            records.assign(p, p + static_cast<size_t>(count) * kStaticRecordBytes);
            for (int i = 0; i < count; ++i) {
                const uint8_t* r = records.data() + static_cast<size_t>(i) * kStaticRecordBytes;
                const int art = r[0] | (r[1] << 8);
                const int sx = static_cast<int8_t>(r[2]), sy = static_cast<int8_t>(r[3]);
                const int sz = static_cast<int8_t>(r[4]);
                const uint16_t hue = static_cast<uint16_t>(r[5] | (r[6] << 8));
                if (sx < 0 || sx > 7 || sy < 0 || sy > 7) {
                    KSReport::warning("MapManager::LoadStatics: static %d of block %d lies at (%d, %d) outside its "
                                      "block; dropped.\n",
                                      i, block, sx, sy);
                    continue;
                }
                if (!DrawMapThingie::HasRoom(nullptr, col * 8 + sx, row * 8 + sy))
                    continue;
                CObj* o = NewStaticObj(art);
                const ItemTileData& td = TileData::Item(o->artId);
                if (td.flags & TileFlag::LightSource)
                    o->lightId = td.quality;
                o->hue = hue;
                o->AddToWorld(col * 8 + sx, row * 8 + sy, sz);
            }
            *slot = key;
        }
    }
}

void MapManager::UpdateLandTiles()
{
    g_squareDue = false;
    ++squareLoads;
    DrawMapThingie::Recenter();
    LoadStatics();
    for (int y = centerY - kLandRadius; y <= centerY + kLandRadius; ++y)
        for (int x = centerX - kLandRadius; x <= centerX + kLandRadius; ++x)
            if (!LandItemAt(x, y))
                MakeLandTile(x, y);
    UpdateRadar();
    // Under-terrain test.
    const int level = centerZ + 16;
    const CDrawItem* centre = LandItemAt(centerX, centerY);
    const int land = centre ? centre->z : 0;
    int cutLevel = 0;
    const bool under = UnderTerrain(&cutLevel);
    if (level < land) {
        if (!under) {
            ClearGameArea(); // the land drawn so far would show round the cut
            SetUnderTerrain(true, level);
            InvalidateScreen();
        } else if (cutLevel != level) {
            SetUnderTerrain(true, level);
            InvalidateScreen();
        }
    } else if (under) {
        SetUnderTerrain(false, cutLevel);
        InvalidateScreen();
    }
}

void MapManager::ShiftDrawItems(int dx, int dy)
{
    InvalidateScreen();
    // Re-filing an oversized sprite releases its pieces and makes new ones:
    // they go first, so that the items taken hold none, and re-filing the
    // others frees nothing.
    DrawMapThingie::ReleasePieces();
    const std::vector<CDrawItem*> items = DrawMapThingie::Items();
    auto shift = [dx, dy](int16_t* x, int16_t* y) {
        *x = static_cast<int16_t>(*x + dx);
        *y = static_cast<int16_t>(*y + dy);
    };
    for (CDrawItem* p : items)
        shift(&p->locX, &p->locY);
    // What the world holds undrawn (foliage of a bare season, a mobile
    // between its filings) and the moves mobiles have still to make keep
    // the same square.
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        if (!o->inList) {
            shift(&o->locX, &o->locY);
            RefileWorldCell(o); // the cell index finds it where it now is
        }
    for (CMobile* m = MobileListHead(); m; m = m->mobNext)
        for (int i = 0; i < m->pendingCount && i < CMobile::kMaxPendingMoves; ++i)
            shift(&m->pending[i].x, &m->pending[i].y);
    // The statics window moves with its statics, so that none is read again.
    if (windowBlockX != -9999) {
        windowBlockX += dx / 8;
        windowBlockY += dy / 8;
    }
    for (int& slot : loadedBlocks)
        if (slot >= 0)
            slot = SlotKey(SlotColumn(slot) + dx / 8, SlotRow(slot) + dy / 8);
    for (CDrawItem* p : items) {
        p->RemoveFromDrawList();
        p->AddToDrawList();
        if (p->IsObj())
            RefileWorldCell(static_cast<CObj*>(p));
    }
}

void MapManager::MoveCenter(int dx, int dy, int z)
{
    const int oldX = centerX;
    centerX += dx;
    if (oldX < kWrapWidth) {
        centerY += dy;
        while (centerX > kWrapWidth - 1) {
            centerX -= kWrapWidth;
            ShiftDrawItems(-kWrapWidth, 0);
        }
        while (centerX < 0) {
            centerX += kWrapWidth;
            ShiftDrawItems(kWrapWidth, 0);
        }
        while (centerY > kMapHeight - 1) {
            centerY -= kMapHeight;
            ShiftDrawItems(0, -kMapHeight);
        }
        while (centerY < 0) {
            centerY += kMapHeight;
            ShiftDrawItems(0, kMapHeight);
        }
    } else {
        centerY += dy;
    }
    centerZ = z;
    if (!PlayerOutOfWorld())
        UpdateLandTiles();
}

void MapManager::SetCenterAtFrame(int x, int y, int z, int area)
{
    InvalidateScreen();
    if (x != -1) {
        // A jump over the surface's seam to a cell the view's square still
        // reaches (the server placing the player just across it) takes what
        // the view holds across first, as a step over the seam does.
        if (centerX >= 0 && centerX < kWrapWidth && x >= 0 && x < kWrapWidth) {
            const int reach = kWrapWidth - DrawMapThingie::kSize, reachY = kMapHeight - DrawMapThingie::kSize;
            const int sx = centerX - x > reach ? -kWrapWidth : x - centerX > reach ? kWrapWidth : 0;
            const int sy = centerY - y > reachY ? -kMapHeight : y - centerY > reachY ? kMapHeight : 0;
            if (sx || sy)
                ShiftDrawItems(sx, sy);
        }
        centerX = x;
        centerY = y;
        centerZ = z;
    }
    if (area != mapArea)
        mapArea = area;
    if (x != -1 && !PlayerOutOfWorld()) {
        // The table's window moves now: what the packets after this one
        // file lies in the new square and is not purged by a later move.
        DrawMapThingie::Recenter();
        g_squareDue = true;
        FrameDemand::AskFrame();
        DeleteEffects();
    } else if (x != -1) {
        UpdateRadar();
    }
}

bool MapManager::CatchUpLandTiles()
{
    if (!g_squareDue)
        return false;
    UpdateLandTiles(); // rebuilds the radar
    g_squareLoaded = true;
    return true;
}

bool MapManager::TakeSquareLoaded() { return std::exchange(g_squareLoaded, false); }

void MapManager::SetCenter(int x, int y, int z, int area)
{
    SetCenterAtFrame(x, y, z, area);
    if (g_squareDue)
        UpdateLandTiles(); // rebuilds the radar
}

bool MapManager::LineOfSight(MapPoint from, MapPoint to, uint32_t mask)
{
    const int dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const int n = std::max(std::abs(dx), std::abs(dy));
    if ((dx == 0 && dy == 0 && dz == 0) || n == 0)
        return true;
    const int32_t sx = (dx * 65536) / n, sy = (dy * 65536) / n, sz = (dz * 65536) / n;
    int32_t px = from.x * 65536, py = from.y * 65536, pz = from.z * 65536;
    for (int i = 1; i < n; ++i) {
        px += sx;
        py += sy;
        pz += sz;
        CObj* o = FindObjectSpanning(px >> 16, py >> 16, pz >> 16);
        if (o && (o->GetTileFlags() & mask))
            return false;
    }
    return true;
}

int MapManager::Distance(MapPoint a, MapPoint b) { return DistanceTo(a, b.x, b.y); }

int MapManager::DistanceTo(MapPoint a, int x, int y)
{
    const bool aBeyond = a.x >= kWrapWidth, bBeyond = x >= kWrapWidth;
    if (aBeyond != bBeyond)
        return 9999;
    int dx = std::abs(a.x - x), dy = std::abs(a.y - y);
    if (!aBeyond) {
        dx = std::min(dx, kWrapWidth - dx);
        dy = std::min(dy, kMapHeight - dy);
    }
    return std::max(dx, dy);
}

void MapManager::resetForTesting()
{
    startup();
    checkedBlocks.clear();
    mapCheckEnabled = false;
    blockReports = 0;
    squareLoads = 0;
    g_squareDue = g_squareLoaded = false;
    g_digestTable.clear();
    g_noTableLogged = false;
    g_sender = nullptr;
    g_outOfWorld = nullptr;
}
