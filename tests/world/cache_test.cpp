/*
 * Tests the data cache that serves game files either from the HD or by copying CD data into one
 * fixed area. Most tests build the files in memory with Install, start the cache with
 * InitFromViews and read entries back, checking bytes, statistics and the block headers inside the
 * area. Version patches are loaded on top and take precedence over the files. The later tests go
 * through Init with real directories, the file manager and a cache file. CacheTest starts the
 * cache before each test and shuts it down afterwards; tests that need fresh state repeat that
 * pair themselves.
 */
#include "world/cache.h"

#include "os/exit_list.h"
#include "os/runtime_dir.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "app/wiring_world.h"
#include "render/hue.h"
#include "render/rle.h"
#include "support/hues_writer.h"
#include "support/animdata_writer.h"
#include "support/mul_writer.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/tiledata_writer.h"
#include "support/verdata_writer.h"
#include "world/animdata.h"
#include "core/app.h"
#include "world/tiledata.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using namespace CDHDCache;
using kstest::MulWriter;
using kstest::Pattern;
using kstest::VerdataWriter;

// The art and gump-art readers take their records straight from the cache.
static_assert(std::is_same_v<decltype(&CDHDCache::GetCacheItem), CacheItemFn>);

namespace {

// File numbers. An index file has an odd number and its data file is the next one up, which pair()
// below relies on; the map stands alone with fixed records.
constexpr int kArtIdx = 3, kArt = 4, kGumpIdx = 11, kGump = 12, kMap = 0;
constexpr int32_t kDataStart = 96024;  // CacheSize 1: 24 + 4000 x 24
constexpr int32_t kDataSize = 903976;  // 1,000,000 - kDataStart

// The cache area's header and block headers, as laid out in the cache file.
struct AreaHeader {
    // Three block lists with head and tail: blocks in use ordered by last read, free space, and
    // headers that describe no space. The value -1 stands for no block. The six fields take 24
    // bytes, so block header 0 begins at byte 24.
    int32_t recentHead, recentTail, freeHead, freeTail, spareHead, spareTail;
};
AreaHeader headerOf(const uint8_t* base)
{
    AreaHeader h;
    std::memcpy(&h, base, sizeof h);
    return h;
}
int32_t blockField(const uint8_t* base, int32_t block, int field) // size, file, offset, next, prev, key
{
    int32_t v;
    // memcpy avoids alignment and aliasing trouble in the raw bytes. Field 2 of block 0, its
    // offset, is read at byte 24 + 0 + 8 = 32.
    std::memcpy(&v, base + 24 + block * 24 + field * 4, 4);
    return v;
}
int listLength(const uint8_t* base, int32_t head)
{
    int n = 0;
    // The bound keeps a damaged list that loops from hanging the test: it gives 4001, more than
    // the 4000 headers that exist.
    for (int32_t b = head; b >= 0 && n <= 4000; b = blockField(base, b, 3))
        ++n;
    return n;
}

// Seventeen files held in memory, each on the HD or not, and a cache area.
struct Install {
    // init() hands out pointers into these vectors and into area, and the cache reads them on
    // later lookups. An Install must therefore outlive the cache's use of it, and its buffers must
    // not be resized after init().
    std::vector<uint8_t> bytes[kNumFiles];
    bool onHD[kNumFiles];
    std::vector<uint8_t> area;
    Install()
    {
        // A file that a test does not put is an empty one on the HD.
        for (bool& b : onHD)
            b = true;
    }
    Install& put(int file, std::vector<uint8_t> b, bool hd)
    {
        bytes[file] = std::move(b);
        onHD[file] = hd;
        return *this;
    }
    Install& pair(int idx, const MulWriter& w, bool idxOnHD, bool dataOnHD)
    {
        put(idx, w.index(), idxOnHD);
        return put(idx + 1, w.data(), dataOnHD);
    }
    bool init()
    {
        FileView v[kNumFiles];
        for (int i = 0; i < kNumFiles; ++i)
            v[i] = {bytes[i].data(), static_cast<int64_t>(bytes[i].size()), onHD[i]};
        // Junk in the data area shows any byte the cache fails to write.
        area.assign(1000000, 0xAB);
        // Cache size 1 means 1,000,000 bytes, so the last argument and the size of area have to
        // change together.
        return InitFromViews(v, area.data(), 1);
    }
};

// Each test has an install: "hd" is the install directory, "cd/client" the
// CD's data directory, as the file manager makes them.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KSReport::message("CacheTest: begin.\n");
        std::filesystem::create_directories(tmp.path() / "hd");
        std::filesystem::create_directories(tmp.path() / "cd" / "client");
        useInstall(tmp.file("hd/client"), tmp.file("cd"));
        // Settings, the patch tables and the captured log are all put back before startup() at the
        // end, because they are process-wide and an earlier test may have changed them.
        settings() = Settings{};
        CApp::hdConfig = MaxHD;
        configSettings().cacheSize = 0;
        configSettings().useVerData = 1;
        logs.clear();
        TileData::startup();
        animCrap::Clear();
        startup();
    }
    void TearDown() override
    {
        // The cache goes down first, while the file manager it uses is still running; only then
        // are the settings and handlers restored.
        shutdown();
        CApp::hdConfig = MaxHD;
        configSettings().cacheSize = 0;
        configSettings().useVerData = 1;
        SetFontPatchHandler(nullptr);
        SetHuePatchHandler(nullptr);
        TileData::shutdown();
        animCrap::Clear();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
    }
    // Restarts the file manager with these install values (and a fresh table).
    static void useInstall(const std::string& exePath, const std::string& cdPath)
    {
        FileManager::shutdown();
        FileManager::setInstallValueReader([exePath, cdPath](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "ExePath")
                return exePath;
            // An empty cdPath stands for an install without a CD: the reader gives no value at
            // all, not an empty string.
            if (std::string(name) == "InstCDPath" && !cdPath.empty())
                return cdPath;
            return std::nullopt;
        });
        FileManager::startup();
    }
    std::string hdFile(const std::string& name) const { return tmp.file("hd/" + name); }
    bool logged(const char* text) const { return logs.contains(text); }
    std::string item(int idx, int data, int entry, int* size = nullptr, int* extra = nullptr)
    {
        // The -7 cannot be a real size, so a lookup that fails without writing its outputs is
        // caught below. The result is a copy, so it stays good when a later lookup evicts the
        // block.
        int s = -7, e = -7;
        const uint8_t* p = GetCacheItem(idx, data, entry, &s, &e);
        if (size)
            *size = s;
        if (extra)
            *extra = e;
        if (!p) {
            EXPECT_EQ(s, 0) << "a missing entry must give size 0";
            return "";
        }
        return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(s));
    }
    static std::string str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

    kstest::TempDir tmp;
    kstest::ReportCapture logs;
};

// ------------------------------------------------------------ layout

TEST_F(CacheTest, CacheSizeOneLayout)
{
    Install in;
    in.pair(kArtIdx, MulWriter().add(0, Pattern(10, 1)), false, false);
    ASSERT_TRUE(in.init());
    const uint8_t* base = in.area.data();
    AreaHeader h = headerOf(base);
    EXPECT_EQ(h.recentHead, -1);
    EXPECT_EQ(h.recentTail, -1);
    // A new cache has one free block, header 0, covering the whole data area. The other 3999
    // headers, 1 to 3999, wait on the spare list.
    EXPECT_EQ(h.freeHead, 0);
    EXPECT_EQ(h.freeTail, 0);
    EXPECT_EQ(h.spareHead, 1);
    EXPECT_EQ(h.spareTail, 3999);
    EXPECT_EQ(blockField(base, 0, 0), kDataSize);
    EXPECT_EQ(blockField(base, 0, 2), kDataStart);
    EXPECT_EQ(blockField(base, 0, 3), -1);
    EXPECT_EQ(listLength(base, h.spareHead), 3999);
    EXPECT_TRUE(CheckIntegrity());
}

// ------------------------------------------------------------ groups

TEST_F(CacheTest, IndexGroupsOf4096EntriesAreCopiedOnce)
{
    MulWriter w;
    // 5000 entries make one full group of 4096 and a partial one of 904. The entry number goes in
    // as the extra value, so a wrong index record would show.
    for (int n = 0; n < 5000; ++n)
        w.add(n, Pattern(3, static_cast<uint8_t>(n)), n);
    Install in;
    in.pair(kArtIdx, w, false, false);
    ASSERT_TRUE(in.init());
    const std::vector<uint8_t>& idx = in.bytes[kArtIdx];

    ASSERT_NE(GetCacheRecord(kArtIdx, 0), nullptr);
    EXPECT_EQ(GetStats().copies, 1);
    // Index records are 12 bytes, so the first lookup copies 49152 bytes, however few of them are
    // needed.
    EXPECT_EQ(GetStats().bytesCopied, 4096 * 12);
    const uint8_t* r4095 = GetCacheRecord(kArtIdx, 4095);
    ASSERT_NE(r4095, nullptr);
    EXPECT_EQ(std::memcmp(r4095, idx.data() + 4095 * 12, 12), 0);
    EXPECT_EQ(GetStats().copies, 1) << "entry 4095 shares entry 0's group";

    const uint8_t* r4096 = GetCacheRecord(kArtIdx, 4096);
    ASSERT_NE(r4096, nullptr);
    EXPECT_EQ(std::memcmp(r4096, idx.data() + 4096 * 12, 12), 0);
    EXPECT_EQ(GetStats().copies, 2) << "entry 4096 opens the next group";
    // The last group is partial: only the file's 904 entries are copied and
    // the rest of the block (junk before) is zero.
    EXPECT_EQ(GetStats().bytesCopied, 4096 * 12 + 904 * 12);
    // Without this clearing, the 0xAB filling would read as index entries for numbers the file
    // does not have.
    for (int i = 904 * 12; i < 4096 * 12; ++i)
        ASSERT_EQ(r4096[i], 0) << "byte " << i;

    ASSERT_NE(GetCacheRecord(kArtIdx, 4095), nullptr);
    EXPECT_EQ(GetStats().copies, 2);
    int size = 0, extra = 0;
    EXPECT_EQ(item(kArtIdx, kArt, 4999, &size, &extra), str(Pattern(3, static_cast<uint8_t>(4999))));
    EXPECT_EQ(extra, 4999);
    EXPECT_EQ(GetStats().copies, 3); // the data entry only
    EXPECT_TRUE(CheckIntegrity());
}

TEST_F(CacheTest, RecordsBeyondTheFileGiveNull)
{
    Install in;
    in.pair(kArtIdx, MulWriter().add(9, Pattern(4, 9)), false, false);
    in.put(kMap, kstest::FixedRecords(3, 196), false);
    ASSERT_TRUE(in.init());
    EXPECT_NE(GetCacheRecord(kArtIdx, 9), nullptr);
    // Entry 9 makes the index ten records long. Record 10 falls in the same group but past the
    // file, 4095 ends that group, 4096 would open another, and INT_MAX times 12 does not fit 32
    // bits.
    for (int record : {10, 4095, 4096, -1, INT_MAX}) {
        SCOPED_TRACE(record);
        EXPECT_EQ(GetCacheRecord(kArtIdx, record), nullptr);
    }
    const uint8_t* block2 = GetCacheRecord(kMap, 2);
    ASSERT_NE(block2, nullptr);
    EXPECT_EQ(std::memcmp(block2, in.bytes[kMap].data() + 2 * 196, 196), 0);
    EXPECT_EQ(GetCacheRecord(kMap, 3), nullptr);
    EXPECT_EQ(GetCacheRecord(kArt, 0), nullptr) << "a variable-size file has no records";
    EXPECT_EQ(GetCacheRecord(17, 0), nullptr);
    EXPECT_TRUE(logged("lies beyond"));
    EXPECT_TRUE(CheckIntegrity());
}

TEST_F(CacheTest, RecordsBeyondAFileAreReportedOnceAFileUntilTheFilesAreOpenedAgain)
{
    Install in;
    in.put(kMap, kstest::FixedRecords(3, 196), true);
    in.pair(kArtIdx, MulWriter().add(9, Pattern(4, 9)), true, true);
    ASSERT_TRUE(in.init());
    // The second pass runs after a shutdown and startup and expects the same reports again, so the
    // note of what was already reported must be cleared with the files.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        logs.clear();
        // A view over the short map asks for the same missing blocks again and again.
        for (int record : {3, 7, 3, 4000, 7})
            EXPECT_EQ(GetCacheRecord(kMap, record), nullptr);
        EXPECT_EQ(logs.count("lies beyond 'map0.mul'"), 1) << logs.all();
        // Three blocks of 196 bytes make 588. The report names record 3 because that was the first
        // one asked for.
        EXPECT_TRUE(logged("record 3 lies beyond 'map0.mul' (588 bytes)"));
        EXPECT_NE(GetCacheRecord(kMap, 2), nullptr);
        EXPECT_EQ(GetCacheRecord(kArtIdx, 10), nullptr); // another file has its own report
        EXPECT_EQ(logs.count("lies beyond"), 2) << logs.all();
        shutdown();
        startup();
        ASSERT_TRUE(in.init());
    }
}

// ------------------------------------------------------ damaged entries

TEST_F(CacheTest, DamagedIndexEntriesGiveNoRecordOnBothPaths)
{
    MulWriter w;
    w.add(0, Pattern(100, 1), 77);
    w.missing(1);
    w.raw(2, 50, 1000);           // runs past the data file
    w.raw(3, 0, 0);               // empty
    w.raw(4, 0, -5);              // negative length
    // The sum would be INT_MAX + 10, which wraps to a negative number in 32 bits and would slip
    // past a plain comparison with the file size.
    w.raw(5, INT_MAX - 10, 20);   // offset plus length overflows 32 bits
    w.add(6, Pattern(1, 6), 5);
    struct Layout {
        const char* name;
        bool idxOnHD, dataOnHD;
    } layouts[] = {{"all on HD", true, true}, {"all on CD", false, false}, {"index on HD", true, false},
                   {"data on HD", false, true}};
    // Index and data can each be read directly or through the cache, so the same damage is tried
    // in all four combinations. Each starts from a restarted cache, so nothing copied earlier can
    // answer.
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        shutdown();
        startup();
        Install in;
        in.pair(kGumpIdx, w, l.idxOnHD, l.dataOnHD);
        ASSERT_TRUE(in.init());
        int size = 0, extra = 0;
        EXPECT_EQ(item(kGumpIdx, kGump, 0, &size, &extra), str(Pattern(100, 1)));
        EXPECT_EQ(size, 100);
        EXPECT_EQ(extra, 77);
        EXPECT_EQ(item(kGumpIdx, kGump, 6, &size, &extra), str(Pattern(1, 6)));
        EXPECT_EQ(extra, 5);
        // Missing, damaged, beyond the index (7 entries), negative, huge.
        for (int entry : {1, 2, 3, 4, 5, 7, 4096, -1, INT_MIN, 1 << 30, INT_MAX}) {
            // 1 << 30 is tried because twelve bytes a record puts its offset far beyond 32 bits.
            SCOPED_TRACE(entry);
            EXPECT_EQ(item(kGumpIdx, kGump, entry, &size, &extra), "");
            EXPECT_EQ(size, 0);
            EXPECT_EQ(extra, 0);
        }
        EXPECT_TRUE(CheckIntegrity());
    }
    EXPECT_TRUE(logged("does not lie within 'gumpart.mul'"));
}

TEST_F(CacheTest, FilesThatAreNotAPairAreRefused)
{
    Install in;
    in.pair(kArtIdx, MulWriter().add(0, Pattern(8, 0)), true, true);
    ASSERT_TRUE(in.init());
    int size = 5;
    struct Pair {
        // In turn: index and data swapped, a fixed-record file as index, an index paired with the
        // map, and file numbers just outside 0 to 16.
        int idx, data;
    } pairs[] = {{kArt, kArtIdx}, {kMap, kArt}, {kArtIdx, kMap}, {-1, kArt}, {kArtIdx, 17}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(GetCacheItem(p.idx, p.data, 0, &size, nullptr), nullptr);
        EXPECT_EQ(size, 0);
    }
    EXPECT_EQ(item(kArtIdx, kArt, 0), str(Pattern(8, 0)));
}

TEST_F(CacheTest, EntryLargerThanTheDataAreaIsRefusedAndTheCacheStaysSound)
{
    MulWriter w;
    // One byte more than the data area, 903977, so evicting the whole cache could not make room.
    // The lookup has to give up without harming the lists, which the later lookups test.
    w.add(0, Pattern(kDataSize + 1, 3));
    w.add(1, Pattern(kDataSize, 4));
    w.add(2, Pattern(500, 5));
    Install in;
    in.pair(kGumpIdx, w, true, false);
    ASSERT_TRUE(in.init());
    int size = -1;
    EXPECT_EQ(item(kGumpIdx, kGump, 0, &size), "");
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(logged("do not fit a data area of 903976 bytes"));
    EXPECT_TRUE(CheckIntegrity());
    EXPECT_EQ(item(kGumpIdx, kGump, 2), str(Pattern(500, 5)));
    // An entry as large as the whole data area still fits, evicting the rest.
    EXPECT_EQ(item(kGumpIdx, kGump, 1), str(Pattern(kDataSize, 4)));
    // The single eviction is entry 2, thrown out to make room for entry 1.
    EXPECT_EQ(GetStats().evictions, 1);
    EXPECT_TRUE(CheckIntegrity());
    EXPECT_EQ(item(kGumpIdx, kGump, 2), str(Pattern(500, 5)));
    EXPECT_TRUE(CheckIntegrity());
}

// ------------------------------------------------------ replacement

// Entries of the given sizes, the index on the HD and the data through the cache.
Install cdData(const std::vector<int>& sizes)
{
    MulWriter w;
    for (size_t i = 0; i < sizes.size(); ++i)
        w.add(static_cast<int>(i), Pattern(static_cast<size_t>(sizes[i]), static_cast<uint8_t>(i)));
    Install in;
    // With the index on the HD no index group takes up space, so the copy and eviction counts in
    // these tests concern data entries alone.
    in.pair(kGumpIdx, w, true, false);
    return in;
}

TEST_F(CacheTest, LeastRecentlyReadBlockIsEvictedFirst)
{
    // Three entries take 900,000 of 903,976 bytes, so the fourth cannot be placed without an
    // eviction.
    Install in = cdData({300000, 300000, 300000, 300000});
    ASSERT_TRUE(in.init());
    for (int e : {0, 1, 2})
        ASSERT_EQ(item(kGumpIdx, kGump, e).size(), 300000u);
    ASSERT_EQ(item(kGumpIdx, kGump, 0).size(), 300000u); // 0 read again: 1 is now the oldest
    EXPECT_EQ(GetStats().copies, 3);
    EXPECT_EQ(item(kGumpIdx, kGump, 3), str(Pattern(300000, 3)));
    EXPECT_EQ(GetStats().evictions, 1);
    EXPECT_TRUE(CheckIntegrity());

    const int64_t copies = GetStats().copies;
    // The kept entries must be read before entry 1: bringing that one back evicts another block,
    // and it could be one of these two.
    EXPECT_EQ(item(kGumpIdx, kGump, 0), str(Pattern(300000, 0)));
    EXPECT_EQ(item(kGumpIdx, kGump, 2), str(Pattern(300000, 2)));
    EXPECT_EQ(GetStats().copies, copies) << "entries 0 and 2 were kept";
    EXPECT_EQ(item(kGumpIdx, kGump, 1), str(Pattern(300000, 1)));
    EXPECT_EQ(GetStats().copies, copies + 1) << "entry 1 was evicted";
    EXPECT_TRUE(CheckIntegrity());
}

TEST_F(CacheTest, FreeingBetweenTwoFreeNeighboursLeavesOneFreeBlock)
{
    // A, B and C fill the data area exactly: A at the end, C at the start.
    Install in = cdData({300000, 300000, 303976, kDataSize});
    ASSERT_TRUE(in.init());
    for (int e : {0, 1, 2, 1}) // B read last: eviction order A, C, B
        ASSERT_FALSE(item(kGumpIdx, kGump, e).empty());
    AreaHeader h = headerOf(in.area.data());
    // The last entry takes the remaining free block whole, without a split, so nothing is left on
    // the free list and three headers are in use.
    EXPECT_EQ(h.freeHead, -1);
    EXPECT_EQ(listLength(in.area.data(), h.spareHead), 4000 - 3);

    // The whole area is asked for: A and C free apart, then B joins them.
    EXPECT_EQ(item(kGumpIdx, kGump, 3), str(Pattern(kDataSize, 3)));
    EXPECT_EQ(GetStats().evictions, 3);
    h = headerOf(in.area.data());
    EXPECT_EQ(listLength(in.area.data(), h.recentHead), 1);
    // Joining A, B and C turns three headers into one, so two go back to the spare list: 3997 + 2
    // = 3999.
    EXPECT_EQ(listLength(in.area.data(), h.spareHead), 4000 - 1);
    EXPECT_EQ(blockField(in.area.data(), h.recentHead, 2), kDataStart);
    EXPECT_TRUE(CheckIntegrity());
}

TEST_F(CacheTest, FreedBlockMergesWithATouchingSuccessorBehindAFreeGap)
{
    // A at the end, then B, C, and D at the start.
    Install in = cdData({300000, 200000, 200000, 203976, 400000});
    ASSERT_TRUE(in.init());
    for (int e : {0, 1, 2, 3, 0, 1, 2}) // oldest first: D, A, B, C
        ASSERT_FALSE(item(kGumpIdx, kGump, e).empty());
    // D and A go first and do not touch; B touches A (and not D): merged,
    // B + A holds the new 400,000 bytes and C stays cached.
    EXPECT_EQ(item(kGumpIdx, kGump, 4), str(Pattern(400000, 4)));
    // D frees 203,976 bytes and A 300,000, each too small and with B and C between them. Adding
    // B's 200,000 to A gives 500,000 in one piece, so the third eviction is enough.
    EXPECT_EQ(GetStats().evictions, 3);
    const int64_t copies = GetStats().copies;
    EXPECT_EQ(item(kGumpIdx, kGump, 2), str(Pattern(200000, 2)));
    EXPECT_EQ(GetStats().copies, copies);
    EXPECT_TRUE(CheckIntegrity());
}

TEST_F(CacheTest, SplitWithoutASpareHeaderEvictsUntilOneIsFreed)
{
    // 4001 entries of 100 bytes run out of headers long before they run out of space: there are
    // only 4000 headers.
    std::vector<int> sizes(4001, 100);
    Install in = cdData(sizes);
    ASSERT_TRUE(in.init());
    for (int e = 0; e < 3999; ++e)
        ASSERT_EQ(item(kGumpIdx, kGump, e).size(), 100u);
    AreaHeader h = headerOf(in.area.data());
    ASSERT_EQ(h.spareHead, -1);
    // 3999 headers hold entries and the last one holds the free space, 903976 - 399900 = 504076
    // bytes. Placing another entry would split that block, which takes one more header.
    ASSERT_EQ(blockField(in.area.data(), h.freeHead, 0), kDataSize - 3999 * 100);

    // Space is left but no header: entry 0 frees one block that touches
    // nothing, entry 1 then merges into it and gives back a header.
    EXPECT_EQ(item(kGumpIdx, kGump, 3999), str(Pattern(100, static_cast<uint8_t>(3999))));
    EXPECT_EQ(GetStats().evictions, 2);
    EXPECT_TRUE(CheckIntegrity());
    EXPECT_EQ(item(kGumpIdx, kGump, 4000), str(Pattern(100, static_cast<uint8_t>(4000))));
    EXPECT_TRUE(CheckIntegrity());
    // One more eviction is enough this time, because entry 2 lies next to space already freed by
    // entries 0 and 1, and the merge returns a header at once.
    EXPECT_EQ(GetStats().evictions, 3);
    const int64_t copies = GetStats().copies;
    EXPECT_FALSE(item(kGumpIdx, kGump, 3).empty());
    EXPECT_EQ(GetStats().copies, copies) << "entry 3 was never evicted";
}

TEST_F(CacheTest, ManyMixedLookupsKeepTheCacheSound)
{
    // Index groups and data entries of many sizes compete for the area.
    MulWriter w;
    std::vector<int> sizes;
    for (int n = 0; n < 6000; ++n) {
        // Thirteen of the entries exceed 150,000 bytes, together about twice the area, so they
        // keep pushing others out. The rest have 1 to 3000 bytes, which mixes large and small
        // gaps.
        int s = n % 499 == 0 ? 150000 + n : 1 + (n * 7919) % 3000;
        w.add(n, Pattern(static_cast<size_t>(s), static_cast<uint8_t>(n)));
        sizes.push_back(s);
    }
    Install in;
    in.pair(kGumpIdx, w, false, false);
    ASSERT_TRUE(in.init());
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed makes a failure repeatable, and unsigned arithmetic may wrap. The shift
        // drops the low bits, which repeat quickly in a generator of this kind.
        seed = seed * 1103515245u + 12345u;
        int e = static_cast<int>((seed >> 8) % 6000);
        int size = 0;
        // The pointer is checked before the next lookup, since that one may evict the block and
        // reuse its bytes.
        const uint8_t* p = GetCacheItem(kGumpIdx, kGump, e, &size, nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(size, sizes[e]);
        // The last byte sits at the far end of the copy, so an entry cut short or placed over a
        // neighbour is likely to show here.
        ASSERT_EQ(p[size - 1], Pattern(static_cast<size_t>(size), static_cast<uint8_t>(e))[size - 1]);
        // Checking the lists on each pass would be slow; once per thousand lookups still narrows
        // down where damage began.
        if (i % 1000 == 0) {
            ASSERT_TRUE(CheckIntegrity()) << "after " << i;
        }
    }
    EXPECT_GT(GetStats().evictions, 100);
    EXPECT_TRUE(CheckIntegrity());
}

// ------------------------------------------------------ version patches

TEST_F(CacheTest, ZeroLengthPatchHidesAnEntryAndLaterPatchesWin)
{
    MulWriter w;
    w.add(5, Pattern(64, 5), 1).add(6, Pattern(64, 6), 2).add(7, Pattern(64, 7), 3);
    VerdataWriter v;
    v.add(kArt, 5, {});                         // hides entry 5
    v.add(kArt, 6, Pattern(10, 100), 11);
    v.add(kArt, 6, Pattern(20, 200), 22);       // the later record wins
    v.add(kArt, 8, Pattern(30, 80), 33);        // an entry the index lacks
    v.add(kArt, 5 + 1024, Pattern(5, 1));       // same bucket as 5, other key
    std::vector<uint8_t> ver = v.bytes();
    // Run with both files on the HD and again with both read through the cache, because a patch
    // has to win over the file either way.
    for (bool onHD : {true, false}) {
        SCOPED_TRACE(onHD ? "HD" : "CD");
        shutdown();
        startup();
        Install in;
        in.pair(kArtIdx, w, onHD, onHD);
        ASSERT_TRUE(in.init());
        ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
        int size = -1, extra = -1;
        // An empty patch counts as an answer, so the lookup must not fall back to the 64 bytes the
        // file still has for entry 5.
        EXPECT_EQ(item(kArtIdx, kArt, 5, &size, &extra), "");
        EXPECT_EQ(size, 0);
        EXPECT_EQ(item(kArtIdx, kArt, 6, &size, &extra), str(Pattern(20, 200)));
        EXPECT_EQ(extra, 22);
        EXPECT_EQ(item(kArtIdx, kArt, 7, &size, &extra), str(Pattern(64, 7)));
        EXPECT_EQ(extra, 3);
        EXPECT_EQ(item(kArtIdx, kArt, 8, &size, &extra), str(Pattern(30, 80)));
        EXPECT_EQ(item(kArtIdx, kArt, 5 + 1024), str(Pattern(5, 1)));
    }
}

TEST_F(CacheTest, FixedSizeRecordPatchesAndShortOnesDropped)
{
    std::vector<uint8_t> block = Pattern(196, 42);
    VerdataWriter v;
    v.add(kMap, 1, block);
    v.add(kMap, 2, Pattern(100, 1)); // shorter than a map block
    v.add(kMap, 0, {});              // hides block 0
    std::vector<uint8_t> ver = v.bytes();
    Install in;
    in.put(kMap, kstest::FixedRecords(3, 196), false);
    ASSERT_TRUE(in.init());
    ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    // Block 1 and the empty patch for block 0 count. The 100-byte patch for block 2 is dropped,
    // because a reader of fixed records always expects 196 bytes, so that block still comes from
    // the file.
    EXPECT_EQ(GetStats().patches, 2);
    EXPECT_TRUE(logged("with 100 bytes; dropped"));
    const uint8_t* b1 = GetCacheRecord(kMap, 1);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(std::memcmp(b1, block.data(), 196), 0);
    const uint8_t* b2 = GetCacheRecord(kMap, 2);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(std::memcmp(b2, in.bytes[kMap].data() + 2 * 196, 196), 0);
    EXPECT_EQ(GetCacheRecord(kMap, 0), nullptr);
}

TEST_F(CacheTest, DamagedVersionRecordsAreDropped)
{
    MulWriter w;
    for (int n = 0; n < 8; ++n)
        w.add(n, Pattern(16, static_cast<uint8_t>(n)));
    Install in;
    in.pair(kArtIdx, w, true, true);
    ASSERT_TRUE(in.init());

    VerdataWriter v;
    v.add(kArt, 0, Pattern(4, 10));           // good
    // Unlike add, raw writes the offset and length as given and stores no payload, which is how
    // the ranges outside the file are made.
    v.raw(kArt, 1, 0, 100000);                // runs past the file
    v.raw(kArt, 2, -4, 4);                    // negative offset
    v.raw(kArt, 3, 4, -1);                    // negative length
    v.raw(kArt, 4, INT_MAX, 10);              // offset plus length overflows
    v.add(kArt, -5, Pattern(4, 11));          // negative key
    v.add(20, 6, Pattern(4, 12));             // a file id nobody uses
    v.add(-1, 6, Pattern(4, 13));
    std::vector<uint8_t> ver = v.bytes();
    ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    EXPECT_EQ(GetStats().patches, 1);
    EXPECT_EQ(item(kArtIdx, kArt, 0), str(Pattern(4, 10)));
    // Entries 1 to 4 had damaged records and entry 6 was named under file numbers not in use. Each
    // still gives its own 16 bytes, so a dropped record neither hides nor changes an entry.
    for (int e = 1; e <= 6; ++e)
        EXPECT_EQ(item(kArtIdx, kArt, e), str(Pattern(16, static_cast<uint8_t>(e)))) << e;
    EXPECT_TRUE(logged("points outside the file; dropped"));
}

TEST_F(CacheTest, VersionCountIsCheckedAgainstTheFile)
{
    Install in;
    in.pair(kArtIdx, MulWriter().add(0, Pattern(16, 0)).add(1, Pattern(16, 1)), true, true);
    ASSERT_TRUE(in.init());
    struct Case {
        const char* name;
        int32_t count;
        size_t cut; // bytes removed from the end
        int64_t patches;
    } cases[] = {
        {"count far too large", 1000000, 0, 2},
        {"count INT_MAX", INT_MAX, 0, 2},
        {"count zero", 0, 0, 0},
        {"count negative", -3, 0, 0},
        {"last payload cut", 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VerdataWriter v;
        v.add(kArt, 0, Pattern(2, 50)).add(kArt, 1, Pattern(2, 51)).count(c.count);
        std::vector<uint8_t> ver = v.bytes();
        ver.resize(ver.size() - c.cut);
        // The statistics add up over the loop, so each case is judged by the difference.
        Stats before = GetStats();
        LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size()));
        EXPECT_EQ(GetStats().patches - before.patches, c.patches);
    }
    EXPECT_FALSE(LoadVersionBytes(nullptr, 0));
    const uint8_t three[3] = {1, 0, 0};
    // Three bytes are fewer than the four that the record count alone takes up.
    EXPECT_FALSE(LoadVersionBytes(three, 3));
    // The first two cases patched entry 1, so getting its 16 original bytes here shows that
    // patches from an earlier load do not linger.
    EXPECT_EQ(item(kArtIdx, kArt, 1), str(Pattern(16, 1)));
}

TEST_F(CacheTest, TileDataAndAnimatedArtPatchesAreWrittenIntoTheirTables)
{
    kstest::TileDataWriter tiles;
    // Tile groups hold 32 entries. Keys 0 to 511 are land groups and item groups follow from 512,
    // so land 96 is in key 3 and item 69 in key 512 + 2.
    tiles.land(32 * 3, {0x40, 7, "patched land"}).item(32 * 2 + 5, {0x4000, 1, 0, 0, 0, 0, 0, 0, "patched item"});
    kstest::AnimDataWriter anims;
    anims.set(8 * 4 + 1, {{1, 2}, 0, 2, 1, 0});
    std::vector<uint8_t> landGroup = tiles.group(3);
    std::vector<uint8_t> shortGroup = tiles.group(512 + 9);
    shortGroup.resize(shortGroup.size() - 1);

    VerdataWriter v;
    v.add(30, 3, landGroup);
    v.add(30, 512 + 2, tiles.group(512 + 2));
    v.add(30, 512 + 9, shortGroup);       // dropped
    v.add(30, 1024, tiles.group(512));    // outside the tables
    v.add(31, 4, anims.group(4));
    v.add(31, 2048, anims.group(4));      // outside the table
    v.add(31, 5, Pattern(100, 1));        // short
    std::vector<uint8_t> ver = v.bytes();
    // No data files are opened in this test: these patches go straight into the tile and animation
    // tables, not through a cache lookup.
    ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    // The two tile groups and animation group 4 count. The short groups and the keys 1024 and
    // 2048, one past their tables, do not.
    EXPECT_EQ(GetStats().patches, 3);
    EXPECT_STREQ(TileData::Land(32 * 3).name, "patched land");
    EXPECT_EQ(TileData::Land(32 * 3).textureId, 7);
    // The stored name has no article; GetArtName puts the "a " in front.
    EXPECT_STREQ(TileData::GetArtName(32 * 2 + 5, false), "a patched item");
    EXPECT_EQ(animCrap::Entry(33).frameCount, 2);
    EXPECT_EQ(animCrap::Entry(33).frames[1], 2);
    // Group 5 starts at entry 8 x 5 = 40.
    EXPECT_EQ(animCrap::Entry(40).interval, 8) << "the short group left entry 40 as it was";
}

// Holds copies of what one handler call received, so the checks after the load do not depend on
// the glyph array or its pixels still being there.
struct FontCall {
    int slot, count;
    std::vector<int> sizes; // width, height, descent per glyph
    std::vector<uint16_t> firstPixels;
};
// Shared by the whole process, so the test clears it before it installs the handler.
std::vector<FontCall> g_fontCalls;

TEST_F(CacheTest, HuePatchesAreCheckedThenWrittenIntoTheHueTable)
{
    // Connects the hue table to the patch loader. Without this call hue patches are only reported,
    // as the next test but this one's opposite shows.
    WireWorldModelLinks();
    std::array<kstest::HueRecord, 8> group;
    for (int i = 0; i < 8; ++i)
        group[i] = kstest::HueWithRamp(static_cast<uint16_t>(0x100 * (i + 1)), "patched " + std::to_string(i));
    std::vector<uint8_t> hue = kstest::HueGroupBytes(group, 0xABCD);
    ASSERT_EQ(hue.size(), static_cast<size_t>(HueManager::kGroupBytes));
    // One byte under the 708 of a full group; it must be refused as a whole and not written in
    // part.
    std::vector<uint8_t> shortHue(hue.begin(), hue.end() - 1);
    std::array<kstest::HueRecord, 8> other;
    other.fill(kstest::HueWithRamp(7, "must not appear"));
    std::vector<uint8_t> otherHue = kstest::HueGroupBytes(other);

    VerdataWriter v;
    v.add(32, 374, hue);       // the last group
    v.add(32, 375, otherHue);  // outside the table
    v.add(32, -1, otherHue);
    v.add(32, 3, shortHue);
    std::vector<uint8_t> ver = v.bytes();
    ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    EXPECT_EQ(GetStats().patches, 1);
    char name[32];
    // Group 374 covers hues 2992 to 2999, so this is hue 2997, the sixth record of the patch.
    HueManager::CopyName(8 * 374 + 5, name, sizeof name);
    EXPECT_STREQ(name, "patched 5");
    HueManager::CopyName(8 * 3, name, sizeof name);
    EXPECT_STRNE(name, "must not appear");
    EXPECT_TRUE(logged("hue group 3 has 707 bytes, needs 708; ignored."));
}

TEST_F(CacheTest, HuePatchesWithoutTheHueTableAreReportedOnceAndNotApplied)
{
    // The report is given once until it is reset, so an earlier test could already have used it
    // up. The hue handler itself is gone because TearDown clears it.
    ResetUnavailableReports();
    std::array<kstest::HueRecord, 8> group;
    group.fill(kstest::HueWithRamp(9, "unwired"));
    std::vector<uint8_t> hue = kstest::HueGroupBytes(group);
    VerdataWriter v;
    v.add(32, 1, hue);
    v.add(32, 2, hue);
    std::vector<uint8_t> ver = v.bytes();
    ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    EXPECT_EQ(GetStats().patches, 0);
    char name[32];
    HueManager::CopyName(8 * 1, name, sizeof name);
    EXPECT_STRNE(name, "unwired");
    // Two patches arrive but one report is expected, so a version file with many hue patches does
    // not flood the log.
    EXPECT_EQ(logs.count("'hue patches' is not available"), 1);
}

TEST_F(CacheTest, FontPatchesAreCheckedThenHandedToTheFontManager)
{
    g_fontCalls.clear();
    SetFontPatchHandler([](int slot, const FontPatchGlyph* glyphs, int count) {
        FontCall c{slot, count, {}, {}};
        for (int i = 0; i < count; ++i) {
            c.sizes.insert(c.sizes.end(), {glyphs[i].width, glyphs[i].height, glyphs[i].descent});
            uint16_t px = 0;
            // A glyph with no width or no height has no pixels, so there is nothing to read and 0
            // is recorded.
            if (glyphs[i].width && glyphs[i].height)
                std::memcpy(&px, glyphs[i].pixels, 2);
            c.firstPixels.push_back(px);
        }
        g_fontCalls.push_back(c);
    });

    std::vector<kstest::FontPatchGlyphSpec> glyphs(kFontGlyphs);
    for (int i = 0; i < kFontGlyphs; ++i)
        glyphs[i] = {static_cast<uint8_t>(i % 9), static_cast<uint8_t>(i % 5), static_cast<uint8_t>(i % 3),
                     static_cast<uint16_t>(0x7c00 + i)};
    std::vector<uint8_t> font = kstest::FontPatchBytes(glyphs);
    std::vector<uint8_t> cutFont(font.begin(), font.end() - 1);                 // the last glyph runs past
    std::vector<uint8_t> hugeFont = kstest::FontPatchBytes({{255, 255, 0, 1}}); // one glyph, 223 missing

    VerdataWriter v;
    v.add(33, 2, font);
    v.add(33, 3, cutFont);
    v.add(33, 4, hugeFont);
    v.add(33, 25, font); // outside the table
    std::vector<uint8_t> ver = v.bytes();
    ASSERT_TRUE(LoadVersionBytes(ver.data(), static_cast<int64_t>(ver.size())));
    SetFontPatchHandler(nullptr);

    // One call means that the cut fonts and slot 25 were refused before the handler saw a single
    // glyph of them.
    ASSERT_EQ(g_fontCalls.size(), 1u);
    const FontCall& f = g_fontCalls[0];
    EXPECT_EQ(f.slot, 2);
    ASSERT_EQ(f.count, kFontGlyphs);
    for (int i = 0; i < kFontGlyphs; ++i) {
        ASSERT_EQ(f.sizes[3 * i], i % 9);
        ASSERT_EQ(f.sizes[3 * i + 1], i % 5);
        ASSERT_EQ(f.sizes[3 * i + 2], i % 3);
        // Empty glyphs are left out, since the handler recorded 0 for them.
        if (i % 9 && i % 5) {
            ASSERT_EQ(f.firstPixels[i], 0x7c00 + i);
        }
    }
    EXPECT_TRUE(logged("runs past its"));
    EXPECT_TRUE(logged("ends inside a glyph header"));
}

// ------------------------------------------------------ installs on disk

// Writes the seventeen data files: a few map blocks, and entries 0 and 1 of
// every index/data pair.
std::map<int, std::vector<uint8_t>> dataSet()
{
    std::map<int, std::vector<uint8_t>> files;
    files[kMap] = kstest::FixedRecords(3, 196);
    for (int idx = 1; idx < kNumFiles; idx += 2) {
        MulWriter w;
        // Size, contents and extra value all follow from the file number, so a mix-up between
        // files shows. For the gump index, 11, entry 0 has 51 bytes and extra value 1100.
        w.add(0, Pattern(static_cast<size_t>(40 + idx), static_cast<uint8_t>(idx)), idx * 100);
        w.add(1, Pattern(10, static_cast<uint8_t>(idx + 1)), 1);
        files[idx] = w.index();
        files[idx + 1] = w.data();
    }
    return files;
}

void writeFiles(const kstest::TempDir& dir, const std::string& sub, const std::vector<int>& ids)
{
    std::map<int, std::vector<uint8_t>> files = dataSet();
    // The data set is built afresh on each call, so the same file has the same bytes on the HD and
    // on the CD.
    for (int id : ids)
        dir.write(sub + "/" + dataFiles[id].name, files[id]);
}

std::vector<int> allFiles()
{
    std::vector<int> ids;
    for (int i = 0; i < kNumFiles; ++i)
        ids.push_back(i);
    return ids;
}

std::string expectedCacheName(int offset = 0)
{
    // The first running instance begins with cache0.ks and any other with cache1.ks; offset counts
    // the names already held by other clients.
    int n = (KSReport::getInstanceNumber() == 0 ? 0 : 1) + offset;
    return "cache" + std::to_string(n) + ".ks";
}

TEST_F(CacheTest, FullInstallMapsEveryFileAndMakesNoCacheFile)
{
    writeFiles(tmp, "hd", allFiles());
    tmp.write("hd/cache0.ks", std::string("another client's cache"));
    Init();
    EXPECT_TRUE(logged("CDHDCache::Init(): CApp::hdConfig == MaxHD."));
    int size = 0, extra = 0;
    EXPECT_EQ(item(kGumpIdx, kGump, 0, &size, &extra), str(Pattern(51, kGumpIdx)));
    EXPECT_EQ(extra, 1100);
    EXPECT_EQ(item(15, 16, 1), str(Pattern(10, 16)));
    const uint8_t* block = GetCacheRecord(kMap, 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, kstest::FixedRecords(3, 196).data() + 392, 196), 0);
    // Mapped HD files are read in place, so a full install copies nothing into a cache area.
    EXPECT_EQ(GetStats().copies, 0);
    shutdown();
    // The 22 bytes are the text written above: with no cache file made, shutdown has none to
    // remove and must not delete one by its name.
    EXPECT_EQ(kstest::ReadFileBytes(hdFile("cache0.ks")).size(), 22u) << "a cache file not ours is kept";
}

TEST_F(CacheTest, PartialInstallReadsTheHdFirstAndTheCdThroughTheCacheFile)
{
    // Art is put in both places, so the copy count below can tell which one was used.
    writeFiles(tmp, "hd", {kArtIdx, kArt});
    writeFiles(tmp, "cd/client", allFiles());
    CApp::hdConfig = 0;
    configSettings().cacheSize = 1;
    const std::string cachePath = hdFile(expectedCacheName());
    EXPECT_EQ(CachePath(), cachePath);
    Init();
    EXPECT_TRUE(logged("CDHDCache::Init(): making a cache of size 1000000 bytes."));
    EXPECT_TRUE(logged(("trying to open '" + tmp.file("cd/client/anim.idx") + "', with mode 'rb'").c_str()));

    std::vector<uint8_t> file = kstest::ReadFileBytes(cachePath);
    ASSERT_EQ(file.size(), 1000000u);
    AreaHeader h = headerOf(file.data());
    EXPECT_EQ(h.recentHead, -1);
    EXPECT_EQ(h.recentTail, -1);
    EXPECT_EQ(h.freeHead, 0);
    EXPECT_EQ(h.freeTail, 0);
    EXPECT_EQ(h.spareHead, 1);
    EXPECT_EQ(h.spareTail, 3999);
    EXPECT_EQ(blockField(file.data(), 0, 0), kDataSize);
    EXPECT_EQ(blockField(file.data(), 0, 2), kDataStart);

    EXPECT_EQ(item(kArtIdx, kArt, 0), str(Pattern(43, kArtIdx)));
    EXPECT_EQ(GetStats().copies, 0) << "art is on the HD";
    EXPECT_EQ(item(kGumpIdx, kGump, 1), str(Pattern(10, kGump)));
    EXPECT_EQ(GetStats().copies, 2) << "the gump index group and the entry";
    ASSERT_NE(GetCacheRecord(kMap, 1), nullptr);
    EXPECT_EQ(GetStats().copies, 3);
    EXPECT_TRUE(CheckIntegrity());
    // Read from disk again while the cache is running, which shows that changes to the area reach
    // the file. headerOf copies the header out before the temporary buffer is destroyed.
    h = headerOf(kstest::ReadFileBytes(cachePath).data());
    EXPECT_NE(h.recentHead, -1) << "the headers live in the cache file";

    shutdown();
    EXPECT_TRUE(logged(("CDHDCache::shutdown: removing cache file '" + cachePath + "'").c_str()));
    EXPECT_FALSE(std::filesystem::exists(cachePath));
}

TEST_F(CacheTest, AnotherClientsCacheFileIsLeftAlone)
{
    writeFiles(tmp, "hd", allFiles());
    CApp::hdConfig = 0;
    configSettings().cacheSize = 1;
    // Two other clients run: they hold the first two names.
    const std::string first = hdFile(expectedCacheName());
    const std::string second = hdFile(expectedCacheName(1));
    tmp.write("hd/" + expectedCacheName(), std::string("in use"));
    // The locks last as long as these two objects, so they stay held across Init and shutdown. The
    // second name has just a lock and no cache file, so the lock alone must be enough to pass it
    // over.
    os::LockFile other1, other2;
    ASSERT_EQ(other1.TryExclusive(first + ".lock"), os::LockFile::Result::Acquired);
    ASSERT_EQ(other2.TryExclusive(second + ".lock"), os::LockFile::Result::Acquired);
    Init();
    EXPECT_EQ(CachePath(), hdFile(expectedCacheName(2)));
    EXPECT_EQ(kstest::ReadFileBytes(CachePath()).size(), 1000000u);
    EXPECT_EQ(kstest::ReadFileBytes(first).size(), 6u);
    shutdown();
    // The lock holder's six bytes are still there after shutdown, which removes only the file this
    // cache made.
    EXPECT_EQ(kstest::ReadFileBytes(first).size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(hdFile(expectedCacheName(2))));
}

TEST_F(CacheTest, TheCacheFileLiesBesideTheClientFolder)
{
    useInstall("/opt/ks/client", "");
    startup();
    // The last part of the install path is dropped and the cache name put in its place.
    EXPECT_EQ(CachePath(), "/opt/ks/" + expectedCacheName());
}

TEST_F(CacheTest, SecondInitDoesNothing)
{
    writeFiles(tmp, "hd", allFiles());
    Init();
    CApp::hdConfig = 0; // a partial install without a cache size would be fatal
    Init();
    EXPECT_EQ(item(kArtIdx, kArt, 1), str(Pattern(10, kArt)));
}

TEST_F(CacheTest, LoadVersionFileThroughTheFileManagerUnlessSwitchedOff)
{
    writeFiles(tmp, "hd", allFiles());
    tmp.write("hd/verdata.mul", VerdataWriter().add(kArt, 1, Pattern(7, 99), 5).bytes());
    for (bool use : {true, false}) {
        SCOPED_TRACE(use);
        // The setting is changed between shutdown and startup, so each pass opens the files and
        // loads patches from the beginning.
        shutdown();
        logs.clear();
        configSettings().useVerData = use;
        startup();
        Init();
        LoadVersionFile();
        EXPECT_TRUE(logged("LoadVersionFile(): begin."));
        // The count is compared with the flag itself: one mapping message when version data is on,
        // none when it is off.
        EXPECT_EQ(logged(("LoadVersionFile(): mapping file '" + hdFile("verdata.mul") + "'.").c_str()), use);
        EXPECT_EQ(item(kArtIdx, kArt, 1), use ? str(Pattern(7, 99)) : str(Pattern(10, kArt)));
    }
    // Found on the CD only: mapped from where it was found.
    shutdown();
    std::filesystem::rename(hdFile("verdata.mul"), tmp.file("cd/client/verdata.mul"));
    // The file manager is restarted after the rename, so that the file is looked up again and not
    // taken from the place where it was found before.
    useInstall(tmp.file("hd/client"), tmp.file("cd"));
    configSettings().useVerData = 1;
    startup();
    Init();
    LoadVersionFile();
    EXPECT_EQ(item(kArtIdx, kArt, 1), str(Pattern(7, 99)));
    // No version file: no patches, and no complaint.
    shutdown();
    std::filesystem::remove(tmp.file("cd/client/verdata.mul"));
    useInstall(tmp.file("hd/client"), tmp.file("cd"));
    startup();
    Init();
    LoadVersionFile();
    EXPECT_EQ(item(kArtIdx, kArt, 1), str(Pattern(10, kArt)));
}

// Both start values differ from what a refused lookup gives, so null and 0 afterwards prove that
// the exit function ran. They are globals because the function captures nothing.
const uint8_t* g_duringExit = reinterpret_cast<const uint8_t*>(1);
int g_sizeDuringExit = -1;

TEST_F(CacheTest, NoRecordsOnceTheShutdownSequenceHasBegun)
{
    Install in;
    in.pair(kArtIdx, MulWriter().add(0, Pattern(8, 0)), true, true);
    ASSERT_TRUE(in.init());
    ASSERT_FALSE(item(kArtIdx, kArt, 0).empty());
    // The lookup is made from inside the exit list, after the shutdown sequence has started. The
    // same entry was readable just before, so the null result comes from the shutdown and not from
    // the data.
    os::AtExit([] { g_duringExit = GetCacheItem(kArtIdx, kArt, 0, &g_sizeDuringExit, nullptr); });
    os::RunExitListForTesting();
    EXPECT_EQ(g_duringExit, nullptr);
    EXPECT_EQ(g_sizeDuringExit, 0);
    EXPECT_TRUE(logged("CDHDCache::GetCacheItem: 'shutdownSequenceStarted'."));
}

TEST_F(CacheTest, GetCacheItemBeforeInitGivesNull)
{
    // Nothing has been opened yet, so the lookup must still overwrite the 3 with 0, and a caller
    // that looks only at the size sees an empty entry.
    int size = 3;
    EXPECT_EQ(GetCacheItem(kArtIdx, kArt, 0, &size, nullptr), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(GetCacheRecord(kMap, 0), nullptr);
    EXPECT_TRUE(logged("CDHDCache::CacheIn: code would have crashed. returning 0 instead."));
}

// ------------------------------------------------------ fatal starts

using CacheDeathTest = CacheTest;

TEST_F(CacheDeathTest, FullInstallWithAMissingFileIsFatal)
{
    std::vector<int> ids = allFiles();
    // The list holds 0 to 16 in order, so a position in it is also the file number.
    ids.erase(ids.begin() + kGump);
    writeFiles(tmp, "hd", ids);
    EXPECT_EXIT(Init(), ::testing::ExitedWithCode(1), "Failed to open 'gumpart.mul' from HD using a maximum install");
}

TEST_F(CacheDeathTest, PartialInstallMissingEverywhereIsFatalAndNamesTheSupportAddress)
{
    std::vector<int> ids = allFiles();
    // Number 15 is skills.idx. Nothing was written under "hd", so with it gone from the CD too,
    // both places fail.
    ids.erase(ids.begin() + 15);
    writeFiles(tmp, "cd/client", ids);
    CApp::hdConfig = 0;
    configSettings().cacheSize = 1;
    settings().supportAddress = "help@ks.test";
    EXPECT_EXIT(Init(), ::testing::ExitedWithCode(1),
                "cannot open file 'skills.idx' from either HD or CD.*help@ks.test");
}

TEST_F(CacheDeathTest, CacheSizeOutsideOneTo2147IsRefused)
{
    writeFiles(tmp, "hd", allFiles());
    CApp::hdConfig = 0;
    // The size counts millions of bytes: 2147 gives 2,147,000,000, which still fits a signed
    // 32-bit offset, while 2148 goes past 2,147,483,647.
    for (int size : {0, -1, INT_MIN, 2148, INT_MAX}) {
        SCOPED_TRACE(size);
        configSettings().cacheSize = size;
        EXPECT_EXIT(Init(), ::testing::ExitedWithCode(1), "CacheSize=-?[0-9]+ cannot hold a data cache");
    }
}

} // namespace
