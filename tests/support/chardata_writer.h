#pragma once
// Writes "chardata.mul": five little-endian 16-bit speech hues, then five
// emote hues (20 bytes); a shorter file keeps only its first bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kstest {

struct CharDataWriter {
    std::array<uint16_t, 5> speech{690, 690, 690, 690, 690};
    std::array<uint16_t, 5> emote{549, 549, 549, 549, 549};

    // The whole file, or its first `length` bytes.
    std::vector<uint8_t> bytes(size_t length = 20) const;
};

} // namespace kstest
