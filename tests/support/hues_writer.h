#pragma once
// Writer of "hues.mul": groups of a 4-byte header and 8 entries of 88 bytes.
// A group is also the layout of a hue version patch.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kstest {

struct HueRecord {
    std::array<uint16_t, 32> ramp{};
    uint16_t tableStart = 0;
    uint16_t tableEnd = 0;
    std::string name; // at most 20 bytes are written, zero-padded
};

// A ramp whose colour i is base + i (handy for telling entries apart).
HueRecord HueWithRamp(uint16_t base, const std::string& name = {});

// The file of entryCount entries (3,000 for a whole file; fewer gives a short
// file cut after that entry). Entries not in `hues` are all zero.
std::vector<uint8_t> HuesFileBytes(const std::map<int, HueRecord>& hues, int entryCount = 3000);

// One group: header then 8 entries.
std::vector<uint8_t> HueGroupBytes(const std::array<HueRecord, 8>& entries, uint32_t header = 0);

} // namespace kstest
