/*
 * Checks the conversions between Windows-1252, UTF-8 and UTF-16 with a table, a byte-by-byte round
 * trip and a few direct UTF-16 results.
 */
#include "os/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, Utf8ToCp1252Table)
{
    // The euro row splits its literals because a hex escape takes every hex digit after it, the 5
    // too.
    struct Case {
        const char* utf8;
        std::string cp1252;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xE9"},           // e acute
        {"\xE2\x82\xAC" "5", "\x80" "5"},      // euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},
        {"\xE4\xB8\xAD", "?"},                 // not in the code page
        {"\xF0\x9F\x98\x80", "?"},             // outside the 16-bit plane
        {"a\xC3", "a?"},                       // cut sequence
        {"\xC0\xAFz", "?z"},                   // over-long form
        {"\xED\xA0\x80", "?"},                 // surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(CodePage, EveryByteRoundTrips)
{
    // This covers 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which have no Windows-1252 character and must
    // still come back unchanged.
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(os::Utf8ToCp1252(os::Cp1252ToUtf8(one)), one) << b;
        EXPECT_EQ(os::Utf16ToCp1252(os::Cp1252ToUtf16(static_cast<uint8_t>(b))), b) << b;
    }
    EXPECT_EQ(os::Utf16ToCp1252(0x4E2D), -1);
}

TEST(CodePage, Utf8ToUtf16)
{
    EXPECT_EQ(os::Utf8ToUtf16("a\xC3\xA9"), u"a\u00E9");
    // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and the low ten, 0x200,
    // give 0xDE00.
    EXPECT_EQ(os::Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string({0xD83D, 0xDE00}));
    EXPECT_EQ(os::Utf8ToUtf16("\xFF"), u"\uFFFD");
}

} // namespace
