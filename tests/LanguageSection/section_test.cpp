/*
 * Checks how LanguageSection turns a DATA/LANG image into strings and the tables that go with
 * them. SectionWriter builds each image, the fixture's load hands it to loadImage, and the getters
 * are compared with what was written; some tests load files from the temporary install instead.
 * Structural faults end the program by default through a process-wide switch, which the fixture
 * turns off for its tests and back on afterwards. The last test runs without the fixture and needs
 * that default.
 */
#include "LanguageSection/LanguageSection.h"

#include "core/install_fixture.h"
#include "report/report.h"
#include "unicode/unitext.h"
#include "support/iff_writer.h"
#include "support/section_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kstest::SectionWriter;
using Level = KSReport::Level;

// Maps a missing string or a missing text to "<null>", so a failed lookup shows as a mismatch
// instead of a crash on a null pointer.
std::u16string text(const CUnicodeString* s) { return s && s->GetText() ? std::u16string(s->GetText()) : u"<null>"; }

class SectionTest : public kstest::InstallTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the switch changes while the
        // install environment is in place.
        InstallTest::SetUp();
        LanguageSection::setFatalReports(false);
    }
    void TearDown() override
    {
        // The switch is static and would carry over into later tests; SectionFatal relies on it
        // being on again.
        LanguageSection::setFatalReports(true);
        InstallTest::TearDown();
    }

    bool load(const SectionWriter& w)
    {
        // The bytes are kept in a member declared before section, so they are destroyed after it.
        image = w.bytes();
        return section.loadImage(image.data(), image.size(), "test");
    }

    std::vector<uint8_t> image;
    LanguageSection section;
};

// All tables run parallel to the strings: three texts, so three colors, fonts, positions and frame
// ranges. Index 3 and index -1 must therefore both fail.
TEST_F(SectionTest, ReadsEveryTableOfASection)
{
    SectionWriter w("enu", "options");
    w.infoValues(7, -3)
        .text({u"Hello", u"", u"W\u00f6rld \u4e16"})
        .colors({{1, 2, 3}, {0xFF, 0, 0}, {0, 0, 0xFF}})
        .fonts({0, 1, 2})
        .positions({{10, 20}, {-5, 6}, {0, 0}})
        .times({{0, 9}, {10, 19}, {20, 29}});
    ASSERT_TRUE(load(w));
    EXPECT_TRUE(section.isLoaded());
    EXPECT_STREQ(section.getFileName(), "test");
    EXPECT_STREQ(section.getLanguageCode(), "enu");
    EXPECT_STREQ(section.getSectionName(), "options");
    EXPECT_EQ(section.getCharacterSize(), 2);
    EXPECT_EQ(section.getInfoValue1(), 7);
    EXPECT_EQ(section.getInfoValue2(), -3);
    ASSERT_EQ(section.getStringCount(), 3);
    EXPECT_EQ(text(section.getStr(0)), u"Hello");
    EXPECT_EQ(text(section.getStr(1)), u"");
    EXPECT_EQ(text(section.getStr(2)), u"W\u00f6rld \u4e16");

    uint32_t rgb = 0;
    ASSERT_TRUE(section.getColor(0, rgb));
    // The three components are packed with the first in the highest byte: {1, 2, 3} gives
    // 0x010203.
    EXPECT_EQ(rgb, 0x010203u);
    ASSERT_TRUE(section.getColor(1, rgb));
    EXPECT_EQ(rgb, 0xFF0000u);
    int32_t font = -1, x = 0, y = 0, first = 0, last = 0;
    ASSERT_TRUE(section.getFont(2, font));
    EXPECT_EQ(font, 2);
    ASSERT_TRUE(section.getPosition(1, x, y));
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 6);
    ASSERT_TRUE(section.getFrameRange(1, first, last));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 19);
    EXPECT_FALSE(section.getColor(3, rgb));
    EXPECT_FALSE(section.getFont(-1, font));
    EXPECT_FALSE(section.hasKeyTable());
}

// The last writer argument selects one byte per character. The byte E9 has to become U+00E9; a
// sign-extending conversion would give U+FFE9.
TEST_F(SectionTest, EightBitStringsAreZeroExtended)
{
    SectionWriter w("fra", "chat", 1);
    w.text({u"caf\u00e9", u"x"});
    ASSERT_TRUE(load(w));
    EXPECT_EQ(section.getCharacterSize(), 1);
    EXPECT_EQ(text(section.getStr(0)), u"caf\u00e9");
    EXPECT_EQ(text(section.getStr(1)), u"x");
}

TEST_F(SectionTest, NumbersOutsideTheListGiveNull)
{
    ASSERT_TRUE(load(SectionWriter("enu", "s").text({u"a", u"b"})));
    EXPECT_EQ(section.getStr(-1), nullptr);
    EXPECT_EQ(section.getStr(2), nullptr);
    EXPECT_TRUE(reports.contains(Level::Warning, "given string number (2) out of range (0-1)"));
    reports.clear();
    // The second argument true silences the range warning, but the result is still null.
    EXPECT_EQ(section.getStr(2, true), nullptr);
    EXPECT_TRUE(reports.empty());
}

// With a key table present, getStr takes its number as a key and no longer as a position. Keys 10
// and 11 lead to string 0 and key 12 to string 1; number 0 is a valid position but not a key, so
// it gives null and an error.
TEST_F(SectionTest, KeyTableMapsNumbersToStrings)
{
    SectionWriter w("enu", "s");
    w.text({u"zero", u"one"}).keys({{0, {10, 11}, {}}, {1, {12, 11}, {}}});
    ASSERT_TRUE(load(w));
    EXPECT_TRUE(section.hasKeyTable());
    EXPECT_EQ(text(section.getStr(10)), u"zero");
    EXPECT_EQ(text(section.getStr(11)), u"zero"); // the first entry holding the key wins
    EXPECT_EQ(text(section.getStr(12)), u"one");
    EXPECT_EQ(reports.count(Level::Error), 0) << "the table is read to the chunk's end";
    EXPECT_EQ(section.getStr(0), nullptr); // positions no longer count
    EXPECT_TRUE(reports.saw(Level::Error, "LanguageSection::getStr:string number (0) is NULL !\n"));
}

// Ranges include both ends and may overlap. Frame 7 lies in 0-9 and in 5-20 and gives index 0, the
// first match; frame 15 gives 1; frame 25 falls in the gap and 41 past the last range, so both
// give -1.
TEST_F(SectionTest, FrameLookupFindsTheFirstRangeHoldingTheFrame)
{
    SectionWriter w("enu", "intro");
    w.times({{0, 9}, {5, 20}, {30, 40}}).text({u"a", u"b", u"c"}); // TIME may come before TEXT
    ASSERT_TRUE(load(w));
    const struct {
        int32_t frame;
        int32_t index;
    } cases[] = {{-1, -1}, {0, 0}, {7, 0}, {15, 1}, {20, 1}, {25, -1}, {40, 2}, {41, -1}};
    for (auto& c : cases) {
        // Starts at a value no case expects, which proves that a miss writes -1 instead of leaving
        // the variable alone.
        int32_t index = 99;
        const CUnicodeString* s = section.getStrForFrame(c.frame, index);
        EXPECT_EQ(index, c.index) << "frame " << c.frame;
        EXPECT_EQ(s, c.index < 0 ? nullptr : section.getStr(c.index)) << "frame " << c.frame;
    }

    LanguageSection plain;
    auto bytes = SectionWriter("enu", "s").text({u"a"}).bytes();
    ASSERT_TRUE(plain.loadImage(bytes.data(), bytes.size(), "plain"));
    // A section without frame ranges must also set the index to -1, besides returning null and
    // reporting an error.
    int32_t index = 5;
    EXPECT_EQ(plain.getStrForFrame(0, index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(reports.contains(Level::Error, "LanguageSection::getStrForFrame: no frame timing information"));
}

// Emits each value lowest byte first. The cast to unsigned keeps the shift of a negative number
// well defined: 1001 becomes E9 03 00 00 and -1 becomes four bytes FF.
std::vector<uint8_t> le32(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

TEST_F(SectionTest, FaultyFilesAreRefused)
{
    // As 16-bit text each string takes 3 units, 6 bytes, so TEXT holds 12. A count of 10 needs at
    // least 20 bytes for the terminators alone; a count of 3 would fit by that measure and runs
    // out at the third string; a count of 1 leaves 6 bytes over.
    const std::vector<std::u16string> two = {u"ab", u"cd"};
    // Code, character size 2 and one number, then "name" with no terminator before the chunk ends.
    std::vector<uint8_t> unterminated = {'e', 'n', 'u', 0, 2, 0, 0, 0, 0, 0, 0, 0, 'n', 'a', 'm', 'e'};
    // A TKEY entry is a string index, a key count and that many keys. The numbers 0, 1, 5, 1 are
    // thus one whole entry and the start of a second with its count missing. A null report marks
    // the case whose image is altered in the loop.
    const struct {
        const char* name;
        SectionWriter writer;
        const char* report;
    } cases[] = {
        {"not a DATA form", [] { SectionWriter w("enu", "s"); return w; }(), nullptr},
        {"extra INFO data", SectionWriter("enu", "s").infoExtra({1, 2, 3, 4}).text(two), "Extra data in CHUNK INFO."},
        {"character size 3", SectionWriter("enu", "s").characterSize(3).text(two), "Illegal character size."},
        {"count 0", SectionWriter("enu", "s").count(0).text(two), "stringCount <= 0."},
        {"count -5", SectionWriter("enu", "s").count(-5).text(two), "stringCount <= 0."},
        {"count past the section", SectionWriter("enu", "s").count(1000000).text(two),
         "stringCount larger than the section can hold."},
        {"count above what TEXT can hold", SectionWriter("enu", "s").count(10).text(two),
         "NOT ENOUGH DATA! Check string count."},
        {"string past TEXT", SectionWriter("enu", "s").count(3).text(two), "NOT ENOUGH DATA! Check string count."},
        {"count below TEXT", SectionWriter("enu", "s").count(1).text(two), "TOO MUCH DATA! Check string count."},
        {"odd byte in 16-bit TEXT", SectionWriter("enu", "s").count(1).chunk("TEXT", {'a', 0, 0, 0, 7}),
         "TOO MUCH DATA! Check string count."},
        {"COLR too short", SectionWriter("enu", "s").text(two).colors({{1, 2, 3}}), "CHUNK COLR does not hold"},
        {"POSN too long", SectionWriter("enu", "s").text(two).positions({{1, 2}, {3, 4}, {5, 6}}),
         "CHUNK POSN does not hold"},
        {"TKEY index past the strings", SectionWriter("enu", "s").text(two).keys({{2, {10}, {}}}),
         "TKEY string index 2 out of range (0-1)."},
        {"TKEY negative index", SectionWriter("enu", "s").text(two).keys({{-1, {10}, {}}}),
         "TKEY string index -1 out of range"},
        {"TKEY more keys than allowed", SectionWriter("enu", "s").text(two).keys({{0, {}, 1001}}),
         "TKEY key count 1001 out of range (0-1000)."},
        {"TKEY negative key count", SectionWriter("enu", "s").text(two).keys({{0, {}, -1}}),
         "TKEY key count -1 out of range"},
        {"TKEY more keys than the entry holds", SectionWriter("enu", "s").text(two).keys({{0, {5}, 3}}),
         "TKEY key count 3 runs past the end of the chunk."},
        {"TKEY more entries than strings",
         SectionWriter("enu", "s").text(two).keys({{0, {1}, {}}, {1, {2}, {}}, {0, {3}, {}}}),
         "CHUNK TKEY holds more entries than the section has strings."},
        {"TKEY cut inside an entry", SectionWriter("enu", "s").text(two).chunk("TKEY", le32({0, 1, 5, 1})),
         "CHUNK TKEY ends inside an entry."},
    };
    for (auto& c : cases) {
        reports.clear();
        std::vector<uint8_t> bytes = c.writer.bytes();
        // Bytes 8 to 11 hold the outer FORM's type, after the 4-byte tag and the 4-byte length, so
        // overwriting them changes the type and nothing else.
        if (c.report == nullptr) // a file whose outer form has another type
            std::copy_n("DATX", 4, bytes.begin() + 8);
        EXPECT_FALSE(section.loadImage(bytes.data(), bytes.size(), "bad")) << c.name;
        // A refused load must not leave a half-filled section: it reports itself as not loaded and
        // holds no strings.
        EXPECT_FALSE(section.isLoaded()) << c.name;
        EXPECT_EQ(section.getStringCount(), 0) << c.name;
        EXPECT_TRUE(reports.contains(Level::Error, c.report ? c.report : "Cannot enter FORM 'DATA'")) << c.name;
    }

    // An INFO text without its terminator ends the load, not the image.
    kstest::IffWriter raw;
    raw.form("DATA").form("LANG").chunk("INFO", unterminated).end().end();
    auto bytes = raw.bytes();
    EXPECT_FALSE(section.loadImage(bytes.data(), bytes.size(), "bad"));
    // INFO must come first.
    bytes = kstest::IffWriter().form("DATA").form("LANG").chunk("TEXT", {'a', 0}).end().end().bytes();
    EXPECT_FALSE(section.loadImage(bytes.data(), bytes.size(), "bad"));
    EXPECT_TRUE(reports.contains(Level::Error, "Cannot enter CHUNK 'INFO'"));
}

// An unknown chunk and a second TEXT each give one warning and are passed over, which makes two.
// The first TEXT stays in force, and the fonts behind the skipped blocks are still read.
TEST_F(SectionTest, UnexpectedAndRepeatedBlocksAreSkipped)
{
    SectionWriter w("enu", "s");
    w.chunk("ABCD", {1, 2, 3}).text({u"first"}).text({u"second"}).fonts({4});
    ASSERT_TRUE(load(w));
    EXPECT_EQ(text(section.getStr(0)), u"first");
    int32_t font = 0;
    ASSERT_TRUE(section.getFont(0, font));
    EXPECT_EQ(font, 4);
    EXPECT_EQ(reports.count("Ignoring Unexpected FORM or CHUNK."), 2);
}

// A zero tag stops the reading but does not fail the load: what came before it is kept, the fonts
// after it are never reached, and a warning tells of it.
TEST_F(SectionTest, ZeroTagEndsTheReading)
{
    SectionWriter w("enu", "s");
    w.text({u"a"}).zeroTag().fonts({4});
    ASSERT_TRUE(load(w));
    EXPECT_EQ(text(section.getStr(0)), u"a");
    int32_t font = 0;
    EXPECT_FALSE(section.getFont(0, font));
    EXPECT_TRUE(reports.contains(Level::Warning, "Very Strange Error. Maybe Premature EOF?"));
}

// The two files lie in different folders, and both are found by name plus language code as
// extension. Asking for "ita" where just the "enu" file exists loads that one, and the section
// then reports "enu" as its code.
TEST_F(SectionTest, LoadFindsTheFileUnderItsNamesAndFallsBackToTheDefaultCode)
{
    tmp.write("hd/language/gt_0000.deu", SectionWriter("deu", "gt_0000").text({u"Hallo"}).bytes());
    tmp.write("hd/skilname.enu", SectionWriter("enu", "skilname").text({u"Alchemy"}).bytes());
    ASSERT_TRUE(section.load("gt_0000", "deu", "gt_0000"));
    EXPECT_EQ(text(section.getStr(0)), u"Hallo");
    LanguageSection fallback;
    ASSERT_TRUE(fallback.load("skilname", "ita", "skilname"));
    EXPECT_STREQ(fallback.getLanguageCode(), "enu");
    EXPECT_EQ(text(fallback.getStr(0)), u"Alchemy");

    LanguageSection missing;
    EXPECT_FALSE(missing.load("nothing", "deu", "nothing"));
    EXPECT_TRUE(reports.saw(Level::Warning, "LanguageSection::load: cannot load from file 'nothing'.\n"));
    // A code that is not three letters never becomes part of a file name.
    tmp.write("hd/up.enu", SectionWriter("enu", "up").text({u"ok"}).bytes());
    LanguageSection odd;
    // "/.." has three characters, so a check of the length alone would let it through; since it is
    // not made of letters, the default code is used.
    ASSERT_TRUE(odd.load("up", "/..", "up"));
    EXPECT_STREQ(odd.getLanguageCode(), "enu");
}

// Uses no fixture, so the switch has its default setting. The load runs in a child process that
// must end with code 1; if loadImage merely returned false, the statement would finish and the
// test would fail.
TEST(SectionFatal, StructuralErrorsEndTheProgramByDefault)
{
    auto bytes = SectionWriter("enu", "s").characterSize(4).text({u"a"}).bytes();
    EXPECT_EXIT(
        {
            LanguageSection s;
            s.loadImage(bytes.data(), bytes.size(), "broken");
        },
        ::testing::ExitedWithCode(1), "Illegal character size.");
}

} // namespace
