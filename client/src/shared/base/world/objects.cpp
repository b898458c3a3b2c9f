#include "world/objects.h"

#include "world/app.h"
#include "world/tiledata.h"

namespace {
CObj* g_worldHead = nullptr;
}

CObj::CObj(int art) : artId(art) {}

CObj::~CObj()
{
    if (inWorld)
        CObj::RemoveFromWorld();
}

void CObj::Release() { delete this; }

uint32_t CObj::GetTileFlags() const { return TileData::Item(artId + artOffset).flags; }

int CObj::GetHeight() const { return TileData::Item(artId).height; }

void CObj::AddToDrawList()
{
    if (inList)
        RemoveFromDrawList();
    if (!shown)
        return;
    ComputeKeys();
    sortKey = z;
    if (GetTileFlags() & 1)
        sortKey -= 1;
    if (GetHeight() > 0)
        sortKey += 1;
    FileRuleA(locX, locY);
}

void CObj::AddToWorld(int x, int y, int zz)
{
    if (!inWorld) {
        worldPrev = nullptr;
        worldNext = g_worldHead;
        if (g_worldHead)
            g_worldHead->worldPrev = this;
        g_worldHead = this;
        inWorld = true;
    }
    SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(zz));
    AddToDrawList();
}

void CObj::RemoveFromWorld()
{
    if (inList)
        RemoveFromDrawList();
    if (!inWorld)
        return;
    if (worldNext)
        worldNext->worldPrev = worldPrev;
    if (worldPrev)
        worldPrev->worldNext = worldNext;
    else if (g_worldHead == this)
        g_worldHead = worldNext;
    worldNext = worldPrev = nullptr;
    inWorld = false;
}

CObj* WorldListHead() { return g_worldHead; }

void ReleaseWorldList()
{
    while (g_worldHead)
        g_worldHead->Release();
}

CObj* NewStaticObj(int art)
{
    if (art < 0 || art >= 0x4000)
        art = 1;
    return new CObj(art);
}

CObj* FindObjectSpanning(int x, int y, int height)
{
    for (CObj* o = g_worldHead; o; o = o->worldNext)
        if (o->locX == x && o->locY == y && o->z <= height && height < o->z + o->GetHeight())
            return o;
    return nullptr;
}

CPlayerMobile::~CPlayerMobile()
{
    if (CApp::pPlayer == this)
        CApp::pPlayer = nullptr;
}
