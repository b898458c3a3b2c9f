#pragma once
// Writers of art records and of indexed data-file pairs ("artidx.mul" and
// "art.mul", also used for "gumpidx.mul" and "gumpart.mul"), and a stand-in
// cache that serves written pairs through the art source seam.
#include "support/temp_dir.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kstest {

// An index file of 12-byte entries {int32 offset, int32 length, int32 extra}
// and its data file. Entries never set have offset -1 (missing).
class IndexedFiles {
public:
    void set(int entry, std::vector<uint8_t> bytes, int32_t extra = 0);
    // Grows the index to at least count entries.
    void reserveEntries(int count) { m_count = count > m_count ? count : m_count; }

    std::vector<uint8_t> indexBytes() const;
    std::vector<uint8_t> dataBytes() const;
    // Writes both files below dir; returns their paths.
    std::pair<std::string, std::string> writeTo(const TempDir& dir, const std::string& indexName,
                                                const std::string& dataName) const;

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        int32_t extra;
    };
    std::map<int, Entry> m_entries;
    int m_count = 0;
};

// One run of an item art row: transparent pixels to skip, then pixels.
struct ArtRun {
    uint16_t skip;
    std::vector<uint16_t> pixels;
};

// An item art record; each row gets its terminating run.
std::vector<uint8_t> ItemArtRecord(int width, int height, const std::vector<std::vector<ArtRun>>& rows,
                                   uint32_t header = 0x1234);
// An item art record of a width x height picture; 0 pixels become gaps.
std::vector<uint8_t> ItemArtFromPixels(int width, int height, const std::vector<uint16_t>& pixels);

// Land art: 44 rows of 2, 4, ..., 44, 44, ..., 2 pixels.
constexpr int kLandArtPixels = 1012;
std::vector<uint8_t> LandArtRecord(const std::vector<uint16_t>& pixels);

// While alive, answers art-source lookups from the pairs given to setPair,
// reading their index bytes as the data cache does.
class FakeArtCache {
public:
    FakeArtCache();
    ~FakeArtCache();
    FakeArtCache(const FakeArtCache&) = delete;
    FakeArtCache& operator=(const FakeArtCache&) = delete;

    void setPair(int indexFile, int dataFile, const IndexedFiles& files);
    int lookups() const { return m_lookups; }

    static const uint8_t* Lookup(int idxFile, int dataFile, int entry, int* size, int* extra);

private:
    struct Pair {
        int indexFile, dataFile;
        std::vector<uint8_t> index, data;
    };
    // A handful of pairs, searched in turn on every lookup: cheaper than a
    // tree for the few a fixture sets.
    std::vector<Pair> m_pairs;
    int m_lookups = 0;
};

// Little-endian appenders shared by the writers.
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);

} // namespace kstest
