/*
 * Builds index and data files in memory, along with files of patterned fixed-size records.
 * MulWriter collects data bytes, a map of entries by number and a count that only grows; index()
 * then walks every number below the count and writes three little-endian words for each.
 */
#include "support/mul_writer.h"

#include <algorithm>

namespace kstest {

void PutLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The i >> 8 term keeps successive 256-byte blocks apart, as i * 7 alone repeats in the low byte.
// With seed 1, byte 0 is 31 and byte 256 is 32.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(seed * 31u + i * 7u + (i >> 8));
    return out;
}

MulWriter& MulWriter::add(int entry, const std::vector<uint8_t>& bytes, int32_t extra)
{
    // The offset is the data size before appending. Adding an entry again points it at the new
    // bytes, and the old ones stay in the data.
    m_entries[entry] = {static_cast<int32_t>(m_data.size()), static_cast<int32_t>(bytes.size()), extra};
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    m_count = std::max(m_count, entry + 1);
    return *this;
}

MulWriter& MulWriter::missing(int entry) { return raw(entry, -1, 0, 0); }

MulWriter& MulWriter::raw(int entry, int32_t offset, int32_t length, int32_t extra)
{
    m_entries[entry] = {offset, length, extra};
    m_count = std::max(m_count, entry + 1);
    return *this;
}

MulWriter& MulWriter::entries(int count)
{
    m_count = std::max(m_count, count);
    return *this;
}

std::vector<uint8_t> MulWriter::index() const
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(m_count) * 12);
    for (int n = 0; n < m_count; ++n) {
        auto it = m_entries.find(n);
        // Gaps are written as missing: adding only entries 0 and 2 gives three entries, with
        // offset -1 for entry 1.
        Entry e = it == m_entries.end() ? Entry{-1, 0, 0} : it->second;
        PutLE32(out, static_cast<uint32_t>(e.offset));
        PutLE32(out, static_cast<uint32_t>(e.length));
        PutLE32(out, static_cast<uint32_t>(e.extra));
    }
    return out;
}

std::vector<uint8_t> FixedRecords(int count, int recordSize)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(count) * recordSize);
    for (int r = 0; r < count; ++r) {
        // The seed is the record number's low byte, so record 256 repeats record 0.
        std::vector<uint8_t> rec = Pattern(static_cast<size_t>(recordSize), static_cast<uint8_t>(r));
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

} // namespace kstest
