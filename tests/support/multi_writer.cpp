/*
 * Packs a multi's components into 12-byte little-endian records and stores them through MulWriter,
 * which assigns the offsets.
 */
#include "support/multi_writer.h"

namespace kstest {

std::vector<uint8_t> MultiEntryBytes(const std::vector<MultiRecord>& records)
{
    std::vector<uint8_t> out;
    for (const MultiRecord& r : records) {
        PutLE16(out, r.art);
        // The cast keeps the two's complement bits: -1 is written as FF FF.
        PutLE16(out, static_cast<uint16_t>(r.dx));
        PutLE16(out, static_cast<uint16_t>(r.dy));
        PutLE16(out, static_cast<uint16_t>(r.dz));
        PutLE32(out, r.flags);
    }
    return out;
}

MultiWriter& MultiWriter::add(int multiId, const std::vector<MultiRecord>& records)
{
    m_mul.add(multiId, MultiEntryBytes(records));
    return *this;
}

} // namespace kstest
