/*
 * Turns a stored list of components into preview items that exist for a single redraw. A load
 * builds the list and arms it. PlacePreviewForFrame then asks the linked callback for the
 * pointer's cell and creates the items, and RemovePreviewForFrame releases them afterwards. The
 * list itself survives the redraw, so the next frame can place it at another cell.
 */
#include "render/preview.h"

#include "report/report.h"
#include "core/unavailable.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "world/cache.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstdio>

CMultiTarget* pMultiTarget = nullptr;

namespace {

constexpr int kMultiIndexFile = 13, kMultiDataFile = 14, kRecordSize = 12;

// The cast makes the value signed: bytes FF FF give -1, so components can lie on either side of
// the origin.
int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Set while this frame's preview items stand in the world.
bool g_placed = false;

} // namespace

CMultiTarget::CMultiTarget() = default;

CMultiTarget::~CMultiTarget()
{
    Clear();
    if (pMultiTarget == this)
        pMultiTarget = nullptr;
}

void CMultiTarget::Clear() { list.reset(); }

int CMultiTarget::LoadMulti(int multiId, int dx, int dy, int dz)
{
    int size = 0, extra = 0;
    const uint8_t* bytes = CDHDCache::GetCacheItem(kMultiIndexFile, kMultiDataFile, multiId, &size, &extra);
    if (!bytes || size < kRecordSize)
        return 0;
    auto next = std::make_unique<ComponentList>();
    std::snprintf(next->name, sizeof next->name, "multi");
    // Integer division drops an incomplete last record: 30 bytes give 2 records.
    const int records = size / kRecordSize;
    next->components.reserve(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) {
        const uint8_t* r = bytes + i * kRecordSize;
        next->components.push_back(Component{static_cast<int16_t>(le16(r + 2) - dx),
                                             static_cast<int16_t>(le16(r + 4) - dy),
                                             static_cast<int16_t>(le16(r + 6) - dz),
                                             static_cast<uint16_t>(le16(r)), 0, 0});
    }
    // The old list is replaced only here, once the new one is complete, so the early return above
    // leaves it and the active flag untouched.
    list = std::move(next);
    active = 1;
    return 1;
}

void CMultiTarget::LoadObjList(int count, const int* records, int dx, int dy, int dz)
{
    auto next = std::make_unique<ComponentList>();
    std::snprintf(next->name, sizeof next->name, "objlist");
    // With null records or a count of 0 the loop does not run, yet an empty list is still
    // installed and armed.
    for (int i = 0; i < count && records; ++i) {
        const int* r = records + i * 5;
        next->components.push_back(Component{static_cast<int16_t>(r[2] - dx), static_cast<int16_t>(r[3] - dy),
                                             static_cast<int16_t>(r[4] - dz), static_cast<uint16_t>(r[0]),
                                             static_cast<uint16_t>(r[1]), 0});
    }
    list = std::move(next);
    active = 1;
}

void CMultiTarget::Place(int x, int y)
{
    if (!list)
        return;
    // The structure stands on the top of the pointer's cell, each component
    // at its own height above it, as it will be built.
    const int base = CObjectManager::GetTopZAt(x, y);
    for (const Component& c : list->components) {
        // No pointer is kept here; DeleteAllPreviewObjs finds the items again through the preview
        // list. Heights are held to the signed byte range: base 120 with dz 20 gives 127.
        auto* item = new CPreviewObj(c.art, x + c.dx, y + c.dy, std::clamp(base + c.dz, -128, 127));
        item->MarkDirty();
    }
}

void DeleteAllPreviewObjs()
{
    // The loop ends only because Release takes the head off the list.
    while (CPreviewObj* p = PreviewListHead())
        p->Release();
}

PreviewLinks& previewLinks()
{
    static PreviewLinks links;
    return links;
}

void PlacePreviewForFrame()
{
    CMultiTarget* t = pMultiTarget;
    if (!t || !t->active || !t->List() || !GraphicManager::pMapGump)
        return;
    static UnavailableFeature missing("The house preview's pointer cell");
    if (!previewLinks().cellUnderPointer) {
        missing.report();
        return;
    }
    int cx = -1, cy = -1;
    if (!previewLinks().cellUnderPointer(&cx, &cy) || cx < 0 || cy < 0)
        return;
    t->Place(cx, cy);
    g_placed = true;
}

void RemovePreviewForFrame()
{
    if (!g_placed && !PreviewListHead())
        return;
    g_placed = false;
    // Each item's box is marked for the next frame, which places it anew.
    const uint8_t saved = DrawManager::largeListLimit;
    DrawManager::largeListLimit = 1;
    DeleteAllPreviewObjs();
    DrawManager::largeListLimit = saved;
}

bool PreviewTakesWorldClick()
{
    CMultiTarget* t = pMultiTarget;
    if (!t || !t->List())
        return true;
    if (t->active != 1)
        return false;
    t->Clear();
    // Clear leaves the flag alone, so it is lowered here.
    t->active = 0;
    return true;
}
