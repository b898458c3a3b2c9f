/*
 * Builds art files in memory and serves them to the drawing code in place of real ones. The record
 * builders turn pixels into bytes, IndexedFiles gathers records into matching index and data
 * bytes, and FakeArtCache holds those and answers lookups by file pair and entry. The lookup is a
 * static function that finds its cache through one global pointer, so one cache should live at a
 * time, and for as long as art is being looked up.
 */
#include "support/art_writer.h"

#include "render/rle.h"

#include <algorithm>
#include <stdexcept>

namespace kstest {

namespace {
// Set by the constructor and cleared by the destructor; while it is null, Lookup finds nothing.
FakeArtCache* g_active = nullptr;

int32_t rd32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
} // namespace

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}

void IndexedFiles::set(int entry, std::vector<uint8_t> bytes, int32_t extra)
{
    m_entries[entry] = Entry{std::move(bytes), extra};
    // indexBytes stops at the entry count, so the count has to reach past this entry.
    reserveEntries(entry + 1);
}

std::vector<uint8_t> IndexedFiles::indexBytes() const
{
    std::vector<uint8_t> out;
    uint32_t offset = 0;
    for (int i = 0; i < m_count; ++i) {
        auto it = m_entries.find(i);
        if (it == m_entries.end()) {
            // A gap still takes its 12 bytes, since a record is found by entry * 12. The offset
            // reads back as -1, which Lookup refuses.
            PutU32(out, 0xFFFFFFFFu);
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        PutU32(out, offset);
        PutU32(out, static_cast<uint32_t>(it->second.bytes.size()));
        PutU32(out, static_cast<uint32_t>(it->second.extra));
        // Entries 0 and 2 of 10 and 6 bytes get offsets 0 and 10. dataBytes has to write the
        // records in this same ascending order.
        offset += static_cast<uint32_t>(it->second.bytes.size());
    }
    return out;
}

std::vector<uint8_t> IndexedFiles::dataBytes() const
{
    std::vector<uint8_t> out;
    for (const auto& [entry, e] : m_entries)
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

std::pair<std::string, std::string> IndexedFiles::writeTo(const TempDir& dir, const std::string& indexName,
                                                          const std::string& dataName) const
{
    return {dir.write(indexName, indexBytes()), dir.write(dataName, dataBytes())};
}

std::vector<uint8_t> ItemArtRecord(int width, int height, const std::vector<std::vector<ArtRun>>& rows,
                                   uint32_t header)
{
    if (static_cast<int>(rows.size()) != height)
        throw std::invalid_argument("ItemArtRecord: one run list per row");
    std::vector<uint8_t> runs;
    std::vector<uint16_t> offsets;
    for (const auto& row : rows) {
        // Row offsets count 16-bit units from the start of the run data. A row with one run of 3
        // pixels takes 2 + 3 + 2 units, so the next row starts at 7.
        offsets.push_back(static_cast<uint16_t>(runs.size() / 2));
        for (const ArtRun& r : row) {
            PutU16(runs, r.skip);
            PutU16(runs, static_cast<uint16_t>(r.pixels.size()));
            for (uint16_t p : r.pixels)
                PutU16(runs, p);
        }
        // A pair of zeros ends the row; an empty row consists of nothing else.
        PutU16(runs, 0);
        PutU16(runs, 0);
    }
    std::vector<uint8_t> out;
    PutU32(out, header);
    PutU16(out, static_cast<uint16_t>(width));
    PutU16(out, static_cast<uint16_t>(height));
    for (uint16_t o : offsets)
        PutU16(out, o);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

std::vector<uint8_t> ItemArtFromPixels(int width, int height, const std::vector<uint16_t>& pixels)
{
    if (pixels.size() != static_cast<size_t>(width) * height)
        throw std::invalid_argument("ItemArtFromPixels: width x height pixels");
    std::vector<std::vector<ArtRun>> rows(height);
    for (int y = 0; y < height; ++y) {
        int x = 0, end = 0; // end: column after the previous run
        while (x < width) {
            while (x < width && pixels[y * width + x] == 0)
                ++x;
            // A gap that reaches the right edge needs no run.
            if (x == width)
                break;
            // The skip counts from the end of the previous run, not from the row start: pixels 0 5
            // 5 0 7 give skips of 1 and 1.
            ArtRun run{static_cast<uint16_t>(x - end), {}};
            while (x < width && pixels[y * width + x] != 0)
                run.pixels.push_back(pixels[y * width + x++]);
            end = x;
            rows[y].push_back(std::move(run));
        }
    }
    return ItemArtRecord(width, height, rows);
}

std::vector<uint8_t> LandArtRecord(const std::vector<uint16_t>& pixels)
{
    if (pixels.size() != static_cast<size_t>(kLandArtPixels))
        throw std::invalid_argument("LandArtRecord: 1012 pixels");
    std::vector<uint8_t> out;
    for (uint16_t p : pixels)
        PutU16(out, p);
    return out;
}

FakeArtCache::FakeArtCache()
{
    g_active = this;
    SetArtSource(&FakeArtCache::Lookup);
}

FakeArtCache::~FakeArtCache()
{
    SetArtSource(nullptr);
    g_active = nullptr;
}

void FakeArtCache::setPair(int indexFile, int dataFile, const IndexedFiles& files)
{
    // The bytes are built here, so later changes to files show only after another setPair.
    Pair made{indexFile, dataFile, files.indexBytes(), files.dataBytes()};
    auto same = [&](const Pair& p) { return p.indexFile == indexFile && p.dataFile == dataFile; };
    if (auto it = std::find_if(m_pairs.begin(), m_pairs.end(), same); it != m_pairs.end())
        *it = std::move(made);
    else
        m_pairs.push_back(std::move(made));
    ArtSourceChanged();
}

const uint8_t* FakeArtCache::Lookup(int idxFile, int dataFile, int entry, int* size, int* extra)
{
    *size = 0;
    *extra = 0;
    if (!g_active)
        return nullptr;
    // Counts failed lookups as well.
    ++g_active->m_lookups;
    const Pair* found = nullptr;
    for (const Pair& p : g_active->m_pairs)
        if (p.indexFile == idxFile && p.dataFile == dataFile)
            found = &p;
    if (!found || entry < 0)
        return nullptr;
    const Pair& p = *found;
    size_t at = static_cast<size_t>(entry) * 12;
    // The whole record must lie inside the index: entry 3 needs bytes 36 to 47.
    if (at + 12 > p.index.size())
        return nullptr;
    int32_t offset = rd32(p.index, at), length = rd32(p.index, at + 4);
    if (offset < 0 || length <= 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > p.data.size())
        return nullptr;
    *size = length;
    *extra = rd32(p.index, at + 8);
    // Points into the cache's own bytes, so it must not be used once the pair is replaced or the
    // cache is gone.
    return p.data.data() + offset;
}

} // namespace kstest
