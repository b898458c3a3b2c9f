#pragma once
// Writer of "animdata.mul": groups of {uint32 header, 8 entries of 64 frame
// offsets, start frame, frame count, interval, start delay}.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kstest {

struct AnimEntrySpec {
    std::vector<int8_t> frames; // up to 64 offsets, the rest 0
    uint8_t start = 0;
    uint8_t count = 0; // written as given, even above 64
    uint8_t interval = 0;
    uint8_t delay = 0;
};

class AnimDataWriter {
public:
    static constexpr uint32_t kGroupHeader = 0xFEEDFACE;

    AnimDataWriter& set(int art, const AnimEntrySpec& spec);
    // Groups up to the last one that holds an entry (all 2048 when full).
    std::vector<uint8_t> bytes(bool full = false) const;
    // One group of 548 bytes, as a version patch carries it.
    std::vector<uint8_t> group(int group) const;

private:
    void putEntry(std::vector<uint8_t>& out, int art) const;
    std::map<int, AnimEntrySpec> m_entries;
};

} // namespace kstest
