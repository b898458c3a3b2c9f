/*
 * Makes and ends pooled statics, server items and land tiles. Storage comes from a pool's Take and
 * the object is built in it by placement new; release runs the destructor by hand and gives the
 * slot back. The pooled flag set here marks objects whose storage belongs to a pool rather than
 * the heap.
 */
#include "world/obj_mem.h"

#include "render/land.h"
#include "world/season.h"
#include "world/objects.h"
#include "world/tiledata.h"

namespace {
ObjectPool<CObj, 512> g_staticPool;
ObjectPool<CDynamicObj, 64> g_dynamicPool;
ObjectPool<CMapTile, 128> g_mapTilePool;
ObjectPool<CStretchedMapTile, 128> g_stretchedTilePool;
} // namespace

PoolStats StaticPoolStats() { return {g_staticPool.InUse(), g_staticPool.Allocated()}; }
PoolStats DynamicPoolStats() { return {g_dynamicPool.InUse(), g_dynamicPool.Allocated()}; }
PoolStats MapTilePoolStats() { return {g_mapTilePool.InUse(), g_mapTilePool.Allocated()}; }
PoolStats StretchedMapTilePoolStats() { return {g_stretchedTilePool.InUse(), g_stretchedTilePool.Allocated()}; }

// ---------------------------------------------------------------- objects

CObj* NewStaticObj(int art)
{
    if (art < 0 || art >= 0x4000)
        art = 1;
    // The remap comes before construction, so the amount and hue below are read from the tile data
    // of the remapped art.
    art = static_cast<int>(Season::RemapStatic(static_cast<unsigned>(art)) & 0x3FFF);
    auto* o = new (g_staticPool.Take()) CObj(art);
    o->pooled = true;
    o->SetLocation(-1, -1, 0);
    const ItemTileData& td = TileData::Item(art);
    o->amount = static_cast<uint16_t>(td.miscData & 0xFFFF);
    o->hue = td.hue;
    return o;
}

CDynamicObj* NewDynamicObj(uint32_t serial, int art, int artOffset)
{
    auto* o = new (g_dynamicPool.Take()) CDynamicObj(serial, art, artOffset, true);
    o->pooled = true;
    return o;
}

void ReturnStaticObj(CObj* o)
{
    // The destructor must run before Give, which writes the free-list link over the object's first
    // bytes.
    o->~CObj();
    g_staticPool.Give(o);
}

void ReturnDynamicObj(CDynamicObj* o)
{
    o->~CDynamicObj();
    g_dynamicPool.Give(o);
}

// ---------------------------------------------------------------- land tiles

CMapTile* NewMapTile() { return new (g_mapTilePool.Take()) CMapTile; }
CStretchedMapTile* NewStretchedMapTile() { return new (g_stretchedTilePool.Take()) CStretchedMapTile; }

void CMapTile::Release()
{
    // Unfiled while still whole, or the draw list would keep a pointer to a reusable slot.
    if (inList)
        RemoveFromDrawList();
    this->~CMapTile();
    g_mapTilePool.Give(this);
}

void CStretchedMapTile::Release()
{
    if (inList)
        RemoveFromDrawList();
    this->~CStretchedMapTile();
    g_stretchedTilePool.Give(this);
}
