/*
 * Turns a multi's packed records into a list of component objects tied to one dynamic object, and
 * moves or frees that list as a unit. Loading counts the components first, checks them against a
 * limit shared by every list, and only then creates objects. They start off the map and enter the
 * world when Place adds each one's stored offset to an origin.
 */
#include "world/multcli.h"

#include "core/bounds.h"
#include "os/byte_order.h"
#include "report/report.h"
#include "world/cache.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kMultiIndexFile = 13;
constexpr int kMultiDataFile = 14;

// A record past the first is a component when its flags are 1.
bool IsComponentRecord(const uint8_t* record) { return os::ReadLE32(record + 8) == 1; }

// The components of every component list.
long long g_components = 0;
BoundTally g_componentTally("MruvuVanager::LoadMulti", "multi components", "new multis show as plain items",
                            "multis", "were refused");
} // namespace

void CMultiCompList::Append(CObj* comp, int dx, int dy, int dz)
{
    auto* n = new Node{comp, static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(dz), last,
                       nullptr};
    if (last)
        last->next = n;
    else
        first = n;
    last = n;
    ++count;
    ++g_components;
}

CMultiCompList* CMultiCompList::Place(int x, int y, int z)
{
    for (Node* n = first; n; n = n->next) {
        if (n->comp->inWorld)
            n->comp->RemoveFromWorld();
        // An offset of (-2, 3, 0) placed at (100, 200, 5) lands at (98, 203, 5).
        n->comp->AddToWorld(x + n->dx, y + n->dy, z + n->dz);
    }
    placed = 1;
    return this;
}

void CMultiCompList::Release()
{
    Node* n = first;
    while (n) {
        Node* following = n->next;
        // With keep set, the components outlive the list and only the nodes are freed.
        if (!keep && n->comp)
            n->comp->Release();
        delete n;
        n = following;
    }
    first = last = nullptr;
    // Must come before count is zeroed, or the shared total would never fall and later loads would
    // be refused.
    g_components -= count;
    count = 0;
    multiId = -1;
    placed = 0;
    extent = 0;
}

void MruvuVanager::startup() { KSReport::message("MruvuVanager::startup: begin.\n"); }

bool MruvuVanager::LoadMulti(int multiId, CDynamicObj* obj)
{
    int size = 0, extra = 0;
    const uint8_t* bytes = CDHDCache::GetCacheItem(kMultiIndexFile, kMultiDataFile, multiId, &size, &extra);
    if (!bytes || size <= 0)
        return false;
    return LoadMultiFromBytes(multiId, obj, bytes, static_cast<size_t>(size));
}

bool MruvuVanager::LoadMultiFromBytes(int multiId, CDynamicObj* obj, const uint8_t* bytes, size_t length)
{
    if (!obj || !bytes || length < static_cast<size_t>(kRecordSize))
        return false;
    if (length % kRecordSize)
        KSReport::warning("MruvuVanager::LoadMulti: multi %d has %zu trailing bytes.\n", multiId,
                          length % kRecordSize);
    const size_t records = length / kRecordSize;
    long long components = 0;
    // Starts at 1 and uses the same test as the building loop, so the total checked equals the
    // number appended. A refusal here leaves obj untouched.
    for (size_t i = 1; i < records; ++i)
        components += IsComponentRecord(bytes + i * kRecordSize);
    if (g_components + components > bounds::kMultiComponents) {
        g_componentTally.Crossed(bounds::kMultiComponents);
        return false;
    }
    g_componentTally.Held();
    auto* list = new CMultiCompList;
    list->multiId = multiId;
    for (size_t i = 0; i < records; ++i) {
        const uint8_t* r = bytes + i * kRecordSize;
        const int art = os::ReadLE16(r) & 0x3FFF;
        // The first record supplies the art of obj itself, whatever its flags, and never becomes a
        // component.
        if (i == 0) {
            obj->artId = art;
            continue;
        }
        if (!IsComponentRecord(r))
            continue;
        // Offsets are signed: a stored 0xFFFE reads as -2.
        const int dx = static_cast<int16_t>(os::ReadLE16(r + 2)), dy = static_cast<int16_t>(os::ReadLE16(r + 4)),
                  dz = static_cast<int16_t>(os::ReadLE16(r + 6));
        auto* comp = new CObj(art);
        comp->SetLocation(-1, -1, 0);
        comp->SetMultiComponent(true);
        AddMultiComp(comp);
        list->Append(comp, dx, dy, dz);
        // Largest horizontal offset on either axis, height ignored: (-3, 2) and (1, 4) give 4.
        list->extent = std::max(list->extent, std::max(std::abs(dx), std::abs(dy)));
    }
    obj->SetMultiList(list);
    return true;
}
