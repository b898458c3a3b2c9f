/*
 * Pins down how CUnicodeString and SimpleString manage their buffers: when one exists, how large
 * it is, and when it is replaced or kept. Both classes tell a string without a buffer from an
 * empty one, and the tests check pointer, length and capacity separately for that reason. Capacity
 * counts the terminator, so u"hello" has length 5 and capacity 6. The two classes grow
 * differently: CUnicodeString takes just what it needs, SimpleString adds 64 spare bytes. Each
 * test builds its own strings, and several pass a string its own text, where reading and writing
 * share a buffer.
 */
#include "unicode/unistring.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A null buffer becomes "<null>", so a comparison with an empty text fails instead of hiding the
// difference; building a std::u16string from null would be undefined.
std::u16string T(const CUnicodeString& s) { return s.GetText() ? std::u16string(s.GetText()) : u"<null>"; }
std::string T(const SimpleString& s) { return s.GetText() ? std::string(s.GetText()) : "<null>"; }

// ---- CUnicodeString ----

TEST(CUnicodeString, ConstructionAndBuffers)
{
    // A default string owns a buffer holding just the terminator, hence capacity 1, while one made
    // from a null pointer has no buffer at all.
    CUnicodeString def;
    ASSERT_NE(def.GetText(), nullptr);
    EXPECT_EQ(T(def), u"");
    EXPECT_EQ(def.GetLength(), 0);
    EXPECT_EQ(def.GetCapacity(), 1);

    CUnicodeString fromNull(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(fromNull.GetText(), nullptr);
    EXPECT_EQ(fromNull.GetLength(), 0);
    CUnicodeString fromNull8(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull8.GetText(), nullptr);

    CUnicodeString copyOfNull(fromNull);
    EXPECT_EQ(copyOfNull.GetText(), nullptr);

    CUnicodeString wide(u"hello");
    EXPECT_EQ(wide.GetLength(), 5);
    EXPECT_EQ(wide.GetCapacity(), 6);

    // Bytes above 0x7F must be zero-extended: a signed char 0xFF would otherwise widen to 0xFFFF.
    // Three characters and the terminator give capacity 4.
    CUnicodeString narrow("a\xE4\xFF");
    const char16_t zeroExtended[] = {u'a', 0xE4, 0xFF, 0};
    EXPECT_EQ(T(narrow), std::u16string(zeroExtended));
    EXPECT_EQ(narrow.GetCapacity(), 4);

    // The copy has a buffer of its own, so appending to it must leave the source as it was.
    CUnicodeString copy(wide);
    EXPECT_NE(copy.GetText(), wide.GetText());
    copy.AppendChar(u'!');
    EXPECT_EQ(T(wide), u"hello");
    EXPECT_EQ(T(copy), u"hello!");

    CUnicodeString assigned;
    assigned = copy;
    EXPECT_EQ(T(assigned), u"hello!");
    assigned = fromNull; // an other without a buffer empties it
    EXPECT_EQ(T(assigned), u"");
}

TEST(CUnicodeString, EveryEnlargementIsExact)
{
    CUnicodeString s(u"a");
    EXPECT_EQ(s.GetCapacity(), 2);
    s.Append(u"b");
    EXPECT_EQ(T(s), u"ab");
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(s.GetCapacity(), 3);
    // The old address is kept for comparison only; after an append that replaces the buffer it
    // must not be read.
    const char16_t* before = s.GetText();
    s.Append(u"c");
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_NE(s.GetText(), before); // replaced
    s.AppendChar(u'd');
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.GetCapacity(), 5); // a full buffer of 3 characters grows to 3 + 2

    before = s.GetText();
    s.Assign(u"xy"); // shorter: the buffer stays
    EXPECT_EQ(T(s), u"xy");
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(s.GetCapacity(), 5);
    EXPECT_EQ(s.GetText(), before);
    s.Append(u"zz"); // fits in 5
    EXPECT_EQ(s.GetText(), before);
    EXPECT_EQ(T(s), u"xyzz");
    // Ten characters and the terminator need 11 units, more than the 5 at hand, so the buffer is
    // replaced by one of just that size.
    s.Assign(u"0123456789");
    EXPECT_EQ(s.GetCapacity(), 11);

    // Assigning null empties the text but keeps the buffer, so the capacity stays 11.
    s.Assign(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(T(s), u"");
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacity(), 11);

    const char16_t* unchanged = s.Append(u"");
    EXPECT_EQ(unchanged, s.GetText());
    EXPECT_EQ(s.Append(static_cast<const char16_t*>(nullptr)), s.GetText());
    EXPECT_EQ(s.GetLength(), 0);

    // Appending an empty text allocates nothing, so the string stays without a buffer until the
    // first real character, which takes 2 units.
    CUnicodeString none(static_cast<const char16_t*>(nullptr));
    none.Append(u"");
    EXPECT_EQ(none.GetText(), nullptr);
    none.Append(u"q");
    EXPECT_EQ(T(none), u"q");
    EXPECT_EQ(none.GetCapacity(), 2);
}

TEST(CUnicodeString, AppendAndAssignFromItsOwnText)
{
    CUnicodeString s(u"abc");
    s.Append(s); // replaces the buffer while reading from it
    EXPECT_EQ(T(s), u"abcabc");
    s.Assign(u"xy");
    // The source is the "y" inside the buffer, and its terminator is the very unit the append
    // overwrites first. A copy that ran until it met a zero would not find that one any more.
    s.Append(s.CharAt(1)); // fits in place
    EXPECT_EQ(T(s), u"xyy");
    // Source and destination overlap by one unit: "xyy" from index 1 moves down to the start.
    s.Assign(s.CharAt(1));
    EXPECT_EQ(T(s), u"yy");
    s = s;
    EXPECT_EQ(T(s), u"yy");
    // The string is both source and output; what follows the first 'y' of "yy" is a single "y".
    s.GetAfterChar(s, u'y');
    EXPECT_EQ(T(s), u"y");
}

TEST(CUnicodeString, AppendInt)
{
    // INT32_MIN is here because its magnitude, 2147483648, does not fit in an int32_t, so plain
    // negation would overflow.
    struct Case {
        int32_t value;
        std::u16string expect;
    } cases[] = {{0, u"n=0"}, {-5, u"n=-5"}, {INT32_MAX, u"n=2147483647"}, {INT32_MIN, u"n=-2147483648"}};
    for (const Case& c : cases) {
        CUnicodeString s(u"n=");
        s.AppendInt(c.value);
        EXPECT_EQ(T(s), c.expect);
        EXPECT_EQ(s.GetLength(), static_cast<int32_t>(c.expect.size()));
    }
}

TEST(CUnicodeString, CaseInsensitiveEquality)
{
    // 0xC4 and 0xE4 are a Latin-1 capital and its small letter, yet they count as different here.
    // Null equals the empty text.
    const char16_t c4[] = {0xC4, 0}, e4[] = {0xE4, 0};
    struct Case {
        const char16_t *a, *b;
        bool equal;
    } cases[] = {
        {u"Sound", u"sOUND", true}, {u"Sound", u"Sounds", false}, {c4, e4, false},
        {u"", u"", true},           {nullptr, u"", true},         {nullptr, u"x", false},
    };
    for (const Case& c : cases) {
        CUnicodeString a(c.a), b(c.b);
        EXPECT_EQ(a.EqualsNoCase(b), c.equal);
        EXPECT_EQ(a.DiffersNoCase(b), !c.equal);
    }
}

TEST(CUnicodeString, Prefixes)
{
    // isPrefixOf asks whether the string begins the text, startsWith whether the text begins the
    // string. Both respect case, and a string without a buffer answers false even for "".
    struct Case {
        const char16_t* s;
        const char* text;
        bool isPrefixOf, startsWith;
    } cases[] = {
        {u"Sound", "Sound8Bit", true, false},
        {u"sound", "Sound", false, false},
        {u"", "anything", true, false},
        {u"", "", true, true},
        {u"Sound8Bit", "Sound", false, true},
        {u"Sound", "Sound", true, true},
        {u"abc", "", false, true},
        {u"\u00E4x", "\xE4x", true, true}, // bytes compare zero-extended
        {nullptr, "x", false, false},
        {nullptr, "", false, false},
    };
    for (const Case& c : cases) {
        CUnicodeString s(c.s);
        EXPECT_EQ(s.IsPrefixOf(c.text), c.isPrefixOf) << ::testing::PrintToString(T(s)) << " / " << c.text;
        EXPECT_EQ(s.StartsWith(c.text), c.startsWith) << ::testing::PrintToString(T(s)) << " / " << c.text;
    }
}

TEST(CUnicodeString, CharAtPastTheEndGivesTheSharedZero)
{
    CUnicodeString s(u"abc");
    EXPECT_EQ(*s.CharAt(0), u'a');
    EXPECT_EQ(*s.CharAt(2), u'c');
    EXPECT_EQ(s.CharAt(2), s.GetText() + 2);
    // Index 3 of "abc" is where its own terminator lies, yet the result is a separate zero outside
    // the buffer.
    const char16_t* zero = s.CharAt(3);
    EXPECT_EQ(*zero, 0);
    EXPECT_NE(zero, s.GetText() + 3);
    // Negative and huge indexes give that same address, and so does a string without a buffer.
    for (int32_t i : {4, 1000, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(s.CharAt(i), zero) << i;
    CUnicodeString none(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(none.CharAt(0), zero);
}

TEST(CUnicodeString, GetAfterChar)
{
    struct Case {
        const char16_t* s;
        char16_t c;
        std::u16string expect;
    } cases[] = {
        {u"a:b:c", u':', u"b:c"}, {u"a:b:c", u'x', u""}, {u"abc:", u':', u""},
        {u":x", u':', u"x"},      {nullptr, u':', u""},  {u"abc", 0, u""},
    };
    for (const Case& c : cases) {
        CUnicodeString s(c.s);
        // The output starts without a buffer, so the check below proves that it gets one even when
        // the character is not found.
        CUnicodeString out(static_cast<const char16_t*>(nullptr));
        s.GetAfterChar(out, c.c);
        ASSERT_NE(out.GetText(), nullptr);
        EXPECT_EQ(T(out), c.expect);
    }
}

TEST(CUnicodeString, ParseRange)
{
    // A missing part reads as 0: "[-5]" has no digits before the dash, giving 0 and 5. The closing
    // bracket is not needed, as "[7-9" shows.
    struct Case {
        const char16_t* s;
        int32_t first, last;
    } cases[] = {
        {u"[10-250]", 10, 250},
        {u"Volume [0-100] percent", 0, 100},
        {u"no bracket", 0, 0},
        {u"[7", 7, 0},
        {u"[7-", 7, 0},
        {u"[7-9", 7, 9},
        {u"[-5]", 0, 5},
        {u"[99999999999999-12]", INT32_MAX, 12}, // kept in range
        {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        CUnicodeString s(c.s);
        // Starting at -1 shows that both results are written even when there is no bracket or no
        // text.
        int32_t first = -1, last = -1;
        s.ParseRange(first, last);
        EXPECT_EQ(first, c.first) << ::testing::PrintToString(T(s));
        EXPECT_EQ(last, c.last) << ::testing::PrintToString(T(s));
    }
}

TEST(CUnicodeString, RemoveTrailingChar)
{
    CUnicodeString s(u"Sound8Bit$");
    EXPECT_TRUE(s.RemoveTrailingChar(u'$'));
    EXPECT_EQ(T(s), u"Sound8Bit");
    EXPECT_EQ(s.GetLength(), 9);
    // The last character is now 't', so nothing is removed and the text stays.
    EXPECT_FALSE(s.RemoveTrailingChar(u'$'));
    EXPECT_EQ(T(s), u"Sound8Bit");
    CUnicodeString empty, none(static_cast<const char16_t*>(nullptr));
    // Asking for character 0 must not match the terminator of an empty string.
    EXPECT_FALSE(empty.RemoveTrailingChar(0));
    EXPECT_FALSE(none.RemoveTrailingChar(u'$'));
}

// ---- SimpleString ----

TEST(SimpleString, BuffersGrowBySixtyFourSpareBytes)
{
    // Unlike CUnicodeString, a default SimpleString has no buffer, and neither empty text nor null
    // makes it allocate one.
    SimpleString none;
    EXPECT_EQ(none.GetText(), nullptr);
    EXPECT_EQ(none.GetLength(), 0);
    EXPECT_EQ(none.GetCapacity(), 0);
    none.AppendText("");
    none.AppendText(nullptr);
    EXPECT_EQ(none.GetText(), nullptr);
    none.Assign(nullptr);
    EXPECT_EQ(none.GetText(), nullptr);

    // The capacity is the length plus 64, here 3 + 64 = 67, and the terminator comes out of the
    // spare bytes.
    SimpleString s("abc");
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetCapacity(), 67);
    const char* before = s.GetText();
    std::string fill(63, 'x'); // 3 + 63 + 1 = 67: still fits
    s.AppendText(fill.c_str());
    EXPECT_EQ(s.GetText(), before);
    EXPECT_EQ(s.GetLength(), 66);
    s.AppendText("y"); // 68 needed
    EXPECT_NE(s.GetText(), before);
    EXPECT_EQ(s.GetLength(), 67);
    // The new size is the new length, 67, plus 64 again, which makes 131.
    EXPECT_EQ(s.GetCapacity(), 67 + 64);
    EXPECT_EQ(T(s), "abc" + fill + "y");

    s.Assign("short");
    EXPECT_EQ(T(s), "short");
    EXPECT_EQ(s.GetCapacity(), 131);
    s.Assign(nullptr);
    EXPECT_EQ(T(s), "");
    EXPECT_EQ(s.GetLength(), 0);

    SimpleString fromNull(nullptr);
    EXPECT_EQ(fromNull.GetText(), nullptr);
    fromNull.Append("ab").Append("cd");
    EXPECT_EQ(T(fromNull), "abcd");
    EXPECT_EQ(fromNull.GetCapacity(), 2 + 64); // "cd" fit in place
}

TEST(SimpleString, AppendIntAndCopies)
{
    SimpleString x("x");
    x.AppendInt(-5);
    EXPECT_EQ(T(x), "x-5");
    x.AppendInt(INT32_MIN);
    EXPECT_EQ(T(x), "x-5-2147483648");
    // "x-5" has 3 characters and "-2147483648" has 11.
    EXPECT_EQ(x.GetLength(), 14);

    SimpleString copy(x);
    EXPECT_NE(copy.GetText(), x.GetText());
    copy.Append("!");
    EXPECT_EQ(T(x), "x-5-2147483648");
    SimpleString other;
    other = copy;
    EXPECT_EQ(T(other), "x-5-2147483648!");
    other = other;
    EXPECT_EQ(T(other), "x-5-2147483648!");
    // The text appended is the string's own, so the 15 characters to copy must be fixed before the
    // terminator is overwritten.
    other.Append(other.GetText());
    EXPECT_EQ(T(other), "x-5-2147483648!x-5-2147483648!");
    SimpleString none, noneCopy(none);
    EXPECT_EQ(noneCopy.GetText(), nullptr);
}

} // namespace
