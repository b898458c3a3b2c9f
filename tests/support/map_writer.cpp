/*
 * Builds map and statics bytes in memory and hands them to CDHDCache. MapWriter edits fixed-size
 * blocks in place and collects statics by block number; statics() turns those into an index and
 * data pair. CacheFiles holds up to 17 files by number. Fill the slots first, then call init(),
 * which gives the cache pointers into them, and keep the object and any viewed memory alive while
 * the cache is in use.
 */
#include "support/map_writer.h"

#include "world/cache.h"

#include <cstring>

namespace kstest {

namespace {
constexpr int kBlockBytes = 196;
// Blocks run down a column of 512 before the next column starts, and cells run row by row after
// the block's 4-byte header. Cell (9, 10) is cell 17 of block 513, at 513 * 196 + 4 + 51 = 100603.
size_t CellAt(int x, int y)
{
    const size_t block = static_cast<size_t>(x >> 3) * 512 + static_cast<size_t>(y >> 3);
    return block * kBlockBytes + 4 + 3 * static_cast<size_t>((y & 7) * 8 + (x & 7));
}
} // namespace

MapWriter::MapWriter(int blockColumns) : m_map(static_cast<size_t>(blockColumns) * 512 * kBlockBytes, 0) {}

MapWriter& MapWriter::cell(int x, int y, uint16_t tile, int8_t z)
{
    const size_t at = CellAt(x, y);
    // y needs its own limit because y 4096 would land in the next block column. The offset is used
    // only after these tests pass.
    if (x >= 0 && y >= 0 && y < 4096 && at + 3 <= m_map.size()) {
        m_map[at] = static_cast<uint8_t>(tile);
        m_map[at + 1] = static_cast<uint8_t>(tile >> 8);
        m_map[at + 2] = static_cast<uint8_t>(z);
    }
    return *this;
}

MapWriter& MapWriter::fill(uint16_t tile, int8_t z)
{
    // One block's cells, copied into every block (a whole map is 393216).
    uint8_t cells[kBlockBytes - 4];
    for (int c = 0; c < 64; ++c) {
        cells[3 * c] = static_cast<uint8_t>(tile);
        cells[3 * c + 1] = static_cast<uint8_t>(tile >> 8);
        cells[3 * c + 2] = static_cast<uint8_t>(z);
    }
    for (size_t b = 0; b < m_map.size() / kBlockBytes; ++b)
        std::memcpy(&m_map[b * kBlockBytes + 4], cells, sizeof cells);
    return *this;
}

MapWriter& MapWriter::addStatic(int x, int y, int8_t z, uint16_t art, uint16_t hue)
{
    // Records pile up in call order, behind anything rawStatics stored for the block earlier.
    PutStaticRecord(m_statics[(x >> 3) * 512 + (y >> 3)], x, y, z, art, hue);
    return *this;
}

void PutStaticRecord(std::vector<uint8_t>& out, int x, int y, int8_t z, uint16_t art, uint16_t hue)
{
    PutLE16(out, art);
    out.push_back(static_cast<uint8_t>(x & 7));
    out.push_back(static_cast<uint8_t>(y & 7));
    out.push_back(static_cast<uint8_t>(z));
    PutLE16(out, hue);
}

MapWriter& MapWriter::rawStatics(int block, std::vector<uint8_t> bytes)
{
    m_statics[block] = std::move(bytes);
    return *this;
}

MulWriter MapWriter::statics() const
{
    MulWriter w;
    for (const auto& [block, bytes] : m_statics)
        w.add(block, bytes);
    return w;
}

CacheFiles::CacheFiles() = default;
CacheFiles::~CacheFiles() { CDHDCache::shutdown(); }

CacheFiles& CacheFiles::put(int file, std::vector<uint8_t> bytes)
{
    if (file >= 0 && file < 17) {
        m_bytes[file] = std::move(bytes);
        // A null view makes init() use m_bytes, so the later of put and view wins.
        m_views[file] = nullptr;
        m_viewSizes[file] = 0;
    }
    return *this;
}

CacheFiles& CacheFiles::view(int file, const uint8_t* data, size_t size)
{
    if (file >= 0 && file < 17) {
        m_bytes[file].clear();
        m_views[file] = data;
        m_viewSizes[file] = size;
    }
    return *this;
}

CacheFiles& CacheFiles::pair(int indexFile, const MulWriter& w)
{
    put(indexFile, w.index());
    return put(indexFile + 1, w.data());
}

CacheFiles& CacheFiles::map(const MapWriter& w)
{
    put(0, w.mapBytes());
    return pair(1, w.statics());
}

bool CacheFiles::init()
{
    CDHDCache::shutdown();
    CDHDCache::FileView v[CDHDCache::kNumFiles];
    for (int i = 0; i < CDHDCache::kNumFiles; ++i)
        v[i] = m_views[i] ? CDHDCache::FileView{m_views[i], static_cast<int64_t>(m_viewSizes[i]), true}
                          : CDHDCache::FileView{m_bytes[i].data(), static_cast<int64_t>(m_bytes[i].size()), true};
    return CDHDCache::InitFromViews(v, nullptr, 0);
}

} // namespace kstest
