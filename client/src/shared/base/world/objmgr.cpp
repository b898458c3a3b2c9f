#include "world/objmgr.h"

#include "platform/memory.h"
#include "platform/report.h"
#include "world/animdata.h"
#include "world/app.h"
#include "world/map.h"
#include "world/multcli.h"
#include "world/objects.h"
#include "world/placement.h"
#include "world/tiledata.h"

#include "gumps/bark.h"
#include "os/clock.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <string>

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


void CObjectManager::ReleaseAllObjects()
{
    KSReport::trace("CObjectManager::ReleaseAllObjects: begin.\n");
    if (CPlayerMobile* p = CApp::pPlayer; p && p->inWorld) {
        p->RemoveFromWorld();
        for (int layer = 0; layer <= 25; ++layer)
            if (CDynamicObj* item = p->LayerItem(layer))
                item->Release();
    }
    // Multi components are world-list objects too: every list is marked
    // keep first, so each component is released once, as a world object.
    for (CDynamicObj* d = DynamicListHead(); d; d = d->dynNext)
        if (CMultiCompList* list = d->MultiList())
            list->SetKeep(true);
    while (CObj* o = WorldListHead())
        o->Release();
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

bool CObjectManager::IsContainerArt(int art) { return (TileData::Item(art).flags & TileFlag::Container) != 0; }
bool CObjectManager::IsMapArt(int art) { return (TileData::Item(art).flags & TileFlag::MapItem) != 0; }
bool CObjectManager::ArtVariesWithAmount(int art) { return CObj::ArtIsAmountDependent(art); }
bool CObjectManager::IsScrollArt(int art) { return (art >= 3827 && art <= 3833) || (art >= 7981 && art <= 8044); }

uint16_t CObjectManager::NormalizeHue(uint16_t hue)
{
    const int n = hue & 0x3FFF;
    if (n == 0)
        return static_cast<uint16_t>(hue & 0x8000);
    if (n >= 3000)
        return static_cast<uint16_t>((hue & 0xC000) | 1);
    return hue;
}

void CObjectManager::AdjustForSeam(int* x, int* y)
{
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
constexpr int kBodies = 1000;
int8_t g_walkMoves[kBodies] = {};
int8_t g_runMoves[kBodies] = {};
bool g_reportedZeroMoves = false;

CDynamicObj* MakeItem(uint32_t serial, int art, int artOffset)
{
    if (art == 0x2006)
        return new CCorpse(serial, art);
    const uint32_t flags = TileData::Item(art).flags;
    if (flags & TileFlag::MapItem)
        return new CMapObj(serial, art, artOffset, true);
    if (flags & TileFlag::Container)
        return new CContainerObj(serial, art, artOffset, true);
    return NewDynamicObj(serial, art, artOffset);
}

void SetStatus(CDynamicObj* o, uint8_t flags)
{
    if (o->IsMobile()) {
        auto* m = static_cast<CMobile*>(o);
        m->warMode = m->IsGhost() ? 0 : (flags & 0x40) != 0;
    }
    o->statusFlags = flags;
}

struct SavedText {
    uint32_t serial;
    std::string text;
    uint16_t hue;
    uint16_t font;
    uint8_t age;
};
std::list<SavedText> g_saved;
} // namespace

void CObjectManager::SetMovesPerTile(int body, int walk, int run)
{
    if (body < 0 || body >= kBodies)
        return;
    g_walkMoves[body] = static_cast<int8_t>(std::clamp(walk, -128, 127));
    g_runMoves[body] = static_cast<int8_t>(std::clamp(run, -128, 127));
}

int CObjectManager::MovesPerTile(int body, bool running, int fallDistance)
{
    if (body < 0 || body >= kBodies)
        body = 50;
    int m = running ? g_runMoves[body] : g_walkMoves[body];
    if (fallDistance > 0 && !running)
        m = g_walkMoves[body] + 2 * (fallDistance / 11);
    if (m <= 0) {
        if (!g_reportedZeroMoves) {
            KSReport::error("UpdateMovement: MovesPerTile()==0 for body %d; using 1.\n", body);
            g_reportedZeroMoves = true;
        }
        m = 1;
    }
    return m;
}

void CObjectManager::StepOffsets(int direction, int framesLeft, int moves, int32_t* dx, int32_t* dy)
{
    static const int kUnit[8][2] = {{22, -22}, {44, 0}, {22, 22}, {0, 44}, {-22, 22}, {-44, 0}, {-22, -22}, {0, -44}};
    if (framesLeft <= 0) {
        *dx = *dy = 0;
        return;
    }
    if (moves <= 0)
        moves = 1;
    const int* u = kUnit[direction & 7];
    *dx = u[0] * framesLeft / moves;
    *dy = u[1] * framesLeft / moves;
}

void CObjectManager::HandleMove(uint32_t serial, int art, int artOffset, int amount, int x, int y, int z,
                                uint8_t direction, uint16_t hue, uint8_t statusFlags)
{
    AdjustForSeam(&x, &y);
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
    if (obj && !obj->IsMobile() && !(multiId >= 0 && obj->MultiList()))
        obj->RemoveFromWorld();
    if (!obj && (serial & 0x40000000)) {
        obj = MakeItem(serial, art & 0x3FFF, artOffset);
        obj->direction = direction;
        obj->hue = NormalizeHue(hue);
        obj->amount = static_cast<uint16_t>(amount);
        SetStatus(obj, statusFlags);
    } else if (!obj) {
        auto* m = new CMobile(serial, art & 0x3FFF, artOffset);
        m->running = direction >> 7;
        m->direction = direction & 0x7F;
        m->hue = NormalizeHue(hue);
        m->drawZ = z;
        m->AddToWorld(x, y, z);
        SetStatus(m, statusFlags);
        m->idle = 0;
        obj = m;
    }
    if (obj->IsMobile()) {
        auto* m = static_cast<CMobile*>(obj);
        m->lastChange = os::GetTickCount();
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
            SetStatus(m, statusFlags);
            m->idle = 0;
            if (m->inWorld)
                m->AddToDrawList();
        } else {
            if (m->idle) {
                m->idle = 0;
                if (m->inList) {
                    m->RemoveFromDrawList();
                    m->AddToDrawList();
                }
            }
            const PendingMove next{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                                   static_cast<uint16_t>(art), direction, statusFlags};
            PendingMove last{};
            if (m->pendingCount > 0)
                last = m->pending[m->pendingCount - 1];
            else
                last = {m->locX, m->locY, m->z, static_cast<uint16_t>(m->artId),
                        static_cast<uint8_t>((m->direction & 0x7F) | (m->running ? 0x80 : 0)), m->statusFlags};
            if (last.x != next.x || last.y != next.y || last.z != next.z || last.body != next.body ||
                last.direction != next.direction || last.flags != next.flags)
                m->pending[m->pendingCount++] = next;
        }
    } else {
        obj->artOffset = artOffset;
        obj->direction = direction;
        obj->amount = static_cast<uint16_t>(amount);
        SetStatus(obj, statusFlags);
        obj->hue = NormalizeHue(hue);
        if (multiId < 0) {
            obj->artId = art & 0x3FFF;
            if (obj->MultiList()) // a former multi: its components go with its list
                obj->SetMultiList(nullptr);
            obj->AddToWorld(x, y, z);
        } else {
            obj->PlaceMulti(x, y, z, multiId);
        }
    }
    if (isNew)
        RestoreOverheadTexts(obj);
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
    CObj* c = containerSerial == (CApp::pPlayer ? CApp::pPlayer->serial : 0xFFFFFFFFu)
                  ? static_cast<CObj*>(CApp::pPlayer)
                  : FindObject(containerSerial);
    if (!c || !c->IsContainer())
        return;
    auto* container = static_cast<CContainerObj*>(c);
    if (CObj* old = FindObject(serial)) {
        // Releasing an item that holds the container would free the container too.
        if (IsInside(container, static_cast<CDynamicObj*>(old))) {
            KSReport::error("CObjectManager::AddToContainer: 0x%08x holds its container 0x%08x.\n", serial,
                            containerSerial);
            return;
        }
        old->Release();
    }
    CDynamicObj* item = (serial & 0x40000000) ? MakeItem(serial, art & 0x3FFF, artOffset)
                                              : new CMobile(serial, art & 0x3FFF, artOffset);
    item->hue = NormalizeHue(hue);
    item->amount = static_cast<uint16_t>(amount);
    if (!item->InsertIntoContainer(container, x, y, 0))
        item->Release();
}

void CObjectManager::UpdateMovement()
{
    for (CMobile* m = MobileListHead(); m; m = m->mobNext) {
        if (!KS_VALID_POINTER(m)) {
            KSReport::error("%s", "CObjectManager::UpdateMovement: either pointer 'pObj' is not valid, or the data it "
                                  "points to is not valid. breaking out of loop.\n");
            break;
        }
        if (m->IsPlayer() || !m->rangeTracked)
            continue;
        const bool stepping = m->framesLeft > 0 || m->pendingCount > 0;
        const bool wasListed = m->inList != 0;
        if (stepping) {
            m->lastChange = os::GetTickCount();
            if (wasListed)
                m->RemoveFromDrawList();
            m->StopAnimation();
            ++m->frameCounter;
        } else if (!m->idle && (os::GetTickCount() - m->lastChange > 2000 || m->artId == 80 || m->artId == 81)) {
            m->idle = 1;
            m->frameCounter = 3;
        }
        if (m->framesLeft > 0)
            --m->framesLeft;
        if (m->framesLeft == 0 && m->pendingCount > 0) {
            const PendingMove mv = m->pending[0];
            std::copy(m->pending + 1, m->pending + m->pendingCount, m->pending);
            --m->pendingCount;
            m->direction = mv.direction & 0x7F;
            m->running = mv.direction >> 7;
            const int drop = m->z - mv.z;
            m->falling = drop >= 22;
            m->fallDistance = m->falling ? drop : 0;
            m->artId = mv.body & 0x3FFF;
            m->prevPos = {m->locX, m->locY, m->z};
            const int dx = mv.x - m->locX, dy = mv.y - m->locY;
            m->SetLocation(mv.x, mv.y, mv.z);
            SetStatus(m, mv.flags);
            if (std::abs(dx) < 2 && std::abs(dy) < 2 && (dx || dy)) {
                if (m->artId >= 1000)
                    m->artId = 50;
                m->framesLeft = MovesPerTile(m->artId, m->running, m->falling ? m->fallDistance : 0) - 1;
            }
        }
        const int moves = MovesPerTile(m->artId, m->running, m->falling ? m->fallDistance : 0);
        StepOffsets(m->direction, m->framesLeft, moves, &m->stepOffsetX, &m->stepOffsetY);
        if (wasListed && !m->inList && m->inWorld)
            m->AddToDrawList();
    }
    animCrap::Update();
}

void CObjectManager::SaveOverheadTexts(CObj* obj)
{
    if (!obj || !obj->IsDynamic())
        return;
    for (CBarkGump* b : obj->OverheadTexts())
        g_saved.push_back({static_cast<CDynamicObj*>(obj)->serial, b->Text(), b->Hue(),
                           static_cast<uint16_t>(b->Font()), 0});
}

void CObjectManager::RestoreOverheadTexts(CObj* obj)
{
    if (!obj || !obj->IsDynamic())
        return;
    const uint32_t serial = static_cast<CDynamicObj*>(obj)->serial;
    for (auto it = g_saved.end(); it != g_saved.begin();) {
        --it;
        if (it->serial != serial)
            continue;
        obj->AddOverheadText(it->text.c_str(), it->hue, it->font, nullptr, 0);
        it = g_saved.erase(it);
    }
}

void CObjectManager::ExpireOverheadTexts()
{
    for (auto it = g_saved.begin(); it != g_saved.end();) {
        if (++it->age > 4)
            it = g_saved.erase(it);
        else
            ++it;
    }
}

int CObjectManager::SavedOverheadTextCount() { return static_cast<int>(g_saved.size()); }
