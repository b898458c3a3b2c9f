#pragma once
// Animated art: per item art a short cycle of art offsets and a speed, loaded
// from "animdata.mul". Once per world update every object of the animated
// list gets the offset of its art's current frame.
#include <cstddef>
#include <cstdint>

struct AnimDataEntry {
    int8_t frames[64];  // art offsets of the frames
    uint8_t frame;      // current frame (the file's starting frame)
    uint8_t frameCount; // at most 64
    uint8_t interval;   // update ticks per frame; 0 = not animated
    uint8_t startDelay; // phase added to the tick before the interval test
    uint32_t lastTick;  // tick of the last advance
};

class CObj;

class animCrap {
public:
    static constexpr int kCount = 0x4000;
    static constexpr int kGroupEntries = 8;
    static constexpr int kGroupHeader = 4;
    static constexpr int kEntrySize = 68;
    static constexpr int kGroupSize = kGroupHeader + kGroupEntries * kEntrySize; // 548
    static constexpr int kGroups = kCount / kGroupEntries;                      // 2048
    static constexpr int kFileSize = kGroups * kGroupSize;                      // 1,122,304

    // Clears the table (interval 8 everywhere) and fills it from
    // "animdata.mul", opened through the file manager; a file that cannot be
    // opened leaves the table cleared and returns false.
    static bool Load();
    // Clears the table and fills it from the bytes of a whole file; entries
    // after the end of a short file stay cleared.
    static void LoadFromBytes(const uint8_t* bytes, size_t size);
    // Every record zero with interval 8, and the tick count back to 0.
    static void Clear();

    // Replaces entries 8 * group to 8 * group + 7 with a version patch (the
    // group header and 8 entries in the file layout). Returns false (logged)
    // for a group outside the table or a short patch.
    static bool PatchGroup(int group, const uint8_t* bytes, int length);

    // One world update: the tick advances and every due object of the
    // animated list gets its art's current frame offset.
    static void Update();

    static const AnimDataEntry& Entry(int art);
    static uint32_t tick();

    // The world's animated list, walked by Update. The object manager installs
    // these; without them Update only counts ticks.
    struct WorldHooks {
        CObj* (*first)() = nullptr;         // head of the animated list
        CObj* (*next)(CObj* obj) = nullptr; // the object after obj, or null
        bool (*isValid)(CObj* obj) = nullptr;
        bool (*isHidden)(CObj* obj) = nullptr;
        int (*artId)(CObj* obj) = nullptr; // the art without its offset
        // Takes the object out of the draw list, sets its art offset and puts
        // it back, which marks it for redrawing.
        void (*setArtOffset)(CObj* obj, int offset) = nullptr;
    };
    static void SetWorldHooks(const WorldHooks& hooks);
};
