/*
 * Checks the tile table loader and its art names against files built in memory. A test describes
 * records with a writer, passes the bytes to LoadFromBytes, LoadTileData or PatchGroup, and reads
 * them back by id. All land groups come before the item groups, and a group is a 4-byte header and
 * 32 records, which gives the offsets used here. The tables are static, so the fixture starts and
 * shuts them down around each test.
 */
#include "world/tiledata.h"

#include "files/filemgr.h"
#include "report/report.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "support/tiledata_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

class TileDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file manager's install directory is dir.
        const std::string exe = dir.file("client");
        // The lambda holds its own copy of exe, since it stays installed after this local string
        // is gone, until TearDown replaces it.
        FileManager::setInstallValueReader([exe](const char* name) -> std::optional<std::string> {
            return std::string(name) == "ExePath" ? std::optional<std::string>(exe) : std::nullopt;
        });
        FileManager::startup();
        TileData::startup();
    }
    void TearDown() override
    {
        // Reverse order of startup; the reader goes last, so it is still there while the file
        // manager shuts down.
        TileData::shutdown();
        FileManager::shutdown();
        FileManager::setInstallValueReader(nullptr);
    }
    kstest::TempDir dir;
};

kstest::ItemTileSpec named(uint32_t flags, const std::string& name)
{
    kstest::ItemTileSpec s;
    s.flags = flags;
    s.name = name;
    return s;
}

TEST_F(TileDataTest, LoadsLandAndItemRecordsAcrossGroups)
{
    kstest::TileDataWriter w;
    w.land(0, {0x40, 3, "grass"}).land(32, {0x1, 0, "water"}).land(0x3fff, {0x80000000u, 0x4fff, "last land"});
    // Values in record order: flags, weight, quality, miscData, animation, hue, lightId, height,
    // name. They all differ, so swapped fields would fail below.
    kstest::ItemTileSpec torch{0x01800000, 2, 7, 0x04030201, 0x1a2b, 0x0481, 0x0099, 12, "torch%es"};
    w.item(32, torch).item(0x3fff, named(0x800, "final"));
    std::vector<uint8_t> file = w.bytes(true);
    ASSERT_EQ(file.size(), static_cast<size_t>(TileData::kFileSize));
    // Item record 32 opens item group 1, after that group's header.
    ASSERT_EQ(file[0x68800 + 1188 + 4], 0x00);
    // 0x68800 is 512 land groups of 836 bytes (4 + 32 * 26); 1188 is one item group (4 + 32 * 37).
    // The flags 0x01800000 are stored low byte first as 00 00 80 01, so byte 0 is 0x00 and byte 2
    // is 0x80.
    ASSERT_EQ(file[0x68800 + 1188 + 4 + 2], 0x80);

    TileData::LoadFromBytes(file.data(), file.size());

    const LandTileData& l0 = TileData::Land(0);
    EXPECT_EQ(l0.flags, 0x40u);
    EXPECT_EQ(l0.textureId, 3);
    EXPECT_STREQ(l0.name, "grass");
    EXPECT_STREQ(TileData::Land(32).name, "water");
    EXPECT_EQ(TileData::Land(0x3fff).flags, 0x80000000u);
    EXPECT_EQ(TileData::Land(0x3fff).textureId, 0x4fff);

    const ItemTileData& it = TileData::Item(32);
    EXPECT_EQ(it.flags, 0x01800000u);
    EXPECT_EQ(it.weight, 2);
    EXPECT_EQ(it.quality, 7);
    EXPECT_EQ(it.miscData, 0x04030201u);
    EXPECT_EQ(it.animation, 0x1a2b);
    EXPECT_EQ(it.hue, 0x0481);
    EXPECT_EQ(it.lightId, 0x0099);
    EXPECT_EQ(it.height, 12);
    EXPECT_STREQ(it.name, "torch%es");
    EXPECT_EQ(TileData::Item(31).flags, 0u); // group headers are never read as records
    EXPECT_STREQ(TileData::Item(0x3fff).name, "final");
    EXPECT_EQ(&TileData::Item(32), &TileData::itemTileData[32]);
}

// A name that fills its 20 bytes has no 0 in the file, so the loaded record needs room for a
// terminator of its own; without one the string would run on into whatever follows.
TEST_F(TileDataTest, TwentyCharacterNameIsTerminated)
{
    kstest::TileDataWriter w;
    w.item(5, named(0, "abcdefghijklmnopqrstUVW")); // the writer keeps 20 bytes
    std::vector<uint8_t> file = w.bytes();
    TileData::LoadFromBytes(file.data(), file.size());
    EXPECT_STREQ(TileData::Item(5).name, "abcdefghijklmnopqrst");
    EXPECT_STREQ(TileData::GetArtName(5, false), "abcdefghijklmnopqrst");
}

TEST_F(TileDataTest, MissingFileLeavesEveryRecordZero)
{
    kstest::ReportCapture reports;
    EXPECT_FALSE(TileData::LoadTileData());
    EXPECT_TRUE(reports.contains("CObjectManager::SetItemTileData: cannot open 'tiledata.mul'."));
    for (int id : {0, 100, 0x3fff}) {
        EXPECT_EQ(TileData::Land(id).flags, 0u);
        EXPECT_EQ(TileData::Land(id).textureId, 0);
        EXPECT_EQ(TileData::Item(id).flags, 0u);
        EXPECT_STREQ(TileData::Item(id).name, "");
        EXPECT_STREQ(TileData::GetArtName(id, false), "");
    }
}

TEST_F(TileDataTest, LoadsThroughTheFileManager)
{
    kstest::TileDataWriter w;
    w.item(100, named(0x4000, "lantern"));
    dir.write("tiledata.mul", w.bytes());
    ASSERT_TRUE(TileData::LoadTileData());
    EXPECT_STREQ(TileData::GetArtName(100, false), "a lantern");
}

// The cut keeps the item group header, record 0 and 20 bytes of record 1: the 17 bytes ahead of
// its name and three letters. Its flags are thus in the data, yet 0 is expected: a partial record
// is dropped whole.
TEST_F(TileDataTest, ShortFileLeavesLaterRecordsZero)
{
    kstest::TileDataWriter w;
    w.item(0, named(1, "first")).item(1, named(2, "second")).item(40, named(3, "later"));
    std::vector<uint8_t> file = w.bytes();
    // Cut inside item record 1.
    file.resize(0x68800 + 4 + 37 + 20);
    TileData::LoadFromBytes(file.data(), file.size());
    EXPECT_STREQ(TileData::Item(0).name, "first");
    EXPECT_EQ(TileData::Item(1).flags, 0u);
    EXPECT_STREQ(TileData::Item(1).name, "");
    EXPECT_EQ(TileData::Item(40).flags, 0u);
}

TEST_F(TileDataTest, ArtNames)
{
    // Text between % signs is a variant, plural before the slash and singular after it; without a
    // slash the singular adds nothing. So loa%ves/f% gives loa + f and loa + ves. The flags choose
    // the article, 0x4000 for a, 0x8000 for an, both for the, and only the singular gets one.
    struct Case {
        uint32_t flags;
        const char* name;
        const char* singular;
        const char* plural;
    } cases[] = {
        {0x4000, "loa%ves/f%", "a loaf", "loaves"},
        {0x0000, "arrow%s%", "arrow", "arrows"},
        {0x8000, "arrow%s%", "an arrow", "arrows"},
        {0x4000, "torch%es", "a torch", "torches"},     // ends inside the variant
        {0xc000, "sword", "the sword", "sword"},
        {0x0800, "gold coin", "gold coin", "gold coin"}, // no '%': same in both
        {0x4000, "bag%s% of %holding/x%", "a bag of x", "bags of holding"},
        {0x4000, "kni%ves/fe", "a knife", "knives"},     // singular ends with the name
        {0x0000, "", "", ""},
    };
    kstest::TileDataWriter w;
    for (size_t i = 0; i < std::size(cases); ++i)
        w.item(static_cast<int>(i), named(cases[i].flags, cases[i].name));
    std::vector<uint8_t> file = w.bytes();
    TileData::LoadFromBytes(file.data(), file.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(TileData::GetArtName(static_cast<int>(i), false), cases[i].singular);
        EXPECT_STREQ(TileData::GetArtName(static_cast<int>(i), true), cases[i].plural);
    }
}

TEST_F(TileDataTest, LookupsOutsideTheTableGiveEmptyRecords)
{
    kstest::TileDataWriter w;
    // The last record is filled so that an id clamped to the table's end, or -1 masked to 0x3fff,
    // would show up as edge instead of an empty record.
    w.item(0x3fff, named(0x4000, "edge")).land(0x3fff, {1, 2, "edge"});
    std::vector<uint8_t> file = w.bytes(true);
    TileData::LoadFromBytes(file.data(), file.size());
    // An art plus an art offset past the end, or a negative one.
    for (int id : {0x3fff + 1, 0x3fff + 127, -1, -128, 0x10000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TileData::Item(id).flags, 0u);
        EXPECT_STREQ(TileData::Item(id).name, "");
        EXPECT_EQ(TileData::Land(id).textureId, 0);
        EXPECT_STREQ(TileData::GetArtName(id, false), "");
    }
    // The article follows the flag, not the spelling, hence a edge.
    EXPECT_STREQ(TileData::GetArtName(0x3fff, false), "a edge");
}

TEST_F(TileDataTest, PatchGroupReplacesThirtyTwoRecords)
{
    kstest::TileDataWriter original;
    original.land(64, {1, 1, "old land"}).item(32, named(1, "old item")).item(64, named(1, "untouched"));
    std::vector<uint8_t> file = original.bytes();
    TileData::LoadFromBytes(file.data(), file.size());

    kstest::TileDataWriter patch;
    patch.land(64, {0x40, 9, "new land"}).land(95, {2, 0, "end of group"});
    patch.item(32, named(0x4000, "new item")).item(63, named(0, "last"));
    // Group numbers run through both tables, land first and items from 512. Group 2 is land 64 to
    // 95; 513 is item group 1, items 32 to 63.
    std::vector<uint8_t> landGroup = patch.group(2);
    std::vector<uint8_t> itemGroup = patch.group(512 + 1);
    ASSERT_EQ(landGroup.size(), static_cast<size_t>(TileData::kLandGroupSize));
    ASSERT_EQ(itemGroup.size(), static_cast<size_t>(TileData::kItemGroupSize));

    EXPECT_TRUE(TileData::PatchGroup(2, landGroup.data(), static_cast<int>(landGroup.size())));
    EXPECT_TRUE(TileData::PatchGroup(513, itemGroup.data(), static_cast<int>(itemGroup.size())));
    EXPECT_STREQ(TileData::Land(64).name, "new land");
    EXPECT_EQ(TileData::Land(64).textureId, 9);
    EXPECT_STREQ(TileData::Land(95).name, "end of group");
    EXPECT_STREQ(TileData::GetArtName(32, false), "a new item");
    EXPECT_STREQ(TileData::Item(63).name, "last");
    EXPECT_STREQ(TileData::Item(64).name, "untouched");

    // Short patches, and groups outside both tables, change nothing.
    struct Bad {
        int group;
        int length;
    } bad[] = {{3, TileData::kLandGroupSize - 1}, {514, TileData::kItemGroupSize - 1}, {1024, 5000}, {-1, 5000}};
    // Had a bad patch been applied, the 0x41 bytes would show as nonzero flags in land 96, the
    // first record of group 3, or as the name of item 64, the first of group 514.
    std::vector<uint8_t> big(5000, 0x41);
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.group);
        EXPECT_FALSE(TileData::PatchGroup(b.group, big.data(), b.length));
    }
    EXPECT_EQ(TileData::Land(96).flags, 0u);
    EXPECT_STREQ(TileData::Item(64).name, "untouched");
}

} // namespace
