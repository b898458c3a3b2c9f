#include "world/placement.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<DeathRow> g_rows;
}

namespace DeathTable {
int Add(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag)
{
    for (size_t i = 0; i < g_rows.size(); ++i)
        if (g_rows[i].corpseSerial == corpseSerial)
            return static_cast<int>(i);
    g_rows.push_back({corpseSerial, mobileSerial, direction, fallFlag});
    return static_cast<int>(g_rows.size());
}

namespace {
bool SameMobile(uint32_t a, uint32_t b) { return (a & 0x7FFFFFFF) == (b & 0x7FFFFFFF); }
} // namespace

const DeathRow* FindMobile(uint32_t mobileSerial)
{
    for (const DeathRow& r : g_rows)
        if (SameMobile(r.mobileSerial, mobileSerial))
            return &r;
    return nullptr;
}

bool Names(uint32_t corpseSerial, uint32_t mobileSerial)
{
    for (const DeathRow& r : g_rows)
        if (r.corpseSerial == corpseSerial || SameMobile(r.mobileSerial, mobileSerial))
            return true;
    return false;
}

std::vector<DeathRow> Take(uint32_t corpseSerial, uint32_t mobileSerial)
{
    std::vector<DeathRow> taken, kept;
    for (const DeathRow& r : g_rows)
        (r.corpseSerial == corpseSerial || SameMobile(r.mobileSerial, mobileSerial) ? taken : kept).push_back(r);
    g_rows.swap(kept);
    return taken;
}

const DeathRow* FindCorpse(uint32_t corpseSerial)
{
    for (const DeathRow& r : g_rows)
        if (r.corpseSerial == corpseSerial)
            return &r;
    return nullptr;
}

void RemoveMobile(uint32_t mobileSerial)
{
    g_rows.erase(std::remove_if(g_rows.begin(), g_rows.end(),
                                [&](const DeathRow& r) { return SameMobile(r.mobileSerial, mobileSerial); }),
                 g_rows.end());
}

void Clear() { g_rows.clear(); }
int Count() { return static_cast<int>(g_rows.size()); }
} // namespace DeathTable

// ---------------------------------------------------------------- objects

#include "gumps/bark.h"
#include "platform/config.h"
#include "platform/memory.h"
#include "platform/report.h"
#include "render/season.h"
#include "world/objects.h"
#include "world/tiledata.h"

namespace {
CObj* g_animHead = nullptr;
CObj* g_foliageHead = nullptr;
CObj* g_lightHead = nullptr;
CObj* g_multiHead = nullptr;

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
    if (o->*l.prev)
        (o->*l.prev)->*l.next = o->*l.next;
    else if (*l.head == o)
        *l.head = o->*l.next;
    o->*l.next = o->*l.prev = nullptr;
    o->*l.member = false;
}

bool InRanges(int art, std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto& r : ranges)
        if (art >= r.first && art <= r.second)
            return true;
    return false;
}

bool ShowsInCanopyless(int art) { return art == 1 || (art >= 15935 && art <= 16108); }
} // namespace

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
        if ((Season::current == 3 || Season::current == 4) && !configSettings().treeCanopies &&
            !ShowsInCanopyless(o->artId) && o->inList)
            o->RemoveFromDrawList();
    }
    if (o->IsLightSource())
        Push(o, kLight);
}

void Leave(CObj* o)
{
    Unlink(o, kAnim);
    Unlink(o, kFoliage);
    Unlink(o, kLight);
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

bool CObj::IsFleshArt() const { return ::IsFleshArt(artId + artOffset); }
bool CObj::IsBloodArt() const { return ::IsBloodArt(artId + artOffset); }

bool CObj::IsLightSource() const
{
    return (GetTileFlags() & TileFlag::LightSource) || InRanges(artId, {{15874, 15883}, {14612, 14633}});
}

// ---------------------------------------------------------------- bubbles

void CObj::TrimOverheadTexts()
{
    while (bubbles.size() >= 3) {
        // The oldest is at the back.
        auto it = bubbles.end();
        bool trimmed = false;
        while (it != bubbles.begin()) {
            --it;
            if (!(*it)->GetKeepFlag()) {
                delete *it;
                bubbles.erase(it);
                trimmed = true;
                break;
            }
        }
        if (!trimmed)
            return;
    }
}

CBarkGump* CObj::AddOverheadText(const char* text, uint16_t textHue, int font, CGump* ownerGump, int keep)
{
    TrimOverheadTexts();
    auto* b = new CBarkGump(this, text ? text : "", textHue, font, ownerGump, keep);
    bubbles.insert(bubbles.begin(), b);
    return b;
}

void CObj::ClearOverheadTexts()
{
    for (auto it = bubbles.begin(); it != bubbles.end();) {
        if (!(*it)->GetKeepFlag()) {
            delete *it;
            it = bubbles.erase(it);
        } else {
            ++it;
        }
    }
}

CBarkGump* CObj::SetOverheadText(const char* text, uint16_t textHue, int font, CGump* ownerGump)
{
    ClearOverheadTexts();
    auto* b = new CBarkGump(this, text ? text : "", textHue, font, ownerGump, 0);
    bubbles.insert(bubbles.begin(), b);
    return b;
}

// ---------------------------------------------------------------- containers and layers

bool CDynamicObj::InsertIntoContainer(CContainerObj* container, int x, int y, int zz)
{
    if (!container || container == this || IsInside(container, this)) {
        KSReport::error("CDynamicObj::InsertIntoContainer: 0x%08x cannot go inside 0x%08x.\n", serial,
                        container ? container->serial : 0u);
        return false;
    }
    if (inWorld)
        RemoveFromWorld();
    if (owner)
        owner->Detach(this);
    SetLocation(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(zz));
    return container->AddItem(this);
}

bool CDynamicObj::EquipOnLayer(CMobile* mobile, int slot)
{
    if (!mobile || mobile == this)
        return false;
    if (!mobile->SetLayerItem(slot, this))
        return false;
    worldNext = worldPrev = nullptr;
    if (slot != 0 && IsLightSource())
        Push(this, kLight);
    return true;
}

// ---------------------------------------------------------------- range

#include "world/app.h"
#include "world/map.h"
#include "world/multcli.h"

#include <cstdlib>

bool CObj::IsWithinRange(int range) const
{
    if (IsPlayer())
        return true;
    int x = locX, y = locY;
    if (IsMobile()) {
        const auto* m = static_cast<const CMobile*>(this);
        if (m->pendingCount > 0 && m->pendingCount <= CMobile::kMaxPendingMoves) {
            x = m->pending[m->pendingCount - 1].x;
            y = m->pending[m->pendingCount - 1].y;
        }
    } else if (IsDynamic()) {
        const auto* d = static_cast<const CDynamicObj*>(this);
        if (d->MultiList())
            range += d->MultiList()->extent;
        const CDynamicObj* outer = d;
        for (int depth = 0; outer->owner && depth < 1000; ++depth)
            outer = outer->owner;
        x = outer->locX;
        y = outer->locY;
    }
    return std::abs(x - MapManager::centerX) <= range && std::abs(y - MapManager::centerY) <= range;
}

bool CObj::IsWithinReach() const
{
    if (!IsWithinRange(3))
        return false;
    const CObj* from = this;
    if (IsDynamic()) {
        const auto* d = static_cast<const CDynamicObj*>(this);
        for (int depth = 0; d->owner && depth < 1000; ++depth)
            d = d->owner;
        from = d;
    }
    const CObj* player = CApp::pPlayer;
    if (!player)
        return false;
    return MapManager::LineOfSight({from->locX, from->locY, from->z},
                                   {player->locX, player->locY, static_cast<int16_t>(player->z + 12)}, 0x40);
}

// ---------------------------------------------------------------- names

const char* CObj::GetName() const
{
    const bool plural = (TileData::Item(artId + artOffset).flags & TileFlag::Stackable) && amount > 1;
    return TileData::GetArtName(artId + artOffset, plural);
}
