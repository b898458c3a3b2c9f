#pragma once
// A map of the world's full size (6144 x 4096 cells: 768 columns of 512
// blocks, 77 MB) whose blocks are zero pages until a cell is written, so
// only the cells set take memory; with its statics, served by the data cache.
#include "support/map_writer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kstest {

class FullSizeMap {
public:
    static constexpr int kBlockColumns = 768;

    FullSizeMap();
    ~FullSizeMap();
    FullSizeMap(const FullSizeMap&) = delete;
    FullSizeMap& operator=(const FullSizeMap&) = delete;

    FullSizeMap& cell(int x, int y, uint16_t tile, int8_t z);
    FullSizeMap& addStatic(int x, int y, int8_t z, uint16_t art, uint16_t hue = 0);

    // Serves the map and its statics (files 0, 1 and 2) and starts the cache
    // again; the map must outlive the cache's use of it.
    bool serve(CacheFiles& cache);

    const uint8_t* bytes() const { return m_map; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_map = nullptr;
    size_t m_size = 0;
    std::map<int, std::vector<uint8_t>> m_statics;
};

} // namespace kstest
