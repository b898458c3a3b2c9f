/*
 * Converts text between code page 1252, UTF-8 and UTF-16 by way of single code points.
 * NextCodePoint reads UTF-8 and AppendUtf8 writes it, while kHigh serves both directions for the
 * bytes 0x80-0x9F. Bad input never stops a conversion: it yields a replacement character and
 * decoding goes on.
 */
#include "os/codepage.h"

namespace os {
namespace {

// 0x80-0x9F; the five unassigned bytes map to the C1 control of the same value.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at text[i], advancing i; -1 for a malformed sequence.
int32_t NextCodePoint(std::string_view text, size_t& i)
{
    // The caller must ensure i is inside the text. At least this byte is consumed even on failure,
    // which is what ends the callers' loops.
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80)
        return c;
    int extra;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size())
            return -1;
        // A byte that does not continue the sequence is left unread, so it starts the next
        // character: C3 41 gives one failure and then 'A'.
        unsigned char d = static_cast<unsigned char>(text[i]);
        if ((d & 0xC0) != 0x80)
            return -1;
        cp = cp << 6 | (d & 0x3F);
        ++i;
    }
    static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // The minimum for each length rejects overlong forms, such as C0 80, which decodes to 0.
    // Surrogate values are not characters in UTF-8 and fail too.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return static_cast<int32_t>(cp);
}

} // namespace

uint16_t Cp1252ToUtf16(uint8_t byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte;
}

int Utf16ToCp1252(uint16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    // Units 0x80-0x9F are searched for as well: 0x0081 is in the table and gives 0x81, but 0x0080
    // is not and gives -1.
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == unit)
            return 0x80 + k;
    return -1;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        AppendUtf8(out, Cp1252ToUtf16(static_cast<uint8_t>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        int32_t cp = NextCodePoint(text, i);
        // The range test must come before the cast, which would turn 0x10041 into 'A'.
        int b = cp >= 0 && cp <= 0xFFFF ? Utf16ToCp1252(static_cast<uint16_t>(cp)) : -1;
        out += b >= 0 ? static_cast<char>(b) : '?';
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        int32_t cp = NextCodePoint(text, i);
        if (cp < 0) {
            out += u'\xFFFD';
        } else if (cp >= 0x10000) {
            // For example 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

} // namespace os
