#pragma once
// Writer of "multi.idx"/"multi.mul": one entry per multi, 12-byte component
// records {art, dx, dy, dz, flags}; record 0 names the multi's own art.
#include "support/mul_writer.h"

#include <cstdint>
#include <vector>

namespace kstest {

struct MultiRecord {
    uint16_t art = 0;
    int16_t dx = 0, dy = 0, dz = 0;
    uint32_t flags = 1;
};

// The bytes of one multi entry.
std::vector<uint8_t> MultiEntryBytes(const std::vector<MultiRecord>& records);

class MultiWriter {
public:
    MultiWriter& add(int multiId, const std::vector<MultiRecord>& records);
    std::vector<uint8_t> index() const { return m_mul.index(); }
    std::vector<uint8_t> data() const { return m_mul.data(); }

private:
    MulWriter m_mul;
};

} // namespace kstest
