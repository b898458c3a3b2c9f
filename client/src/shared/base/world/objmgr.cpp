#include "world/objmgr.h"

#include "platform/memory.h"
#include "platform/report.h"
#include "world/animdata.h"
#include "world/app.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/placement.h"
#include "world/tiledata.h"

#include <algorithm>

namespace {
CObj* AnimFirst() { return AnimatedListHead(); }
CObj* AnimNext(CObj* o) { return o->animNext; }
bool AnimValid(CObj* o) { return KS_VALID_POINTER(o); }
bool AnimHidden(CObj* o) { return o->IsHidden(); }
int AnimArt(CObj* o) { return o->artId; }
void AnimSetOffset(CObj* o, int offset)
{
    if (o->inList)
        o->RemoveFromDrawList();
    o->artOffset = offset;
    o->AddToDrawList();
}
} // namespace

void CObjectManager::startup()
{
    KSReport::message("CObjectManager::startup: begin.\n");
    TileData::startup();
    LoadTileData();
    DeathTable::Clear();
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
    animCrap::SetWorldHooks(animCrap::WorldHooks{});
    DeathTable::Clear();
    TileData::shutdown();
}

bool CObjectManager::LoadTileData()
{
    return TileData::LoadTileData();
}

void CObjectManager::UpdateMovement() {}

void CObjectManager::ExpireOverheadTexts() {}

void CObjectManager::ReleaseAllObjects()
{
    KSReport::trace("CObjectManager::ReleaseAllObjects: begin.\n");
}

CObj* CObjectManager::FindObject(uint32_t serial)
{
    if (CApp::pPlayer && CApp::pPlayer->serial == serial)
        return CApp::pPlayer;
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        if (d->serial == serial)
            return d;
    return nullptr;
}

int CObjectManager::GetTopZAt(int x, int y)
{
    const int8_t* corners = MapManager::GetCornerZ(x, y);
    int top = (corners[1] + corners[3]) / 2;
    for (CObj* o = WorldListHead(); o; o = o->worldNext)
        if (o->locX == x && o->locY == y && !o->IsHidden())
            top = std::max(top, o->z + static_cast<int>(TileData::Item(o->artId + o->artOffset).height));
    return top == -127 ? 0 : top;
}

int CObjectManager::AddDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag)
{
    return DeathTable::Add(corpseSerial, mobileSerial, direction, fallFlag);
}

void CObjectManager::RemoveDeathRow(uint32_t corpseSerial, uint32_t mobileSerial, bool keep)
{
    std::vector<DeathRow> removed = DeathTable::Take(corpseSerial, mobileSerial);
    for (const DeathRow& r : removed) {
        CObj* corpse = FindObject(r.corpseSerial);
        if (!corpse)
            continue;
        corpse->direction = static_cast<uint8_t>((r.fallFlag == 0 ? 0x80 : 0) | (r.direction & 7));
        if (corpse->inList) {
            corpse->RemoveFromDrawList();
            corpse->AddToDrawList();
        }
    }
    if (!keep && !removed.empty()) {
        CObj* dying = FindObject(removed.back().mobileSerial);
        if (dying && dying != CApp::pPlayer)
            dying->Release();
    }
}

CObj* CObjectManager::FindDeathCorpse(uint32_t mobileSerial)
{
    const DeathRow* r = DeathTable::FindMobile(mobileSerial);
    return r ? FindObject(r->corpseSerial) : nullptr;
}

bool CObjectManager::IsInDeathTable(uint32_t corpseSerial, uint32_t mobileSerial)
{
    return DeathTable::Names(corpseSerial, mobileSerial);
}

bool CObjectManager::IsFleshArt(int art) { return ::IsFleshArt(art); }
bool CObjectManager::IsBloodArt(int art) { return ::IsBloodArt(art); }
