/*
 * Drives the Iff reader over images that IffWriter builds in memory and checks return values,
 * position, depth and reports. A test enters FORMs and chunks, reads or skips their contents, then
 * leaves them in reverse order; the byte counts it expects follow from the 8-byte block header,
 * the 4-byte FORM type and the pad byte after an odd length. Refusals come from the table in
 * Faults and are mostly judged by RefusedInPlace, while WalkAll opens whatever it finds and serves
 * the truncation test. Reports pass through the process-wide KSReport, which the fixture restarts
 * around each test.
 */
#include "Iff/iff.h"
#include "report/report.h"

#include "support/iff_writer.h"
#include "support/report_capture.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kstest::IffWriter;
using BO = kstest::IffWriter::ByteOrder;

constexpr IffTag DATA = IffTagOf("DATA");
constexpr IffTag LANG = IffTagOf("LANG");
constexpr IffTag INFO = IffTagOf("INFO");
constexpr IffTag TEXT = IffTagOf("TEXT");
constexpr IffTag CODE = IffTagOf("CODE");

// Each test runs in a fresh directory (the report writes its log there) with
// the report's output captured.
class IffTest : public ::testing::Test {
protected:
    // The order matters: the runtime directory is redirected before the report starts, so start-up
    // already sees the temporary one, and the capture is emptied last, so start-up output cannot
    // upset tests that expect no reports.
    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        KSReport::resetForTesting();
        KSReport::start();
        KSReport::setMessageBoxHook(nullptr);
        reports.clear();
    }
    void TearDown() override { KSReport::resetForTesting(); }

    // Members are built before SetUp and destroyed in reverse order after TearDown, so the
    // directory is there before the report starts and outlives both the report's reset and the
    // capture.
    kstest::TempCwd dir;
    kstest::ReportCapture reports;
};

// A section-like file: FORM DATA > FORM LANG > INFO, TEXT.
std::vector<uint8_t> SectionImage()
{
    // The four end() calls close INFO, TEXT, LANG and DATA in that order. Sizes: INFO takes 8 + 28
    // bytes, TEXT 8 + 7 + 1 pad, LANG 12 + 36 + 16 = 64 and DATA 12 + 64 = 76. Tests that compare
    // lengths or positions depend on these numbers, so a changed field here changes them too.
    return IffWriter()
        .form("DATA")
        .form("LANG")
        .chunk("INFO")
        .str("enu")
        .i32(1)
        .i32(7)
        .str("options")
        .i32(-2)
        .i32(2)
        .end()
        .chunk("TEXT")
        .str("Yes")
        .str("No")
        .end()
        .end()
        .end()
        .bytes();
}

TEST_F(IffTest, WalksNestedFormsAndReadsChunkData)
{
    auto image = SectionImage();
    Iff iff(image.data(), image.size());
    EXPECT_TRUE(iff.isForm(0));
    EXPECT_TRUE(iff.isForm(DATA));
    EXPECT_FALSE(iff.isForm(LANG));
    EXPECT_FALSE(iff.atEndOfBlock()) << "never at the end at depth 0";

    ASSERT_TRUE(iff.enterForm(DATA));
    EXPECT_EQ(iff.getDepth(), 1);
    // A block's length leaves out its own tag and length field (8 bytes) but counts the FORM type:
    // 76 - 8 = 68 here.
    EXPECT_EQ(iff.getLastFormLength(), image.size() - 8);
    // Entering a FORM moves past tag, length and type, 12 bytes, so the position is at the first
    // child.
    EXPECT_EQ(iff.getCurrent(), image.data() + 12);
    // Type 0 accepts a FORM of any type; the walk then relies on the INFO test below to show that
    // it reached LANG.
    ASSERT_TRUE(iff.enterForm(0));
    ASSERT_TRUE(iff.isChunk(INFO));
    ASSERT_TRUE(iff.enterChunk(INFO));
    // The fields in order: "enu" with its terminator 4, two integers of 4 each, "options" with its
    // terminator 8, then two more integers.
    EXPECT_EQ(iff.getLastChunkLength(), 4u + 4 + 4 + 8 + 4 + 4);
    EXPECT_EQ(iff.charsLeft(), 28u);

    char text[32];
    EXPECT_TRUE(iff.readString(text, sizeof text));
    EXPECT_STREQ(text, "enu");
    EXPECT_EQ(iff.readInt32(), 1);
    EXPECT_EQ(iff.readInt32(), 7);
    EXPECT_TRUE(iff.readString(text, sizeof text));
    EXPECT_STREQ(text, "options");
    EXPECT_EQ(iff.readInt32(), -2);
    EXPECT_EQ(iff.readInt32(), 2);
    EXPECT_TRUE(iff.atEndOfBlock());
    EXPECT_EQ(iff.charsLeft(), 0u);
    // With true as second argument, leaving a chunk that still has unread data counts as an error;
    // it passes here because the reads above used up all 28 bytes.
    EXPECT_TRUE(iff.exitChunk(INFO, true));

    // TEXT holds 7 bytes: the pad byte follows, and leaving skips it.
    ASSERT_TRUE(iff.enterChunk(TEXT));
    EXPECT_EQ(iff.getLastChunkLength(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(iff.getCurrent()), 3), "Yes");
    EXPECT_TRUE(iff.exitChunk(TEXT));
    EXPECT_TRUE(iff.atEndOfBlock()) << "the pad byte ends LANG";
    EXPECT_TRUE(iff.exitForm(LANG));
    EXPECT_TRUE(iff.exitForm(DATA));
    EXPECT_EQ(iff.getDepth(), 0);
    EXPECT_EQ(iff.getCurrent(), image.data() + image.size());
    // At the very end of the image there is no tag left, which peekTag answers with 0 and without
    // a report.
    EXPECT_EQ(iff.peekTag(), 0u);
    EXPECT_TRUE(reports.empty());
}

// Each case places a different first child before a NEXT chunk in the same parent. If leaving the
// child missed the pad byte or skipped one too many, the position would be off and NEXT could not
// be entered.
TEST_F(IffTest, LeavingMovesPastTheBlockAndItsPadByte)
{
    struct Case {
        const char* name;
        // Expected sizes are the 8-byte header, 4 more for a FORM type, the data, and a pad byte
        // for odd data. "odd form" is 8 + 4 + 1 + 1 = 14; "nested form" is 12 for SKIP, 12 for
        // DEEP and 8 + 3 + 1 for ABCD, 36 in all.
        std::vector<uint8_t> inner; // the first child of FORM TEST
        size_t innerSize; // bytes it takes, pad included
    } cases[] = {
        {"even chunk", IffWriter().chunk("EVEN", {1, 2}).bytes(), 10},
        {"odd chunk", IffWriter().chunk("ODD1", {1, 2, 3}).bytes(), 12},
        {"one-byte chunk", IffWriter().chunk("ONE1", {9}).bytes(), 10},
        {"empty chunk", IffWriter().chunk("NONE", {}).bytes(), 8},
        {"odd form", IffWriter().form("ODDF").raw("x").end().bytes(), 14},
        {"nested form", IffWriter().form("SKIP").form("DEEP").chunk("ABCD", {1, 2, 3}).end().end().bytes(), 36},
    };
    for (const auto& c : cases) {
        // Checks the writer first, so that a wrong image is not mistaken for a reader that skips
        // wrongly.
        ASSERT_EQ(c.inner.size(), c.innerSize) << c.name;
        auto image = IffWriter().form("TEST").raw(c.inner).chunk("NEXT", {5, 6, 7, 8}).end().bytes();
        Iff iff(image.data(), image.size());
        ASSERT_TRUE(iff.enterForm(IffTagOf("TEST")));
        const uint8_t* start = iff.getCurrent();
        // Enter whatever is there without knowing it, and leave it unread.
        const bool form = iff.isForm(0);
        // A form has to be told apart first: the chunk tag test also matches the tag FORM, so
        // entering it as a chunk would leave its type to be read as data.
        ASSERT_TRUE(form ? iff.enterForm(0) : iff.enterChunk(iff.peekTag())) << c.name;
        EXPECT_TRUE(form ? iff.exitForm() : iff.exitChunk()) << c.name;
        // The expected position is counted from the child's header, so it covers header, unread
        // contents and pad together.
        EXPECT_EQ(iff.getCurrent(), start + c.innerSize) << c.name;
        ASSERT_TRUE(iff.enterChunk(IffTagOf("NEXT"))) << c.name;
        EXPECT_EQ(iff.readInt32(true), 0x05060708) << c.name;
    }
    EXPECT_TRUE(reports.texts(KSReport::Error).empty());
}

// LANG's length is 4 + 8 + 3 = 15, so the pad byte that follows belongs to LANG and lies in DATA.
// Leaving ODD1 has to stop at LANG's end; leaving LANG then skips that byte and lands exactly on
// the end of DATA.
TEST_F(IffTest, AMissingPadByteAtTheEndOfTheParentStopsAtItsEnd)
{
    // The odd chunk ends LANG exactly, leaving no room for its pad byte:
    // leaving it must stop at LANG's end, not one byte into DATA.
    auto image = IffWriter()
                     .form("DATA")
                     .form("LANG")
                     .chunk("ODD1")
                     .raw(std::vector<uint8_t>{1, 2, 3})
                     .endWithoutPad()
                     .end()
                     .end()
                     .bytes();
    Iff iff(image.data(), image.size());
    ASSERT_TRUE(iff.enterForm(DATA));
    ASSERT_TRUE(iff.enterForm(LANG));
    ASSERT_TRUE(iff.enterChunk(IffTagOf("ODD1")));
    EXPECT_TRUE(iff.exitChunk());
    EXPECT_TRUE(iff.atEndOfBlock());
    EXPECT_EQ(iff.charsLeft(), 0u);
    EXPECT_TRUE(iff.exitForm());
    EXPECT_TRUE(iff.atEndOfBlock());
    EXPECT_TRUE(iff.exitForm());
    EXPECT_EQ(iff.getCurrent(), image.data() + image.size());
}

// Covers values where the byte order or the sign bit makes a difference: bytes 00 00 00 80 are
// INT32_MIN read little-endian but 128 read big-endian, while FF FF FF FF is -1 either way.
TEST_F(IffTest, ReadInt32TakesEitherByteOrder)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t little, big;
    } cases[] = {
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201, 0x01020304},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1, -1},
        {{0x00, 0x00, 0x00, 0x80}, INT32_MIN, 0x80},
        {{0x80, 0x00, 0x00, 0x00}, 0x80, INT32_MIN},
        {{0x65, 0x00, 0x00, 0x00}, 101, 0x65000000},
    };
    for (const auto& c : cases) {
        // The same four bytes are written twice because each read moves the position on by 4; one
        // chunk then serves both orders and ends exactly after the second read.
        auto image = IffWriter().chunk("NUMS").raw(c.bytes).raw(c.bytes).end().bytes();
        Iff iff(image.data(), image.size());
        ASSERT_TRUE(iff.enterChunk(IffTagOf("NUMS")));
        EXPECT_EQ(iff.readInt32(false), c.little);
        EXPECT_EQ(iff.readInt32(true), c.big);
        EXPECT_TRUE(iff.atEndOfBlock());
    }
    // The writer puts both orders.
    auto image = IffWriter().chunk("NUMS").i32(-123456, BO::Big).i32(-123456, BO::Little).end().bytes();
    Iff iff(image.data(), image.size());
    ASSERT_TRUE(iff.enterChunk(IffTagOf("NUMS")));
    EXPECT_EQ(iff.readInt32(true), -123456);
    EXPECT_EQ(iff.readInt32(false), -123456);
}

TEST_F(IffTest, TagTestsAndZeroTags)
{
    // Four zero bytes stand where a tag would be, followed by a big-endian length of 4 and 4 data
    // bytes, so the block is well formed apart from its tag.
    auto image = IffWriter().raw(std::string_view("\0\0\0\0", 4)).raw(std::vector<uint8_t>{0, 0, 0, 4}).i32(0).bytes();
    Iff zero(image.data(), image.size());
    EXPECT_EQ(zero.peekTag(), 0u);
    EXPECT_FALSE(zero.isChunk(0)) << "tag 0 never matches, even on four zero bytes";
    EXPECT_FALSE(zero.isForm(0));

    auto form = IffWriter().form("ABCD").end().bytes();
    Iff f(form.data(), form.size());
    EXPECT_EQ(f.peekTag(), IffTagOf("FORM"));
    // Type 0 is a wildcard in the form test, unlike tag 0 in the chunk test above, which matches
    // nothing.
    EXPECT_TRUE(f.isForm(0));
    EXPECT_TRUE(f.isForm(IffTagOf("ABCD")));
    EXPECT_FALSE(f.isForm(IffTagOf("ABCE")));
    // The chunk test compares the tag alone, so it also says yes to a FORM. Code that handles both
    // kinds has to ask isForm first, as WalkAll does.
    EXPECT_TRUE(f.isChunk(IffTagOf("FORM")));
    ASSERT_TRUE(f.enterForm(0));
    // The length is 4, all of it taken by the type, so the block is at its end as soon as it is
    // entered.
    EXPECT_TRUE(f.atEndOfBlock()) << "a FORM of nothing but its type";
    EXPECT_EQ(f.peekTag(), 0u) << "nothing of the block is left to peek at";
}

// A text that does not fit is cut and gives false with a warning, yet the reader still steps over
// the whole stored text. A caller may therefore go on reading the fields that follow.
TEST_F(IffTest, ReadStringCutsToTheBufferAndKeepsItsPlace)
{
    auto image = IffWriter().chunk("STRS").str("United States").i32(42).str("").i32(7).end().bytes();
    Iff iff(image.data(), image.size());
    ASSERT_TRUE(iff.enterChunk(IffTagOf("STRS")));
    char small[7];
    // Filling the buffer with non-zero bytes proves that the terminator found after "United" was
    // written by readString: 7 bytes hold 6 characters and the terminator.
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(iff.readString(small, sizeof small));
    EXPECT_STREQ(small, "United");
    EXPECT_EQ(iff.readInt32(), 42) << "the position moved past the whole text";
    char one[1] = {'x'};
    EXPECT_TRUE(iff.readString(one, 1)) << "an empty text fits a 1-byte buffer";
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(iff.readInt32(), 7);
    auto warnings = reports.texts(KSReport::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("String of 13 characters cut to 6."), std::string::npos) << warnings[0];
    EXPECT_TRUE(reports.texts(KSReport::Error).empty());
}

// The last argument of reportProblem picks the level: false gives a warning, true an error. The
// text is compared in full, because it carries the file name, the path of entered blocks and the
// four bytes at the position.
TEST_F(IffTest, ProblemReportCarriesThePathAndTheTagAtThePosition)
{
    auto image = SectionImage();
    Iff iff(image.data(), image.size());
    iff.setFileName("options.enu");
    ASSERT_TRUE(iff.enterForm(DATA));
    ASSERT_TRUE(iff.enterForm(LANG));
    ASSERT_TRUE(iff.enterChunk(INFO));
    iff.reportProblem("LanguageSection::load:", "Ignoring Unexpected FORM or CHUNK.", false);
    auto warnings = reports.texts(KSReport::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // The position is at the start of INFO's data, so the "tag" shown is the first four bytes
    // there, "enu" and its terminator; the zero byte prints as "?".
    EXPECT_EQ(warnings[0],
        "LanguageSection::load: File:options.enu, Path:/DATA/LANG/INFO: Ignoring Unexpected FORM "
        "or CHUNK. Tag at current position = 'enu?'.\n");

    Iff top(image.data(), image.size());
    // Needed because the next report is an error, which by default ends the program and the test
    // with it.
    top.setFatalReports(false);
    top.reportProblem("f", "m", true);
    auto errors = reports.texts(KSReport::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Without a file name and outside any block, both fields stay empty, and the tag shown is that
    // of the image's first block.
    EXPECT_EQ(errors[0], "f File:, Path:: m Tag at current position = 'FORM'.\n");
}

// A fault in the image or in the caller's walk: what runs, what the report says.
struct Fault {
    const char* name;
    std::vector<uint8_t> image;
    std::function<bool(Iff&)> run; // true when the faulty call failed as it should
    // A piece of the expected error text, searched for as a substring; the details around it may
    // differ.
    const char* message;
};

// Runs a call that must fail and leave the position and the depth alone.
bool RefusedInPlace(Iff& iff, const std::function<bool(Iff&)>& call)
{
    // Position and depth are saved before the call. In the return expression the call stands
    // first, and && evaluates from left to right, so the comparisons see the state after it.
    const uint8_t* at = iff.getCurrent();
    int32_t depth = iff.getDepth();
    return !call(iff) && iff.getCurrent() == at && iff.getDepth() == depth;
}

// Data with zero bytes inside must come as a string_view with an explicit length, since a plain
// literal would stop at the first zero.
std::vector<uint8_t> Chunk(std::string_view tag, std::string_view data)
{
    return IffWriter().chunk(tag).raw(data).end().bytes();
}

// Each case walks to the faulty spot and makes one bad call there. RefusedInPlace covers calls
// that must leave the reader where it was; the exception is leaving a chunk with unread data,
// which reports the fault and still leaves the chunk.
std::vector<Fault> Faults()
{
    auto section = SectionImage();
    auto intoAbcd = [](Iff& i) { return i.enterChunk(IffTagOf("ABCD")); };
    // These two build a callable for a given tag, in the form RefusedInPlace takes; the tag is
    // captured by value because the callable outlives this call.
    auto enterForm = [](IffTag t) { return [t](Iff& i) { return i.enterForm(t); }; };
    auto enterChunk = [](IffTag t) { return [t](Iff& i) { return i.enterChunk(t); }; };
    // Counts as failed when readString returned false and also emptied the buffer. The starting
    // text "untouched" makes a failure that left the buffer alone show up as a success, so
    // RefusedInPlace then gives false.
    auto readStr = [](Iff& i) {
        char buf[16] = "untouched";
        bool ok = i.readString(buf, sizeof buf);
        return ok || buf[0] != 0;
    };
    // A refused readInt32 returns 0, so a result other than 0 stands for success. Use it for a
    // read expected to fail, or on data known not to be 0.
    auto readInt = [](Iff& i) { return i.readInt32() != 0; };
    // The lambdas copy the helpers, since they run after this function has returned. A length is
    // checked against the parent, not the image: INFO claims 12 bytes with 4 left in DATA,
    // although MORE supplies 12 more bytes behind it. Length 0xFFFFFFFF would wrap to 0 in 32 bits
    // if a pad byte were added. With 1, 2 or 3 bytes left even a terminated text is refused. The
    // escaped question marks keep the old trigraph for "^" from forming before the closing quote.
    return {
        {"wrong form type", section, [=](Iff& i) { return RefusedInPlace(i, enterForm(LANG)); },
            "Cannot enter FORM 'LANG'"},
        {"wrong chunk tag", section,
            [=](Iff& i) { return i.enterForm(DATA) && i.enterForm(LANG) && RefusedInPlace(i, enterChunk(TEXT)); },
            "Cannot enter CHUNK 'TEXT'"},
        {"zero chunk tag", section, [=](Iff& i) { return RefusedInPlace(i, enterChunk(0)); },
            "Cannot enter CHUNK '\?\?\?\?'"},
        {"chunk longer than its parent",
            IffWriter()
                .form("DATA")
                .chunk("INFO")
                .raw(std::vector<uint8_t>{1, 2, 3, 4})
                .endWithLength(1000)
                .end()
                .bytes(),
            [=](Iff& i) { return i.enterForm(DATA) && RefusedInPlace(i, enterChunk(INFO)); },
            "Block length 1000 runs past the end of its parent (4 bytes left)."},
        {"chunk past its form but inside the image",
            IffWriter()
                .form("DATA")
                .chunk("INFO")
                .raw(std::vector<uint8_t>{1, 2, 3, 4})
                .endWithLength(12)
                .end()
                .chunk("MORE", {1, 2, 3, 4})
                .bytes(),
            [=](Iff& i) { return i.enterForm(DATA) && RefusedInPlace(i, enterChunk(INFO)); },
            "Block length 12 runs past the end of its parent (4 bytes left)."},
        {"form longer than the image", IffWriter().form("DATA").i32(0).endWithLength(0xFFFFFFF0u).bytes(),
            [=](Iff& i) { return RefusedInPlace(i, enterForm(DATA)); },
            "Block length 4294967280 runs past the end of its parent (8 bytes left)."},
        {"form of maximum length", IffWriter().form("DATA").endWithLength(0xFFFFFFFFu).bytes(),
            [=](Iff& i) { return RefusedInPlace(i, enterForm(0)); },
            "Block length 4294967295 runs past the end of its parent (4 bytes left)."},
        {"form too short for its type", IffWriter().form("DATA").endWithLength(3).bytes(),
            [=](Iff& i) { return RefusedInPlace(i, enterForm(DATA)); }, "FORM length 3 cannot hold its type."},
        {"chunk header cut", IffWriter().raw("ABCD").raw(std::vector<uint8_t>{0, 0}).bytes(),
            [=](Iff& i) { return RefusedInPlace(i, intoAbcd); }, "Block header runs past the end of its parent."},
        {"form header cut", IffWriter().raw("FORM").raw(std::vector<uint8_t>{0, 0, 0, 4}).bytes(),
            [=](Iff& i) { return RefusedInPlace(i, enterForm(0)); }, "Block header runs past the end of its parent."},
        {"exit chunk at depth 0", section,
            [](Iff& i) { return RefusedInPlace(i, [](Iff& j) { return j.exitChunk(INFO, true); }); },
            "depth <= 0. Cannot exit CHUNK 'INFO'"},
        {"exit form at depth 0 without a tag", section,
            [](Iff& i) { return RefusedInPlace(i, [](Iff& j) { return j.exitForm(); }); },
            "depth <= 0. Cannot exit FORM Tag"},
        {"exit chunk with data left, which still leaves it", Chunk("ABCD", "abcdefgh"),
            [=](Iff& i) { return intoAbcd(i) && !i.exitChunk(0, true) && i.getDepth() == 0 && i.peekTag() == 0; },
            "extra data in CHUNK"},
        {"chars left at depth 0", section, [](Iff& i) { return i.charsLeft() == 0; }, "depth <= 0"},
        {"read int at depth 0", section, [=](Iff& i) { return RefusedInPlace(i, readInt); }, "depth <= 0"},
        {"read string at depth 0", section, [=](Iff& i) { return RefusedInPlace(i, readStr); }, "depth <= 0"},
        {"read int with 3 bytes left", Chunk("ABCD", std::string_view("\1\0\0\0xyz", 7)),
            [=](Iff& i) { return intoAbcd(i) && i.readInt32() == 1 && RefusedInPlace(i, readInt); },
            "int Iff::readInt32 File:, Path:/ABCD: At end of CHUNK. Not enough data ?"},
        {"read string with 1 byte left", Chunk("ABCD", std::string_view("abc\0\0", 5)),
            [=](Iff& i) { return intoAbcd(i) && readStr(i) && RefusedInPlace(i, readStr); },
            "void Iff::readString File:, Path:/ABCD: At end of CHUNK. Not enough data ?"},
        {"read string with 2 bytes left", Chunk("ABCD", std::string_view("abc\0x\0", 6)),
            [=](Iff& i) { return intoAbcd(i) && readStr(i) && RefusedInPlace(i, readStr); },
            "At end of CHUNK. Not enough data ?"},
        {"read string with 3 bytes left", Chunk("ABCD", std::string_view("abc\0xy\0", 7)),
            [=](Iff& i) { return intoAbcd(i) && readStr(i) && RefusedInPlace(i, readStr); },
            "At end of CHUNK. Not enough data ?"},
        {"unterminated string", Chunk("ABCD", "abcdefg"),
            [=](Iff& i) { return intoAbcd(i) && RefusedInPlace(i, readStr); },
            "void Iff::readString File:, Path:/ABCD: String is not terminated inside its block."},
        {"string whose terminator lies past its chunk",
            IffWriter().chunk("ABCD").raw("abcd").end().raw(std::string_view("\0\0\0\0", 4)).bytes(),
            [=](Iff& i) { return intoAbcd(i) && RefusedInPlace(i, readStr); },
            "String is not terminated inside its block."},
        {"no image", {}, [](Iff& i) { return !i.isForm(0); }, "FILE:iff.cpp, Function:Iff::isForm: no current data!\n"},
    };
}

TEST_F(IffTest, StructuralFaultsAreReportedAndRefused)
{
    for (const auto& f : Faults()) {
        // Each case must yield exactly one error, so reports of the case before it have to go
        // first.
        reports.clear();
        // An exact-size heap copy, so the sanitizer sees any read past the image.
        auto* copy = new uint8_t[f.image.size()];
        std::copy(f.image.begin(), f.image.end(), copy);
        {
            // An allocation of size 0 still gives a pointer that is not null, so the empty image
            // is passed as null explicitly to reach the "no current data" report. The inner block
            // ends the reader before its bytes are deleted.
            Iff iff(f.image.empty() ? nullptr : copy, f.image.size());
            iff.setFatalReports(false);
            EXPECT_TRUE(f.run(iff)) << f.name;
        }
        delete[] copy;
        auto errors = reports.texts(KSReport::Error);
        // One error, not several: a refusal must not be reported again by an outer step. The
        // assertion also guards the access to the first element below.
        ASSERT_EQ(errors.size(), 1u) << f.name;
        EXPECT_NE(errors[0].find(f.message), std::string::npos) << f.name << ": " << errors[0];
        EXPECT_TRUE(reports.texts(KSReport::Warning).empty()) << f.name;
    }
}

// The default: the program ends, the box shows the text on stderr.
TEST_F(IffTest, StructuralFaultsEndTheProgramByDefault)
{
    // INFO claims 99 bytes where its parent has 4 left, so entering it is refused.
    auto image
        = IffWriter().form("DATA").chunk("INFO").raw(std::vector<uint8_t>{1, 2, 3, 4}).endWithLength(99).end().bytes();
    auto enterBadChunk = [&] {
        Iff iff(image.data(), image.size());
        iff.setFileName("langcode.iff");
        if (iff.enterForm(DATA))
            iff.enterChunk(INFO);
        // Reached if the fault did not end the program; exit code 0 then fails the check for code
        // 1.
        std::exit(0);
    };
    // The statement runs in a child process, so its exit does not end the test run. The expected
    // text is a regular expression, hence the escaped parentheses, and the path stops at /DATA
    // because the refused chunk was never entered.
    EXPECT_EXIT(enterBadChunk(), ::testing::ExitedWithCode(1),
        "bool Iff::enterChunk \\(IffTag tag\\) File:langcode.iff, Path:/DATA: Block length 99");
    auto readPastEnd = [&] {
        // Three data bytes are one short of an integer. The pad byte after them is outside the
        // chunk's length and must not be used to complete it.
        auto shortChunk = IffWriter().chunk("ABCD", {1, 2, 3}).bytes();
        Iff iff(shortChunk.data(), shortChunk.size());
        if (iff.enterChunk(IffTagOf("ABCD")))
            iff.readInt32();
        std::exit(0);
    };
    EXPECT_EXIT(readPastEnd(), ::testing::ExitedWithCode(1), "At end of CHUNK. Not enough data \\?");
}

// Opens blocks as it finds them and reads every chunk to its end; returns
// false at the first refusal.
bool WalkAll(Iff& iff)
{
    // Two end conditions are needed: at depth 0 atEndOfBlock is never true, so the walk stops when
    // no tag is left, while inside a block it stops at that block's end. A zero tag within a block
    // is not an end; enterChunk refuses it and the walk fails.
    while (iff.getDepth() == 0 ? iff.peekTag() != 0 : !iff.atEndOfBlock()) {
        if (iff.isForm(0)) {
            // The recursive call starts inside the form just entered and returns true at its end,
            // which is where exitForm has to be called.
            if (!iff.enterForm(0) || !WalkAll(iff) || !iff.exitForm())
                return false;
        } else {
            if (!iff.enterChunk(iff.peekTag()))
                return false;
            // Reads whole integers while at least 4 bytes remain. The last 1 to 3 bytes stay
            // unread, and exitChunk without its strict argument accepts and skips them.
            while (iff.charsLeft() >= 4)
                iff.readInt32();
            if (!iff.exitChunk())
                return false;
        }
        // Back at depth 0 the one top-level block is done. Recursive calls run at depth 1 or more
        // and never break here.
        if (iff.getDepth() == 0)
            break; // one top-level block
    }
    return true;
}

TEST_F(IffTest, EveryTruncationOfAFileIsRefusedWithoutReadingPastIt)
{
    auto image = IffWriter()
                     .form("DATA")
                     .form("LANG")
                     .chunk("INFO", {1, 2, 3})
                     .form("WIN3")
                     .chunk("CODE")
                     .str("deu")
                     .i32(7)
                     .str("German")
                     .end()
                     .end()
                     .chunk("ODD5", {1, 2, 3, 4, 5})
                     .end()
                     .end()
                     .bytes();
    {
        // The uncut image must pass the same walk first; otherwise the refusals below could come
        // from a bad image and prove nothing about truncation.
        Iff whole(image.data(), image.size());
        ASSERT_TRUE(WalkAll(whole));
        EXPECT_EQ(whole.getCurrent(), image.data() + image.size());
    }
    for (size_t n = 1; n < image.size(); ++n) {
        reports.clear();
        auto cut = std::make_unique<uint8_t[]>(n); // exact size: ASan sees overreads
        std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n), cut.get());
        Iff iff(cut.get(), n);
        iff.setFatalReports(false);
        // All three conditions count. For cuts of 1 to 3 bytes the walk finds no tag and returns
        // true at depth 0, and it is the position, still at the start, that shows the file was not
        // read in full.
        bool complete = WalkAll(iff) && iff.getDepth() == 0 && iff.getCurrent() == cut.get() + n;
        EXPECT_FALSE(complete) << "cut at " << n;
        // Below 4 bytes there is no tag to go by: the walk just finds none.
        EXPECT_EQ(reports.texts(KSReport::Error).empty(), n < 4) << "cut at " << n;
    }
}

TEST_F(IffTest, DeepNestingGrowsTheBlockStack)
{
    // More than twice the initial capacity, so growing the stack by doubling it once would not be
    // enough.
    const int depth = Iff::kInitialStackCapacity * 2 + 5;
    IffWriter w;
    for (int i = 0; i < depth; ++i)
        w.form("NEST");
    w.chunk("LEAF").i32(77).end();
    for (int i = 0; i < depth; ++i)
        w.end();
    auto image = w.bytes();

    Iff iff(image.data(), image.size());
    for (int i = 0; i < depth; ++i)
        ASSERT_TRUE(iff.enterForm(IffTagOf("NEST"))) << i;
    ASSERT_TRUE(iff.enterChunk(IffTagOf("LEAF")));
    EXPECT_EQ(iff.getDepth(), depth + 1);
    EXPECT_EQ(iff.readInt32(), 77);
    // The path is put together from all open blocks, so it shows that the entries made before the
    // stack grew are still correct afterwards.
    iff.reportProblem("deep", "here", false);
    auto warnings = reports.texts(KSReport::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    std::string path;
    for (int i = 0; i < depth; ++i)
        path += "/NEST";
    EXPECT_NE(warnings[0].find("Path:" + path + "/LEAF: here"), std::string::npos);
    // Runs depth + 1 times: the first call leaves the chunk LEAF, the others the nested forms.
    // Without a type, exitForm leaves whichever block is open.
    for (int i = 0; i <= depth; ++i)
        ASSERT_TRUE(iff.exitForm()) << i;
    EXPECT_EQ(iff.getCurrent(), image.data() + image.size());
}

TEST_F(IffTest, SixteenBitTextsCanBeWalkedThroughTheRawView)
{
    // What a 16-bit TEXT chunk reader sees: the bytes and their count.
    auto image = IffWriter().chunk("TEXT").str16(u"H\u00e9").str16(u"").end().bytes();
    Iff iff(image.data(), image.size());
    ASSERT_TRUE(iff.enterChunk(TEXT));
    ASSERT_EQ(iff.charsLeft(), 8u);
    const uint8_t* p = iff.getCurrent();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{'H', 0, 0xE9, 0, 0, 0, 0, 0}));
    // The bytes were looked at through the pointer, which does not move the position, so the chunk
    // still counts as unread; false lets it be left without an error.
    EXPECT_TRUE(iff.exitChunk(TEXT, false));
    EXPECT_EQ(iff.getDepth(), 0);
}

} // namespace
