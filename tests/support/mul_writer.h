#pragma once
// Writers of indexed data files: an index of 12-byte entries {offset, length,
// extra} and its data file, and files of fixed-size records.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kstest {

void PutLE16(std::vector<uint8_t>& out, uint16_t v);
void PutLE32(std::vector<uint8_t>& out, uint32_t v);

// Distinct, reproducible bytes: byte i is a function of seed and i.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed);

class MulWriter {
public:
    // Entry n's data: appended to the data file in the order added.
    MulWriter& add(int entry, const std::vector<uint8_t>& bytes, int32_t extra = 0);
    // An entry with no data (offset -1).
    MulWriter& missing(int entry);
    // An index entry written as given, pointing wherever (damaged files).
    MulWriter& raw(int entry, int32_t offset, int32_t length, int32_t extra = 0);
    // Makes the index at least this many entries long (the rest missing).
    MulWriter& entries(int count);

    std::vector<uint8_t> index() const;
    std::vector<uint8_t> data() const { return m_data; }

private:
    struct Entry {
        int32_t offset, length, extra;
    };
    std::map<int, Entry> m_entries;
    std::vector<uint8_t> m_data;
    int m_count = 0;
};

// count records of recordSize bytes; record r is Pattern(recordSize, r).
std::vector<uint8_t> FixedRecords(int count, int recordSize);

} // namespace kstest
