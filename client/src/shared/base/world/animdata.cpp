/*
 * Holds one frame cycle per item art and steps the cycles once per world update. Load or
 * LoadFromBytes fills the table, and PatchGroup then replaces groups of eight; patches must come
 * after loading, which clears the table first. Update walks the object list through the installed
 * hooks and hands each due object its art's current offset. Objects share the table's records, so
 * the frame position belongs to the art and not to the object.
 */
#include "world/animdata.h"

#include "core/framedemand.h"
#include "files/filemgr.h"
#include "report/report.h"

#include <cstring>
#include <vector>

namespace {

AnimDataEntry g_table[animCrap::kCount];
const AnimDataEntry kNoEntry{};
uint32_t g_tick = 0;
animCrap::WorldHooks g_hooks;
// Runs Clear during static initialisation, so the interval of 8 is in place even if no file is
// ever loaded.
[[maybe_unused]] const bool g_cleared = (animCrap::Clear(), true);

// Reads one 68-byte entry; a frame count above 64 is taken as 64 and a start
// frame at or past the count as 0, so the current frame always indexes frames.
void readEntry(AnimDataEntry& e, const uint8_t* p)
{
    std::memcpy(e.frames, p, 64);
    e.frame = p[64];
    e.frameCount = p[65] > 64 ? 64 : p[65];
    e.interval = p[66];
    e.startDelay = p[67];
    e.lastTick = 0;
    // A frame count of 0 also ends with frame 0, which is still inside the 64 frames.
    if (e.frame >= e.frameCount)
        e.frame = 0;
}

} // namespace

void animCrap::Clear()
{
    std::memset(static_cast<void*>(g_table), 0, sizeof g_table);
    for (AnimDataEntry& e : g_table)
        e.interval = 8;
    g_tick = 0;
}

bool animCrap::Load()
{
    Clear();
    std::FILE* f = FileManager::open("animdata.mul", "rb");
    if (!f) {
        KSReport::warning("animCrap::Load: cannot open '%s'.\n", "animdata.mul");
        return false;
    }
    std::vector<uint8_t> bytes(kFileSize);
    size_t got = FileManager::read(bytes.data(), 1, bytes.size(), f);
    FileManager::close(f);
    LoadFromBytes(bytes.data(), got);
    return true;
}

void animCrap::LoadFromBytes(const uint8_t* bytes, size_t size)
{
    Clear();
    if (!bytes)
        size = 0;
    if (size < static_cast<size_t>(kFileSize))
        KSReport::warning("animCrap::LoadFromBytes: file holds %zu of %d bytes; the entries after its end stay cleared.\n",
                          size, kFileSize);
    for (int n = 0; n < kCount; ++n) {
        // Each group starts with a header that has to be stepped over. Entry 9 is the second of
        // group 1: 548 + 4 + 68 = byte 620.
        size_t at = static_cast<size_t>(n / kGroupEntries) * kGroupSize + kGroupHeader +
                    static_cast<size_t>(n % kGroupEntries) * kEntrySize;
        // Offsets grow with n, so the first entry that does not fit whole ends the loop; a partial
        // entry is not read.
        if (at + kEntrySize > size)
            break;
        readEntry(g_table[n], bytes + at);
    }
}

bool animCrap::PatchGroup(int group, const uint8_t* bytes, int length)
{
    if (group < 0 || group >= kGroups) {
        KSReport::warning("animCrap::PatchGroup: group %d outside the table; ignored.\n", group);
        return false;
    }
    if (!bytes || length < kGroupSize) {
        KSReport::error("animCrap::PatchGroup: group %d has %d bytes, needs %d; ignored.\n", group, length, kGroupSize);
        return false;
    }
    // Group 2 replaces entries 16 to 23. Their frame position restarts from the patch.
    for (int i = 0; i < kGroupEntries; ++i)
        readEntry(g_table[group * kGroupEntries + i], bytes + kGroupHeader + i * kEntrySize);
    return true;
}

void animCrap::Update()
{
    ++g_tick;
    const WorldHooks& h = g_hooks;
    if (!h.first || !h.next || !h.isValid || !h.isHidden || !h.artId || !h.setArtOffset)
        return;
    for (CObj* obj = h.first(); obj; obj = h.next(obj)) {
        if (!h.isValid(obj)) {
            KSReport::error("animCrap::Update: either pointer 'pObj' is not valid, or the data it points to is not "
                            "valid. breaking out of loop.\n");
            // The next object would be read from the invalid one, so the walk ends for this tick.
            break;
        }
        if (h.isHidden(obj))
            continue;
        int art = h.artId(obj);
        if (art < 0 || art >= kCount)
            continue;
        AnimDataEntry& e = g_table[art];
        if (e.interval == 0)
            continue;
        // Asked before the test for a due tick, so that updates are also requested on the ticks
        // between two frames.
        if (e.frameCount > 1)
            FrameDemand::AskUpdate(); // its frames change on a count of these ticks
        // The delay shifts the phase: with interval 8 and delay 3 the art is due at ticks 5, 13
        // and 21.
        if ((g_tick + e.startDelay) % e.interval != 0)
            continue;
        // One advance per record and tick, so every object of an art shares a frame.
        if (e.lastTick != g_tick) {
            ++e.frame;
            // Wraps to the first frame; a count of 0 or 1 stays on frame 0.
            if (e.frame >= e.frameCount)
                e.frame = 0;
            e.lastTick = g_tick;
        }
        h.setArtOffset(obj, e.frames[e.frame]);
    }
}

const AnimDataEntry& animCrap::Entry(int art)
{
    // The shared empty record has interval 0, which reads as not animated, unlike a cleared table
    // entry with its 8.
    if (art < 0 || art >= kCount)
        return kNoEntry;
    return g_table[art];
}

uint32_t animCrap::tick() { return g_tick; }

void animCrap::SetWorldHooks(const WorldHooks& hooks) { g_hooks = hooks; }
