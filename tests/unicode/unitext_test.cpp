/*
 * Checks the free functions for 16-bit text: case folding, comparing, bounded copying, number
 * conversion, line breaking and searching. Most tests walk a table of inputs and expected results;
 * the copying tests also look at a canary unit just past the allowed size. The searches are
 * compared with a simple reference search on random texts from fixed seeds, and the line-break
 * rule is run over the 16-bit units from 1 up. The space width, the compact spacing and the
 * message box hook are settings outside the tests, so the spacing test puts the old width back and
 * clears the hook when it ends.
 */
#include "report/report.h"
#include "unicode/unitext.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string U(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// ---- Settings ----

std::string g_boxText, g_boxCaption;
// Copies both texts into globals, so the test can read them after the call without relying on the
// pointers it was given.
void captureBox(const char* text, const char* caption)
{
    g_boxText = text;
    g_boxCaption = caption;
}

TEST(UnicodeSpacing, UnreasonableWidthShowsBoxAndIsStoredAnyway)
{
    // The width outlives this test, so it is saved here and put back after the table.
    int32_t saved = UnicodeGetSpaceWidth();
    KSReport::setMessageBoxHook(captureBox);
    // Widths 1 to 20 pass silently. The neighbours 0 and 21 and a negative one show the box, and
    // the getter must return them all the same.
    struct Case {
        int32_t width;
        bool box;
    } cases[] = {{1, false}, {8, false}, {20, false}, {0, true}, {21, true}, {-3, true}};
    for (const Case& c : cases) {
        // Without clearing, the text of an earlier box would make a silent case look as if it had
        // shown one.
        g_boxText.clear();
        g_boxCaption.clear();
        UnicodeSetSpaceWidth(c.width);
        EXPECT_EQ(UnicodeGetSpaceWidth(), c.width);
        EXPECT_EQ(g_boxText.empty(), !c.box) << c.width;
        if (c.box) {
            EXPECT_EQ(g_boxText, "Unreasonable width of space character.");
            EXPECT_EQ(g_boxCaption, "UnicodeSetSpaceWidth()");
        }
    }
    KSReport::setMessageBoxHook(nullptr);
    UnicodeSetSpaceWidth(saved);

    UnicodeSetCompactSpacing(1);
    EXPECT_EQ(UnicodeGetCompactSpacing(), 1);
    UnicodeSetCompactSpacing(0);
    EXPECT_EQ(UnicodeGetCompactSpacing(), 0);
}

// ---- Case folding ----

TEST(UnicodeFoldCase, Table)
{
    // The range 0xC0 to 0xDD moves up by 0x20 as a whole, so even the multiplication sign 0xD7
    // turns into the division sign 0xF7, while 0xDE stays. DOS units fold straight to the small
    // Latin-1 letter: 0x8E and 0xC4 both give 0xE4, so either form of the letter matches the
    // other.
    struct Case {
        char16_t in, out;
    } cases[] = {
        // A-Z and the Latin-1 capitals, with their edges
        {u'A', u'a'}, {u'Z', u'z'}, {u'@', u'@'}, {u'[', u'['}, {u'a', u'a'},
        {0x00BF, 0x00BF}, {0x00C0, 0x00E0}, {0x00C4, 0x00E4}, {0x00D7, 0x00F7}, {0x00DD, 0x00FD},
        {0x00DE, 0x00DE}, {0x00E4, 0x00E4}, {0x00FF, 0x00FF},
        // Latin Extended-A pairs fold to the odd member
        {0x0100, 0x0101}, {0x0101, 0x0101}, {0x0176, 0x0177}, {0x0177, 0x0177}, {0x0178, 0x0178},
        // ... and U+0179-U+017D to the even member
        {0x0179, 0x017A}, {0x017A, 0x017A}, {0x017B, 0x017C}, {0x017D, 0x017E}, {0x017E, 0x017E},
        // DOS code-page units
        {0x80, 0xE7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE3}, {0x84, 0xE4}, {0x85, 0xE0},
        {0x87, 0xE7}, {0x88, 0xEA}, {0x89, 0xEB}, {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE},
        {0x8E, 0xE4}, {0x90, 0xEB}, {0x93, 0xF4}, {0x94, 0xF6}, {0x96, 0xFB}, {0x97, 0xF9},
        {0x99, 0xF6}, {0x9A, 0xFC},
        // DOS units without a letter, and past the table
        {0x86, 0x86}, {0x8D, 0x8D}, {0x8F, 0x8F}, {0x91, 0x91}, {0x92, 0x92}, {0x95, 0x95},
        {0x98, 0x98}, {0x9B, 0x9B}, {0x7F, 0x7F},
        {0x0391, 0x0391}, {0x4E00, 0x4E00}, {0xFFFF, 0xFFFF}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(UnicodeFoldCase(c.in)), static_cast<int>(c.out)) << std::hex << int(c.in);
}

// ---- Comparing ----

TEST(UnicodeCompare, Table)
{
    // As a signed 16-bit value 0xFFFF would be -1 and sort before 'A'; the table expects it after.
    const char16_t high[] = {0xFFFF, 0};
    const char16_t c4[] = {0xC4, 0};
    const char16_t e4[] = {0xE4, 0};
    // The results are compared for equality, so the functions must return exactly -1, 0 or 1. Null
    // counts as empty text. '[' (0x5B) sorts before 'a' (0x61); folding it by adding 0x20 would
    // give 0x7B and turn the order round.
    struct Case {
        const char16_t *a, *b;
        int cmp, icmp;
    } cases[] = {
        {u"abc", u"abc", 0, 0},     {u"abc", u"abd", -1, -1}, {u"abd", u"abc", 1, 1},
        {u"ab", u"abc", -1, -1},    {u"abc", u"ab", 1, 1},    {u"", u"", 0, 0},
        {u"A", u"a", -1, 0},        {u"HeLLo", u"hello", -1, 0}, {u"[", u"a", -1, -1}, // '[' is not folded
        {high, u"A", 1, 1},         // unsigned units
        {c4, e4, -1, -1},           // only A-Z fold
        {nullptr, u"", 0, 0},       {nullptr, u"a", -1, -1},  {u"a", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnicodeStrCmp(c.a, c.b), c.cmp) << ::testing::PrintToString(U(c.a)) << " / " << ::testing::PrintToString(U(c.b));
        EXPECT_EQ(UnicodeStrICmp(c.a, c.b), c.icmp) << ::testing::PrintToString(U(c.a)) << " / " << ::testing::PrintToString(U(c.b));
    }
    // The first six units, "hello ", agree once folded; the seventh sets 'w' against 't', which
    // gives 1.
    EXPECT_EQ(UnicodeStrNICmp(u"HELLO world", u"hello there", 6), 0);
    EXPECT_EQ(UnicodeStrNICmp(u"HELLO world", u"hello there", 7), 1);
    // With a limit of 2 the differing lengths are never seen. With 3 the terminator of "ab" meets
    // 'c' and sorts first.
    EXPECT_EQ(UnicodeStrNICmp(u"ab", u"abc", 2), 0);
    EXPECT_EQ(UnicodeStrNICmp(u"ab", u"abc", 3), -1);
    EXPECT_EQ(UnicodeStrNICmp(u"x", u"y", 0), 0);
    EXPECT_EQ(UnicodeStrLen(u"hello"), 5u);
    EXPECT_EQ(UnicodeStrLen(nullptr), 0u);
}

// ---- Copying and converting ----

// A buffer with a canary after the given size, to catch writes past it.
struct Buf16 {
    // The canary is read at the index equal to the size under test, so that size must stay below
    // 16.
    char16_t units[16];
    explicit Buf16(char16_t fill = 0x7777)
    {
        for (auto& u : units)
            u = fill;
    }
};

TEST(UnicodeCopy, CutsToDestinationSizeAndTerminates)
{
    // The size counts the terminator: "hello" fits in 6 units and is cut to "hell" in 5.
    struct Case {
        size_t size;
        const char16_t* src;
        std::u16string expect;
    } cases[] = {
        {8, u"hello", u"hello"}, {6, u"hello", u"hello"}, {5, u"hello", u"hell"},
        {1, u"hello", u""},      {4, nullptr, u""},       {4, u"", u""},
    };
    for (const Case& c : cases) {
        Buf16 b;
        UnicodeStrCpy(b.units, c.size, c.src);
        EXPECT_EQ(std::u16string(b.units), c.expect) << c.size;
        EXPECT_EQ(b.units[c.size], 0x7777) << "wrote past the size " << c.size;
    }
    // With size 0 there is no room even for a terminator, so nothing may be written.
    Buf16 b;
    UnicodeStrCpy(b.units, 0, u"x");
    EXPECT_EQ(b.units[0], 0x7777);

    char16_t small[4];
    UnicodeStrCpy(small, u"overlong"); // deduced size
    EXPECT_EQ(std::u16string(small), u"ove");
}

TEST(UnicodeCopy, NCpyCopiesAtMostNAndTerminates)
{
    // Here the limit counts characters without the terminator, so 3 writes four units and index 4
    // must keep its canary. The destination needs n + 1 units.
    Buf16 b;
    UnicodeStrNCpy(b.units, u"hello", 3);
    EXPECT_EQ(std::u16string(b.units), u"hel");
    EXPECT_EQ(b.units[4], 0x7777);
    UnicodeStrNCpy(b.units, u"hi", 10);
    EXPECT_EQ(std::u16string(b.units), u"hi");
    // Null on either side makes the call do nothing; the destination does not even receive a
    // terminator.
    Buf16 c;
    UnicodeStrNCpy(c.units, nullptr, 3);
    UnicodeStrNCpy(nullptr, u"x", 3);
    EXPECT_EQ(c.units[0], 0x7777);
}

TEST(UnicodeCopy, CatAppendsWithinSize)
{
    // The size is that of the whole destination, including the text already there: "ab" in 4 units
    // has room for one more character, so adding "cd" gives "abc".
    struct Case {
        const char16_t* start;
        size_t size;
        const char16_t* add;
        std::u16string expect;
    } cases[] = {
        {u"ab", 8, u"cd", u"abcd"}, {u"ab", 4, u"cd", u"abc"}, {u"abc", 4, u"d", u"abc"},
        {u"", 3, u"xyz", u"xy"},    {u"ab", 8, nullptr, u"ab"},
    };
    for (const Case& c : cases) {
        Buf16 b;
        // The starting text is written with the full 16 units, so the size of the case limits the
        // append alone.
        UnicodeStrCpy(b.units, 16, c.start);
        UnicodeStrCat(b.units, c.size, c.add);
        EXPECT_EQ(std::u16string(b.units), c.expect);
        EXPECT_EQ(b.units[c.size], 0x7777) << "wrote past the size " << c.size;
    }
    // A destination without a terminator within its size becomes a cut text.
    Buf16 full(u'q');
    // No zero lies within the first 4 units, so the append finds no end there. It puts the
    // terminator in the last of them, index 3, leaving "qqq".
    UnicodeStrCat(full.units, 4, u"z");
    EXPECT_EQ(std::u16string(full.units), u"qqq");
    EXPECT_EQ(full.units[4], u'q');

    Buf16 a;
    UnicodeStrCpy(a.units, 16, u"ab");
    // Size 5 leaves room for two characters after "ab", so 'z' is dropped. The byte 0xE4 is
    // sign-extended to 0xFFE4.
    UnicodeCatAscii(a.units, 5, "c\xE4z");
    const char16_t expect[] = {u'a', u'b', u'c', 0xFFE4, 0};
    EXPECT_EQ(std::u16string(a.units), std::u16string(expect));
}

TEST(UnicodeCopy, WideningAndNarrowing)
{
    // The two functions differ in bytes above 0x7F: UnicodeFromAscii zero-extends 0x80 to 0x0080,
    // UnicodeCopyAscii sign-extends it to 0xFF80. Swapping one for the other changes such text.
    Buf16 z, s;
    UnicodeFromAscii(z.units, 16, "A\x80\xFF");
    UnicodeCopyAscii(s.units, 16, "A\x80\xFF");
    const char16_t zero[] = {u'A', 0x0080, 0x00FF, 0};
    const char16_t sign[] = {u'A', 0xFF80, 0xFFFF, 0};
    EXPECT_EQ(std::u16string(z.units), std::u16string(zero));
    EXPECT_EQ(std::u16string(s.units), std::u16string(sign));
    Buf16 cut;
    UnicodeFromAscii(cut.units, 3, "abcdef");
    EXPECT_EQ(std::u16string(cut.units), u"ab");
    EXPECT_EQ(cut.units[3], 0x7777);

    // 0x00E9 fits in a byte and 0x4E2D does not. UnicodeToAscii keeps the first and writes '-' for
    // the second; the stripping form drops both.
    const char16_t mixed[] = {u'h', 0x00E9, u'l', 0x4E2D, u'o', 0};
    char low[16], strip[16];
    UnicodeToAscii(low, mixed);
    UnicodeToAsciiStrip(strip, mixed);
    EXPECT_EQ(std::string(low), std::string("h\xE9l-o"));
    EXPECT_EQ(std::string(strip), "hlo");
    // The third byte is the canary for size 2. Comparing two bytes by length also checks the
    // terminator.
    char tiny[3] = {'#', '#', '#'};
    UnicodeToAsciiStrip(tiny, 2, mixed);
    EXPECT_EQ(std::string(tiny, 2), std::string("h\0", 2));
    EXPECT_EQ(tiny[2], '#');
    UnicodeToAscii(tiny, 2, mixed);
    EXPECT_EQ(std::string(tiny, 2), std::string("h\0", 2));
    EXPECT_EQ(tiny[2], '#');
}

TEST(UnicodeCopy, WidenAndNarrowWholeStrings)
{
    // The length is given because the text holds a zero in the middle; both whole-string functions
    // must carry it through.
    EXPECT_EQ(UnicodeWiden(std::string("A\x80\xFF\0z", 5)), (std::u16string{u'A', 0x0080, 0x00FF, 0, u'z'}));
    EXPECT_EQ(UnicodeWiden(""), u"");
    // From 0x0100 on a unit has no byte of its own and becomes '?', not the '-' that
    // UnicodeToAscii writes.
    EXPECT_EQ(UnicodeNarrow(std::u16string{u'h', 0x00E9, 0x0100, 0x4E2D, 0, u'o'}), std::string("h\xE9??\0o", 6));
    EXPECT_EQ(UnicodeNarrow(UnicodeWiden("round \xE9")), "round \xE9");
}

TEST(UnicodeCopy, DupMakesAnOwnedCopy)
{
    auto d = UnicodeStrDup(u"copy me");
    ASSERT_TRUE(d);
    EXPECT_EQ(std::u16string(d.get()), u"copy me");
    // Null gives an empty pointer, whereas an empty text gives a real buffer holding just the
    // terminator.
    EXPECT_FALSE(UnicodeStrDup(nullptr));
    auto e = UnicodeStrDup(u"");
    ASSERT_TRUE(e);
    EXPECT_EQ(e[0], 0);
}

// ---- Numbers ----

TEST(UnicodeNumbers, Reading)
{
    // A minus flips the sign wherever it stands and the digits go on: "--5" is 5 and "1-2" is -12.
    // Other characters end the number, such as the space in "7 8". Decimal values stop at the
    // int32_t limits. Hex values stop at FFFFFFFF, which reads as -1, so a minus in front of such
    // a number gives 1.
    struct Case {
        const char16_t* text;
        int32_t dec, hex;
    } cases[] = {
        {u"+12", 12, 0x12},
        {u"--5", 5, 5},
        {u"12ab", 12, 0x12ab},
        {u"", 0, 0},
        {nullptr, 0, 0},
        {u"1-2", -12, -0x12},
        {u"Ff", 0, 255},
        {u"x1", 0, 0},
        {u"7 8", 7, 7},
        {u"2147483647", INT32_MAX, -1}, // more than 8 hex digits saturate at FFFFFFFF
        {u"2147483648", INT32_MAX, -1},
        {u"-2147483648", INT32_MIN, 1},
        {u"-2147483649", INT32_MIN, 1},
        {u"99999999999999999999999999", INT32_MAX, -1},
        {u"-99999999999999999999999999", INT32_MIN, 1},
        {u"FFFFFFFF", 0, -1},
        {u"7fffffff", 7, INT32_MAX},
        {u"80000000", 80000000, INT32_MIN},
        {u"123456789abcdef0123", 123456789, -1},
        {u"-1", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnicodeAtoi(c.text), c.dec) << ::testing::PrintToString(U(c.text));
        EXPECT_EQ(UnicodeHexAtoi(c.text), c.hex) << ::testing::PrintToString(U(c.text));
    }
}

TEST(UnicodeNumbers, Formatting)
{
    // Negative values are written as a minus and the magnitude in every radix tried, so -255 in
    // radix 16 is "-ff" and not a two's complement pattern.
    struct Case {
        int32_t value;
        int radix;
        std::u16string expect;
    } cases[] = {
        {0, 10, u"0"},
        {7, 10, u"7"},
        {-45, 10, u"-45"},
        {1000000000, 10, u"1000000000"},
        {INT32_MAX, 10, u"2147483647"},
        {INT32_MIN, 10, u"-2147483648"},
        {255, 16, u"ff"},
        {-255, 16, u"-ff"},
        {1024, 2, u"10000000000"},
        {INT32_MAX, 8, u"17777777777"},
        {INT32_MIN, 2, u"-10000000000000000000000000000000"},
        {35, 36, u"z"},
    };
    for (const Case& c : cases) {
        // The longest result of the table is INT32_MIN in radix 2: a minus, 32 digits and the
        // terminator, 34 units, which kUnicodeItoaSize has to cover.
        char16_t out[kUnicodeItoaSize];
        UnicodeItoa(c.value, out, c.radix);
        EXPECT_EQ(std::u16string(out), c.expect) << c.value << " radix " << c.radix;
    }
}

TEST(UnicodeNumbers, FormattingRefusesBadRadixAndSmallBuffers)
{
    // Collects the reports made from here on; each of the three refusals below must add one error.
    kstest::ReportCapture reports;
    char16_t out[8] = {u'?', u'?'};
    UnicodeItoa(5, out, 1);
    EXPECT_EQ(out[0], 0);
    // The mark is put back so that the second refusal has to clear the buffer itself.
    out[0] = u'?';
    UnicodeItoa(5, out, 37);
    EXPECT_EQ(out[0], 0);
    Buf16 b;
    // Five characters and the terminator need 6 units. The refusal writes an empty text and
    // touches nothing after the first unit.
    UnicodeItoa(-1234, b.units, 5, 10); // needs 6 units
    EXPECT_EQ(b.units[0], 0);
    EXPECT_EQ(b.units[1], 0x7777);
    // Exactly enough room, so the number is written and no fourth error is reported.
    UnicodeItoa(-1234, b.units, 6, 10);
    EXPECT_EQ(std::u16string(b.units), u"-1234");
    EXPECT_EQ(reports.count(KSReport::Error), 3);
}

// ---- Line breaking ----

const std::vector<char16_t> kNoEnd = {
    0x0022, 0x0024, 0x0027, 0x0028, 0x005B, 0x005C, 0x007B, 0x00A3, 0x00A5, 0x3008, 0x300A,
    0x300C, 0x300E, 0x3010, 0x3014, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62, 0xFFE1, 0xFFE5,
};
// The quotes 0x0022 and 0x0027 stand in both lists, because the same unit opens and closes; a line
// may break on neither side of them.
const std::vector<char16_t> kNoStart = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D,
    0x007D, 0x00A2, 0x00B0, 0x2030, 0x2032, 0x2033, 0x2103, 0x3001, 0x3002, 0x3005, 0x3009,
    0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x309B, 0x309C, 0x309D, 0x309E, 0x30FB, 0x30FD,
    0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D,
    0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF9E, 0xFF9F, 0xFFE0,
};

// A plain scan, so the lists need not be kept sorted.
bool listed(const std::vector<char16_t>& v, char16_t c)
{
    for (char16_t x : v)
        if (x == c)
            return true;
    return false;
}

TEST(UnicodeCanBreak, Cases)
{
    const char16_t han = 0x4E2D, hangul = 0xAC00, compat = 0xF900;
    // A break needs a unit from one of the East Asian ranges on at least one side, and then
    // neither list may forbid it. The cases sit on the edges of the ranges: 0x3000, 0xD7A3 and
    // 0xF900 are inside, while 0x2FFF, 0xA000, 0xD7A4 and 0xFB00 are outside.
    struct Case {
        char16_t c, next;
        bool can;
    } cases[] = {
        {u'a', u'b', false},  {han, 0x6587, true},  {han, 0x3002, false}, {0x300C, han, false},
        {han, 0, true},       {0, han, true},       {u'a', 0, false},     {u'a', han, true},
        {han, u'a', true},    {hangul, u'.', false}, {compat, u'x', true}, {0xD7A3, 0xD7A4, true},
        {0xD7A4, u'x', false}, {0x2FFF, 0xA000, false}, {0xFB00, u'x', false}, {0x3000, u' ', true},
        {u'"', han, false},   {han, u'"', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeCanBreak(c.c, c.next), c.can) << std::hex << int(c.c) << " " << int(c.next);
}

TEST(UnicodeCanBreak, EveryUnitAgainstTheTables)
{
    // With this unit on one side the range condition is already met, so only the two lists can
    // forbid the break, and the expected answer is simply whether the other unit is listed.
    const char16_t han = 0x4E2D;
    // The counter is wider than the unit: a char16_t would wrap from 0xFFFF to 0 and the loop
    // would not end. Zero itself is covered by the cases above.
    for (uint32_t u = 1; u <= 0xFFFF; ++u) {
        char16_t c = static_cast<char16_t>(u);
        ASSERT_EQ(UnicodeCanBreak(han, c), !listed(kNoStart, c)) << std::hex << u;
        ASSERT_EQ(UnicodeCanBreak(c, han), !listed(kNoEnd, c)) << std::hex << u;
    }
}

// ---- Searches ----

template <typename Ch, typename Fold> int32_t naiveFind(const std::basic_string<Ch>& p, const std::basic_string<Ch>& t, Fold fold)
{
    if (p.size() > t.size())
        return -1;
    // An empty pattern matches at 0, since the inner loop has nothing to compare. The bound adds
    // sizes rather than subtracting them, so it cannot wrap below zero.
    for (size_t s = 0; s + p.size() <= t.size(); ++s) {
        size_t i = 0;
        while (i < p.size() && fold(t[s + i]) == fold(p[i]))
            ++i;
        if (i == p.size())
            return static_cast<int32_t>(s);
    }
    return -1;
}

// Uses the library's own folding, so the comparison tests the search alone; the folding is pinned
// by its own table.
char16_t fold16(char16_t c) { return UnicodeFoldCase(c); }
char fold8(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

TEST(UnicodeFindNoCase, Cases)
{
    const char16_t withC4[] = {u'x', 0xC4, u'y', 0};
    const char16_t e4[] = {0xE4, 0};
    const char16_t with82[] = {u'c', u'a', u'f', 0x82, 0};
    const char16_t e9[] = {0xE9, 0};
    // The match may join different encodings: 0xE9 finds 0x82 because both fold to 0xE9. An empty
    // pattern is found at 0, but a null pattern or text gives -1. "abcab" occurs at 0 and at 3,
    // overlapping, and the first must be returned.
    struct Case {
        const char16_t *pattern, *text;
        int32_t at;
    } cases[] = {
        {u"abab", u"abbabab", 3}, {u"HeLLo", u"hello", 0}, {u"", u"abc", 0}, {u"", u"", 0},
        {u"abcd", u"abc", -1},    {u"lo w", u"HELLO WORLD", 3}, {u"z", u"abc", -1},
        {e4, withC4, 1},          {e9, with82, 3},          {nullptr, u"a", -1}, {u"a", nullptr, -1},
        {u"aab", u"aaaaab", 3},   {u"abcab", u"abcabcab", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeFindNoCase(c.pattern, c.text), c.at) << ::testing::PrintToString(U(c.pattern)) << " in " << ::testing::PrintToString(U(c.text));
}

// A search within a length looks at that many units and no NUL.
TEST(UnicodeFindNoCase, WithinALengthFindsOnlyWhatLiesInIt)
{
    // "XyZ" takes units 3 to 5, so a length of 6 just holds it and 5 cuts off its last unit. The
    // "xyz" after the zero must not be found either.
    const char16_t text[] = {u'a', u'b', u'c', u'X', u'y', u'Z', 0, u'x', u'y', u'z'};
    const struct {
        const char16_t* pattern;
        size_t length;
        int32_t at;
    } cases[] = {{u"xyz", 6, 3}, {u"xyz", 5, -1}, {u"xyz", 3, -1}, {u"", 0, 0}, {u"a", 0, -1}, {u"yZ", 6, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeFindNoCaseIn(c.pattern, text, c.length), c.at) << c.length;
    // The array has no terminator at its end, so the search must rely on the length alone; the
    // match lies past the zero at index 1.
    const char16_t beyond[] = {u'a', 0, u'b', u'c'};
    EXPECT_EQ(UnicodeFindNoCaseIn(u"bc", beyond, 4), 2) << "no NUL ends the text";
}

TEST(StrFindNoCase, Cases)
{
    // '[' and '{' differ by 0x20 just as a capital and its small letter do. Folding beyond A-Z
    // would report the match in "{[" at 0 instead of 1.
    struct Case {
        const char *pattern, *text;
        int32_t at;
    } cases[] = {
        {"abab", "abbabab", 3}, {"WORLD", "hello world", 6}, {"", "x", 0}, {"xy", "x", -1},
        {"\xE4", "\xC4\xE4", 1}, // only A-Z fold in 8-bit text
        {"[", "{[", 1},          {nullptr, "a", -1},        {"a", nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrFindNoCase(c.pattern, c.text), c.at) << (c.pattern ? c.pattern : "<null>");
}

// Random texts over small alphabets with units that fold together, so matches
// and near-matches are frequent; patterns are often cut from the text itself
// and sometimes periodic, to drive the good-suffix table.
template <typename Ch, typename Find, typename Fold>
void checkAgainstNaive(const std::vector<Ch>& alphabet, Find find, Fold fold, uint32_t seed)
{
    // A fixed seed makes a failing round repeatable. The standard fixes the numbers mt19937 gives,
    // and taking a remainder keeps them the same across libraries, which a standard distribution
    // would not promise.
    std::mt19937 rng(seed);
    // The argument must not be 0, as the remainder would be undefined.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto randomText = [&](size_t len, size_t letters) {
        std::basic_string<Ch> s;
        for (size_t i = 0; i < len; ++i)
            s.push_back(alphabet[pick(letters)]);
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        // At least two letters are used, counted from the front of the alphabet, so the order of
        // its entries decides what a small alphabet holds.
        size_t letters = 2 + pick(alphabet.size() - 1);
        // Texts have up to 59 units, and up to 399 in every tenth round; either may be empty.
        std::basic_string<Ch> text = randomText(pick(round % 10 == 0 ? 400 : 60), letters);
        std::basic_string<Ch> pattern;
        switch (pick(4)) {
        case 0: pattern = randomText(pick(8), letters); break;
        case 1: { // a piece of the text
            // An empty text must not reach pick with 0. The substr below then starts at 0 and
            // gives an empty pattern, and it also cuts a piece that would run past the end.
            size_t start = text.empty() ? 0 : pick(text.size());
            pattern = text.substr(start, 1 + pick(130));
            break;
        }
        case 2: { // periodic
            std::basic_string<Ch> unit = randomText(1 + pick(3), letters);
            size_t len = pick(120);
            while (pattern.size() < len)
                pattern += unit;
            // The last repeat may overshoot, so the pattern is cut back and can end in the middle
            // of its period.
            pattern.resize(len);
            break;
        }
        default: pattern = randomText(95 + pick(12), letters); break; // around the table limit
        }
        int32_t want = naiveFind(pattern, text, fold);
        // The texts pass as plain pointers, which works because neither alphabet holds a zero that
        // would end them early.
        int32_t got = find(pattern.c_str(), text.c_str());
        ASSERT_EQ(got, want) << "seed " << seed << " round " << round << " pattern length " << pattern.size();
    }
}

TEST(UnicodeFindNoCase, AgreesWithNaiveSearch)
{
    // The first two entries fold together, so with two letters every unit matches every other.
    // 0xC4, 0xE4 and 0x8E form one folded letter, 0x82 and 0xE9 another; the last two entries have
    // no partner.
    const std::vector<char16_t> alphabet = {u'a', u'A', 0xC4, 0xE4, 0x8E, 0x82, 0xE9, 0x100, 0x101, 0x179, 0x17A,
                                            u'b', u'B', 0x4E2D, 0xFFFF};
    for (uint32_t seed : {1u, 2u, 3u})
        checkAgainstNaive<char16_t>(alphabet, UnicodeFindNoCase, fold16, seed);
}

TEST(StrFindNoCase, AgreesWithNaiveSearch)
{
    // 0xC4 and 0xE4 must stay different in 8-bit text, as must '[' and '{', so these pairs produce
    // near matches.
    const std::vector<char> alphabet = {'a', 'A', 'b', 'B', '\xC4', '\xE4', '[', '{', 'z'};
    for (uint32_t seed : {4u, 5u, 6u})
        checkAgainstNaive<char>(alphabet, StrFindNoCase, fold8, seed);
}

TEST(UnicodeFindNoCase, PatternsBeyondTheTablesStillFindTheFirstOccurrence)
{
    // Takes the longest pattern the tables hold, one unit more, and one of 250, so the search is
    // tried on both sides of the limit.
    for (size_t m : {kSearchPatternMax, kSearchPatternMax + 1, size_t{250}}) {
        std::u16string pattern(m, u'a');
        pattern.back() = u'B';
        // After "xx" come m capitals and a 'b' at index m + 2. The pattern is m units long and
        // ends on that 'b', so it starts at 3. A second occurrence follows, which must not be the
        // one returned.
        std::u16string text = u"xx" + std::u16string(m, u'A') + u"b" + std::u16string(m - 1, u'a') + u"b";
        EXPECT_EQ(UnicodeFindNoCase(pattern.c_str(), text.c_str()), 3) << m;
        std::string p8(m, 'a'), t8 = "x" + std::string(m, 'A') + "B";
        p8.back() = 'b';
        EXPECT_EQ(StrFindNoCase(p8.c_str(), t8.c_str()), 2) << m;
        // No 'c' occurs in the text, so a pattern that fits up to its last unit must still fail.
        pattern.back() = u'c';
        EXPECT_EQ(UnicodeFindNoCase(pattern.c_str(), text.c_str()), -1) << m;
    }
}

// ---- Names ----

TEST(NameBeforeParen, Table)
{
    // Longer than the result can hold, so the name is cut to kNameBeforeParenSize - 1 characters
    // and a terminator.
    std::string longName(200, 'n');
    // The space before the parenthesis goes too, but "Name(x)" shows that none is needed. Null
    // gives an empty text rather than a null pointer, so the result can be turned into a
    // std::string directly.
    struct Case {
        const char* text;
        std::string expect;
    } cases[] = {
        {"Magic Arrow (In Por Ylem)", "Magic Arrow"},
        {"Clumsy (Uus Jux)", "Clumsy"},
        {"Name(x)", "Name"},
        {"NoParen", "NoParen"},
        {"(x)", ""},
        {"", ""},
        {nullptr, ""},
        {longName.c_str(), std::string(kNameBeforeParenSize - 1, 'n')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(NameBeforeParen(c.text)), c.expect) << (c.text ? c.text : "<null>");
}

} // namespace
