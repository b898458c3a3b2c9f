// Feeds arbitrary bytes to the data cache's readers: an index file, its data
// file (also read as fixed-size map blocks), a version file and a script of
// lookups, over both the hard-disk path and the cache-file path, plus the
// tile-data and animated-art parsers. After every run the cache's lists must
// still be sound; the sanitizers catch any read outside the given bytes.
//
// Input: flags byte, three little-endian uint16 lengths (index, data,
// version), the three parts, then the script (5 bytes per step).
#include "quiet_report.h"
#include "os/byte_order.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "world/animdata.h"
#include "world/cache.h"
#include "world/tiledata.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool setUp()
{
    ksfuzz::QuietReport("cache");
    FileManager::setInstallValueReader([](const char* name) -> std::optional<std::string> {
        if (std::strcmp(name, "ExePath") == 0)
            return std::string("/nonexistent-ks-install/client");
        return std::nullopt;
    });
    FileManager::startup();
    TileData::startup();
    return true;
}

volatile uint8_t g_sink;

void touch(const uint8_t* p, int size)
{
    if (p && size > 0)
        g_sink = static_cast<uint8_t>(p[0] ^ p[size - 1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    static std::vector<uint8_t> area(1000000);
    (void)ready;
    if (size < 7)
        return 0;
    const uint8_t flags = data[0];
    size_t at = 7;
    auto part = [&](uint16_t want) {
        size_t n = std::min<size_t>(want, size - at);
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    };
    std::vector<uint8_t> index = part(os::ReadLE16(data + 1));
    std::vector<uint8_t> bytes = part(os::ReadLE16(data + 3));
    std::vector<uint8_t> version = part(os::ReadLE16(data + 5));
    // A large data file (the input's bytes, then zeros) lets entries fill
    // the cache and force evictions; the buffer is kept between runs.
    static std::vector<uint8_t> big(2000000);
    static size_t bigDirty = 0;
    const uint8_t* dataView = bytes.data();
    size_t dataSize = bytes.size();
    if (flags & 0x80) {
        std::memset(big.data(), 0, bigDirty);
        if (!bytes.empty())
            std::memcpy(big.data(), bytes.data(), bytes.size());
        bigDirty = bytes.size();
        dataView = big.data();
        dataSize = big.size();
    }

    const int idx = 1 + 2 * ((flags >> 3) & 7); // one of the index files 1, 3, ..., 15
    const int dat = idx + 1;
    CDHDCache::FileView views[CDHDCache::kNumFiles];
    views[idx] = {index.data(), static_cast<int64_t>(index.size()), (flags & 1) != 0};
    views[dat] = {dataView, static_cast<int64_t>(dataSize), (flags & 2) != 0};
    views[0] = {dataView, static_cast<int64_t>(dataSize), (flags & 4) != 0};

    configSettings().useVerData = (flags & 0x40) == 0;
    CDHDCache::startup();
    if (!CDHDCache::InitFromViews(views, area.data(), 1))
        std::abort();
    CDHDCache::LoadVersionBytes(version.data(), static_cast<int64_t>(version.size()));

    for (; at + 5 <= size; at += 5) {
        const uint8_t op = data[at];
        int32_t entry;
        std::memcpy(&entry, data + at + 1, 4);
        if (op & 0x10)
            entry = static_cast<int32_t>(static_cast<uint32_t>(entry) % 9000u);
        int sz = -1, extra = -1;
        switch (op & 3) {
        case 0:
        case 1: {
            const uint8_t* p = CDHDCache::GetCacheItem(idx, dat, entry, &sz, &extra);
            if (!p && sz != 0)
                std::abort();
            touch(p, sz);
            break;
        }
        case 2: touch(CDHDCache::GetCacheRecord(idx, entry), 12); break;
        case 3: touch(CDHDCache::GetCacheRecord(0, entry), 196); break;
        }
    }
    if (!CDHDCache::CheckIntegrity())
        std::abort();
    CDHDCache::shutdown();

    // The data part, in its own allocation, as tile data and animated art
    // (these clear large tables, so only some runs take them; zeros after
    // the input's bytes would only parse as empty records).
    if (!(flags & 0x20))
        return 0;
    TileData::LoadFromBytes(bytes.data(), bytes.size());
    for (int art : {0, 1, 31, 32, 0x3fff})
        g_sink = static_cast<uint8_t>(TileData::GetArtName(art, (flags & 8) != 0)[0]);
    animCrap::LoadFromBytes(bytes.data(), bytes.size());
    return 0;
}
