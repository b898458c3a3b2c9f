#pragma once
// The hue table of "hues.mul".
#include "core/colorstring.h"
#include "core/huenumber.h"

#include <cstddef>
#include <cstdint>

// One hue: a 32-colour ramp (5-5-5, dark to bright), two characteristic
// colours and a zero-padded name. 88 bytes, laid out as in the file.
struct HueEntry {
    uint16_t colours[32];
    uint16_t tableStart;
    uint16_t tableEnd;
    char name[20];
};
static_assert(sizeof(HueEntry) == 88, "HueEntry must match the file layout");

class HueManager {
public:
    static constexpr int kEntryCount = hues::kTableEntries;
    static constexpr int kGroupCount = kEntryCount / 8;
    static constexpr int kGroupHeaderBytes = 4;
    static constexpr int kGroupBytes = kGroupHeaderBytes + 8 * static_cast<int>(sizeof(HueEntry));

    // Entry k is the k-th entry of the file; hue number h uses entry h - 1.
    static HueEntry table[kEntryCount];

    // Logs the start line and loads the file at path (NULL or unreadable:
    // one error report, every ramp colour becomes 1).
    static void startup(const char* path);

    // Loads the table from the bytes of "hues.mul"; a short file leaves the
    // entries it lacks at zero. Then applies the ramp rule. False when the
    // bytes do not hold the whole table.
    static bool LoadFromBytes(const uint8_t* bytes, size_t length);
    static bool LoadFile(const char* path);

    // Replaces hue group `group` (entries 8 * group .. 8 * group + 7) with a
    // version patch: a 4-byte header then 8 entries. Bad groups and short
    // patches are logged and ignored.
    static void PatchGroup(int group, const uint8_t* bytes, size_t length);

    // The ramp of entry index (hue number - 1); entry 0 for an index outside the table.
    static const uint16_t* Ramp(int index)
    {
        return table[static_cast<unsigned>(index) < kEntryCount ? index : 0].colours;
    }
    // The ramp of hue number hue, of the entry hues::EntryOf gives.
    static const uint16_t* RampOf(uint32_t hue) { return table[hues::EntryOf(hue)].colours; }
    // The ramp hue number hue recolours with, or null for no hue (0).
    static const uint16_t* RampIfHued(uint32_t hue) { return hue ? RampOf(hue) : nullptr; }

    // Copies the name of entry index (at most 20 characters) and terminates it;
    // an index outside the table gives the empty text.
    static void CopyName(int index, char* out, size_t outSize);

    // Clears the table (tests).
    static void resetForTesting();
};
