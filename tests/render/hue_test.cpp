/*
 * Checks how colour texts become 15-bit values, how hue entries are loaded, patched and named, and
 * how hue numbers map to entries. Hue files and patch groups are built as bytes by writer helpers,
 * passed to the loader, and the static table is then read directly. That table is shared by the
 * whole program, so the fixture resets it before and after each test that touches it. The parsing
 * and number tests need no table and run without the fixture.
 */
#include "render/hue.h"

#include "core/huenumber.h"

#include "render_test_util.h"
#include "support/hues_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// After a reset the colours are 0, while a load or patch turns a 0 into 1. A test can therefore
// tell an entry that was never written from one that was.
class HueTest : public ::testing::Test {
protected:
    void SetUp() override { HueManager::resetForTesting(); }
    void TearDown() override { HueManager::resetForTesting(); }
};

TEST(ParseColorString, ReadsHexDecimalAndNegativeTexts)
{
    // A text gives 8 bits each of red, green and blue, and the top five of each are kept. "#08" is
    // red 8, and 8 >> 3 = 1 lands at bit 10 as 0x0400. "12ab" stops at 12, which is blue 1.
    // Negative numbers come back unchanged.
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"#FFFFFF", 0x7FFF}, {"#ffffff", 0x7FFF}, {"#0000ff", 0x001F}, {"#08", 0x0400}, {"#", 0},
        {"#0z00ff", 0x001F},  // a non-digit counts as 0
        {"#ff0000ff", 0x7C00}, // nothing after the sixth digit is read
        {"16711680", 0x7C00}, {"65280", 0x03E0},  {"255", 0x001F},  {"-1", -1}, {"-250", -250},
        {"abc", 0},           {"", 0},            {"12ab", 0x0001},      {"4294967295", 0x7FFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColorString(c.text), c.want) << '"' << c.text << '"';
    EXPECT_EQ(ParseColorString(nullptr), 0);
    // "#08" followed by more memory: reading stops at the terminator.
    char buf[8] = {'#', '0', '8', 0, 'f', 'f', 'f', 'f'};
    EXPECT_EQ(ParseColorString(buf), 0x0400);
}

TEST_F(HueTest, LoadsEntriesInFileOrderAndKeepsRampsOpaque)
{
    std::map<int, kstest::HueRecord> hues;
    hues[0] = kstest::HueWithRamp(0x0100, "first");
    hues[2999] = kstest::HueWithRamp(0x0200, "last");
    hues[9] = kstest::HueWithRamp(0x0300, "second group");
    // With bit 15 dropped this colour is 0, so it must end up as 1 just like the plain 0 in the
    // next slot.
    hues[9].ramp[3] = 0x8000; // bit 15
    hues[9].ramp[4] = 0;
    kstest::TempDir dir;
    std::string path = dir.write("hues.mul", kstest::HuesFileBytes(hues));
    ASSERT_TRUE(HueManager::LoadFile(path.c_str()));
    // Hue numbers count from 1 and entries from 0, hence the subtraction. Ramp colours are the
    // base plus their index, so colour 5 of base 0x0100 is 0x0105.
    EXPECT_EQ(HueManager::Ramp(1 - 1)[5], 0x0105);    // hue number 1
    EXPECT_EQ(HueManager::Ramp(3000 - 1)[31], 0x021F); // hue number 3000
    EXPECT_EQ(HueManager::table[9].colours[2], 0x0302);
    EXPECT_EQ(HueManager::table[9].colours[3], 1);
    EXPECT_EQ(HueManager::table[9].colours[4], 1);
    EXPECT_EQ(HueManager::table[9].tableStart, 0x0300);
    EXPECT_EQ(std::string(HueManager::table[9].name), "second group");
    EXPECT_EQ(HueManager::table[5].colours[0], 1); // an all-zero entry is made opaque
}

TEST_F(HueTest, MissingFileReportsAndMakesEveryRampOne)
{
    rtest::ErrorLog log;
    // Leaves an old colour in the table to show that a failed load overwrites earlier contents
    // instead of keeping them.
    HueManager::table[3].colours[0] = 0x1234;
    EXPECT_FALSE(HueManager::LoadFile("/nonexistent/hues.mul"));
    EXPECT_TRUE(log.contains(KSReport::Error, "HueManager::CHueManager(): cannot open file ''"));
    EXPECT_TRUE(log.contains(KSReport::Error, "File:hue.cpp"));
    for (int k : {0, 3, 2999})
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(HueManager::table[k].colours[i], 1);
}

TEST_F(HueTest, ShortFileKeepsWhatItHolds)
{
    rtest::ErrorLog log;
    std::map<int, kstest::HueRecord> hues{{0, kstest::HueWithRamp(0x0400)}, {8, kstest::HueWithRamp(0x0500)}};
    auto bytes = kstest::HuesFileBytes(hues, 9);
    // The 50 bytes are the 20-byte name, 4 bytes of table limits and 13 two-byte colours. That
    // leaves 32 - 13 = 19 colours, 0 to 18.
    bytes.resize(bytes.size() - 50); // entry 8 cut after colour 18
    // The load reports failure yet keeps the colours it could read. What the bytes did not reach
    // becomes 1.
    EXPECT_FALSE(HueManager::LoadFromBytes(bytes.data(), bytes.size()));
    EXPECT_FALSE(log.errors().empty());
    EXPECT_EQ(HueManager::table[0].colours[31], 0x041F);
    EXPECT_EQ(HueManager::table[8].colours[18], 0x0512);
    EXPECT_EQ(HueManager::table[8].colours[19], 1);
    EXPECT_EQ(HueManager::table[9].colours[0], 1);
}

TEST_F(HueTest, PatchGroupReplacesEightEntries)
{
    rtest::ErrorLog log;
    std::array<kstest::HueRecord, 8> group;
    for (int i = 0; i < 8; ++i)
        group[i] = kstest::HueWithRamp(static_cast<uint16_t>(0x1000 + 0x40 * i), "patched name of twenty!");
    group[2].ramp[0] = 0;
    auto bytes = kstest::HueGroupBytes(group);
    // Group 374 covers entries 374 * 8 = 2992 to 2999, the last eight. Group 375 would start at
    // 3000, past the table, and is refused below.
    HueManager::PatchGroup(374, bytes.data(), bytes.size());
    EXPECT_EQ(HueManager::table[2992].colours[1], 0x1001);
    EXPECT_EQ(HueManager::table[2999].colours[1], 0x11C1);
    EXPECT_EQ(HueManager::table[2994].colours[0], 1);
    EXPECT_EQ(HueManager::table[2992].name[19], 0); // the name is always terminated
    EXPECT_TRUE(log.errors().empty());

    HueManager::PatchGroup(375, bytes.data(), bytes.size());
    HueManager::PatchGroup(-1, bytes.data(), bytes.size());
    // A group one byte short is refused as a whole, so entry 3 * 8 = 24 keeps its reset value of
    // 0.
    HueManager::PatchGroup(3, bytes.data(), bytes.size() - 1);
    EXPECT_EQ(log.errors().size(), 3u);
    EXPECT_EQ(HueManager::table[24].colours[1], 0); // group 3 untouched
}

TEST_F(HueTest, TwentyCharacterNameIsCopiedBounded)
{
    // The name fills its 20 bytes, so the copy must stop at the field's length as well as at the
    // size of the output.
    std::memcpy(HueManager::table[4].name, "ABCDEFGHIJKLMNOPQRST", 20); // no terminator
    HueManager::table[5].name[0] = 'Z';
    char out[32];
    // Filling the output with 'x' makes a missing terminator show in the comparison.
    std::memset(out, 'x', sizeof out);
    HueManager::CopyName(4, out, sizeof out);
    EXPECT_STREQ(out, "ABCDEFGHIJKLMNOPQRST");
    char small[6];
    // Six bytes hold five characters and the terminator.
    HueManager::CopyName(4, small, sizeof small);
    EXPECT_STREQ(small, "ABCDE");
    HueManager::CopyName(3000, out, sizeof out);
    EXPECT_STREQ(out, "");
}

// Every number a packet or a window may hold, the ends of 32 bits among them
// (hue - 1 of 0x80000000 overflowed an int): its entry, and the number it is
// stored as, plain and for an item a shop or container window shows.
TEST(HueNumbers, EveryNumberHasAnEntryAndAStoredForm)
{
    // Numbers 1 to 3000 map to the entry one below them, and larger ones fall back to entry 0. For
    // window items, numbers from 60001 up take entry 1 instead. Zero is stored as 0, though it
    // draws with the same entry as 1.
    struct Case {
        uint32_t hue;
        int entry, windowEntry;
        uint16_t stored, windowStored;
    } cases[] = {
        {0, 0, 0, 0, 0},                     {1, 0, 0, 1, 1},
        {2, 1, 1, 2, 2},                     {3000, 2999, 2999, 3000, 3000},
        {3001, 0, 0, 1, 1},                  {60000, 0, 0, 1, 1},
        {60001, 0, 1, 1, 2},                 {0xFFFF, 0, 1, 1, 2},
        {0x80000000u, 0, 1, 1, 2},           {0xFFFFFFFFu, 0, 1, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hues::EntryOf(c.hue), c.entry) << c.hue;
        EXPECT_EQ(hues::EntryOfWindowItem(c.hue), c.windowEntry) << c.hue;
        EXPECT_EQ(hues::FromPacket(c.hue), c.stored) << c.hue;
        EXPECT_EQ(hues::WindowItemFromPacket(c.hue), c.windowStored) << c.hue;
        // A stored number draws with the entry the number it came from does.
        EXPECT_EQ(hues::EntryOf(hues::FromPacket(c.hue)), c.entry) << c.hue;
        // A window item's special case is settled when it is stored: 60001 becomes 2, and the
        // plain lookup of 2 then gives entry 1.
        EXPECT_EQ(hues::EntryOf(hues::WindowItemFromPacket(c.hue)), c.windowEntry) << c.hue;
    }
}

} // namespace
