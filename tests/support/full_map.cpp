/*
 * Keeps a map's blocks in one anonymous memory mapping and its statics in a table by block number.
 * The methods cell and addStatic fill them and return the object for chaining; serve then passes
 * the mapping's address to the cache, packs the statics into a writer and starts the cache.
 */
#include "support/full_map.h"

#include "support/mul_writer.h"

#include <stdexcept>
#include <sys/mman.h>

namespace kstest {

namespace {
constexpr size_t kBlockBytes = 196;
constexpr int kBlocksDown = 512;
} // namespace

FullSizeMap::FullSizeMap() : m_size(static_cast<size_t>(kBlockColumns) * kBlocksDown * kBlockBytes)
{
    void* p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::runtime_error("FullSizeMap: no address space for the map");
    m_map = static_cast<uint8_t*>(p);
}

FullSizeMap::~FullSizeMap() { ::munmap(m_map, m_size); }

FullSizeMap& FullSizeMap::cell(int x, int y, uint16_t tile, int8_t z)
{
    if (x < 0 || y < 0 || x >= kBlockColumns * 8 || y >= kBlocksDown * 8)
        throw std::out_of_range("FullSizeMap::cell: outside the map");
    // Blocks run down each column first: cell 9,17 is in block 1 * 512 + 2 = 514, and its 3 bytes
    // start there at 4 + 3 * (1 * 8 + 1) = 31, the 4 being the bytes ahead of the block's cells.
    const size_t block = static_cast<size_t>(x >> 3) * kBlocksDown + static_cast<size_t>(y >> 3);
    uint8_t* c = m_map + block * kBlockBytes + 4 + 3 * static_cast<size_t>((y & 7) * 8 + (x & 7));
    c[0] = static_cast<uint8_t>(tile);
    c[1] = static_cast<uint8_t>(tile >> 8);
    c[2] = static_cast<uint8_t>(z);
    return *this;
}

FullSizeMap& FullSizeMap::addStatic(int x, int y, int8_t z, uint16_t art, uint16_t hue)
{
    PutStaticRecord(m_statics[(x >> 3) * kBlocksDown + (y >> 3)], x, y, z, art, hue);
    return *this;
}

bool FullSizeMap::serve(CacheFiles& cache)
{
    MulWriter statics;
    for (const auto& [block, bytes] : m_statics)
        statics.add(block, bytes);
    statics.entries(kBlockColumns * kBlocksDown);
    cache.view(0, m_map, m_size);
    cache.pair(1, statics);
    return cache.init();
}

} // namespace kstest
