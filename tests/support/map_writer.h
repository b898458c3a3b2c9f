#pragma once
// Writer of the map files: "map0.mul" (196-byte blocks {uint32 header,
// 64 cells of {uint16 tile, int8 z}}, block number x / 8 * 512 + y / 8),
// "staidx0.mul" and "statics0.mul" (7-byte records per block), and a
// loader that serves them (and any other file) through the data cache.
#include "support/mul_writer.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kstest {

// One 7-byte statics record {art, x and y in the block, z, hue} of a cell.
void PutStaticRecord(std::vector<uint8_t>& out, int x, int y, int8_t z, uint16_t art, uint16_t hue);

class MapWriter {
public:
    // A map of blockColumns columns of 512 blocks each (x below 8 * blockColumns).
    explicit MapWriter(int blockColumns);

    MapWriter& cell(int x, int y, uint16_t tile, int8_t z);
    // Every cell of the written map.
    MapWriter& fill(uint16_t tile, int8_t z);
    MapWriter& addStatic(int x, int y, int8_t z, uint16_t art, uint16_t hue = 0);
    // A block's statics entry written as given (damaged entries).
    MapWriter& rawStatics(int block, std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& mapBytes() const { return m_map; }
    std::vector<uint8_t>& mapBytes() { return m_map; }
    MulWriter statics() const;

private:
    std::vector<uint8_t> m_map;
    std::map<int, std::vector<uint8_t>> m_statics;
};

// Holds the bytes of the cache's files and serves them from memory while
// alive (every file on the hard disk); shuts the cache down at the end.
class CacheFiles {
public:
    CacheFiles();
    ~CacheFiles();
    CacheFiles(const CacheFiles&) = delete;
    CacheFiles& operator=(const CacheFiles&) = delete;

    CacheFiles& put(int file, std::vector<uint8_t> bytes);
    // Serves bytes the caller keeps alive (in place of any put).
    CacheFiles& view(int file, const uint8_t* data, size_t size);
    CacheFiles& pair(int indexFile, const MulWriter& w);
    CacheFiles& map(const MapWriter& w); // files 0, 1 and 2
    bool init();

private:
    std::vector<uint8_t> m_bytes[17];
    const uint8_t* m_views[17] = {};
    size_t m_viewSizes[17] = {};
};

} // namespace kstest
