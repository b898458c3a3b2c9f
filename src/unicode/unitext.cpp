#include "unicode/unitext.h"

#include "report/report.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

int32_t g_spaceWidth = 8;
uint8_t g_compactSpacing = 0;

const char16_t kEmpty[1] = {0};

const char16_t* orEmpty(const char16_t* s) { return s ? s : kEmpty; }

char16_t foldAZ(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c; }
unsigned char foldAZ8(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c; }

// Latin-1 letter for each DOS code-page unit 0x80-0x9A; 0 where none.
constexpr char16_t kDosLetters[0x9B - 0x80] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E3, 0x00E4, 0x00E0, 0,      0x00E7, // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0,      0x00C4, 0,      // 88-8F
    0x00EB, 0,      0,      0x00F4, 0x00F6, 0,      0x00FB, 0x00F9, // 90-97
    0,      0x00D6, 0x00DC,                                         // 98-9A
};

// Characters that may not end a line.
constexpr char16_t kNoLineEnd[] = {
    0x0022, 0x0024, 0x0027, 0x0028, 0x005B, 0x005C, 0x007B, 0x00A3, 0x00A5, 0x3008, 0x300A,
    0x300C, 0x300E, 0x3010, 0x3014, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62, 0xFFE1, 0xFFE5,
};

// Characters that may not start a line.
constexpr char16_t kNoLineStart[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D,
    0x007D, 0x00A2, 0x00B0, 0x2030, 0x2032, 0x2033, 0x2103, 0x3001, 0x3002, 0x3005, 0x3009,
    0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x309B, 0x309C, 0x309D, 0x309E, 0x30FB, 0x30FD,
    0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D,
    0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF9E, 0xFF9F, 0xFFE0,
};

template <size_t N> bool contains(const char16_t (&table)[N], char16_t c)
{
    return std::find(std::begin(table), std::end(table), c) != std::end(table);
}

bool isCjk(char16_t c)
{
    return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF);
}

// Length of dest's text within destSize; destSize when there is no terminator.
size_t boundedLen(const char16_t* dest, size_t destSize)
{
    size_t n = 0;
    while (n < destSize && dest[n])
        ++n;
    return n;
}

// Writes units of src, each turned by conv, at dest[at..] within destSize.
template <typename Src, typename Conv>
void copyInto(char16_t* dest, size_t destSize, size_t at, const Src* src, Conv conv)
{
    if (!dest || destSize == 0)
        return;
    if (at >= destSize) { // no terminator within the buffer: make it a text
        dest[destSize - 1] = 0;
        return;
    }
    if (src)
        for (; *src && at + 1 < destSize; ++src)
            dest[at++] = conv(*src);
    dest[at] = 0;
}

template <typename Conv> int compare(const char16_t* a, const char16_t* b, size_t n, Conv fold)
{
    a = orEmpty(a);
    b = orEmpty(b);
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = fold(a[i]), cb = fold(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

// Reads digits in the given base. "-" negates wherever it stands, "+" is
// skipped, anything else ends. The magnitude saturates at limit.
uint64_t readNumber(const char16_t* s, unsigned base, uint64_t limit, bool& negative)
{
    negative = false;
    uint64_t value = 0;
    for (s = orEmpty(s); *s; ++s) {
        char16_t c = *s;
        unsigned digit;
        if (c == u'-') {
            negative = !negative;
            continue;
        }
        if (c == u'+')
            continue;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        value = std::min(value * base + digit, limit);
    }
    return value;
}

// ---- Boyer-Moore ----

// Bad-character entries hold the pattern position of the character's last
// occurrence plus one (0 for absent), so after a search only the entries the
// pattern touched need clearing. Shift = m - last position - 1, or m.
uint8_t g_bad16[65536];
uint8_t g_bad8[256];
int32_t g_goodSuffix[kSearchPatternMax];

static_assert(kSearchPatternMax < 256, "bad-character entries are bytes");

// Good-suffix shifts indexed by the count of characters matched from the
// pattern's end (strong rule).
template <typename Ch> void buildGoodSuffix(const Ch* p, int m, int32_t* gs)
{
    int suff[kSearchPatternMax];
    int shift[kSearchPatternMax]; // by mismatch position in the pattern
    suff[m - 1] = m;
    int g = m - 1, f = m - 1;
    for (int i = m - 2; i >= 0; --i) {
        if (i > g && suff[i + m - 1 - f] < i - g) {
            suff[i] = suff[i + m - 1 - f];
        } else {
            if (i < g)
                g = i;
            f = i;
            while (g >= 0 && p[g] == p[g + m - 1 - f])
                --g;
            suff[i] = f - g;
        }
    }
    for (int i = 0; i < m; ++i)
        shift[i] = m;
    int j = 0;
    for (int i = m - 1; i >= 0; --i)
        if (suff[i] == i + 1)
            for (; j < m - 1 - i; ++j)
                if (shift[j] == m)
                    shift[j] = m - 1 - i;
    for (int i = 0; i <= m - 2; ++i)
        shift[m - 1 - suff[i]] = m - 1 - i;
    for (int k = 0; k < m; ++k)
        gs[k] = shift[m - 1 - k];
}

// p: the folded pattern of m units (1..kSearchPatternMax); text of n units;
// fold turns a text unit into its folded form; bad is indexed by it.
template <typename Ch, typename Fold>
int32_t boyerMoore(const Ch* p, size_t m, const Ch* text, size_t n, Fold fold, uint8_t* bad)
{
    for (size_t i = 0; i < m; ++i)
        bad[p[i]] = static_cast<uint8_t>(i + 1);
    buildGoodSuffix(p, static_cast<int>(m), g_goodSuffix);

    int32_t found = -1;
    size_t j = m - 1; // text position of the pattern's last character
    while (j < n) {
        size_t k = 0;
        while (k < m && fold(text[j - k]) == p[m - 1 - k])
            ++k;
        if (k == m) {
            found = static_cast<int32_t>(j - m + 1);
            break;
        }
        Ch c = fold(text[j - k]);
        size_t badShift = bad[c] ? m - bad[c] : m;
        size_t byBad = j - k + badShift;
        size_t byGood = j + static_cast<size_t>(g_goodSuffix[k]);
        j = std::max(byBad, byGood);
    }

    for (size_t i = 0; i < m; ++i)
        bad[p[i]] = 0;
    return found;
}

// Plain search for patterns longer than the tables hold.
template <typename Ch, typename Fold>
int32_t plainSearch(const Ch* pattern, size_t m, const Ch* text, size_t n, Fold fold)
{
    for (size_t s = 0; s + m <= n; ++s) {
        size_t i = 0;
        while (i < m && fold(text[s + i]) == fold(pattern[i]))
            ++i;
        if (i == m)
            return static_cast<int32_t>(s);
    }
    return -1;
}

// Within the first n units of the text.
template <typename Ch, typename Fold>
int32_t findNoCaseIn(const Ch* pattern, const Ch* text, size_t n, Fold fold, uint8_t* bad)
{
    if (!pattern || !text)
        return -1;
    size_t m = 0;
    while (pattern[m])
        ++m;
    if (m == 0)
        return 0;
    if (m > n || n > static_cast<size_t>(INT32_MAX))
        return -1;
    if (m > kSearchPatternMax)
        return plainSearch(pattern, m, text, n, fold);
    Ch folded[kSearchPatternMax];
    for (size_t i = 0; i < m; ++i)
        folded[i] = fold(pattern[i]);
    return boyerMoore(folded, m, text, n, fold, bad);
}

template <typename Ch, typename Fold>
int32_t findNoCase(const Ch* pattern, const Ch* text, Fold fold, uint8_t* bad)
{
    size_t n = 0;
    while (text && text[n])
        ++n;
    return findNoCaseIn(pattern, text, n, fold, bad);
}

} // namespace

// ---- Settings ----

int32_t UnicodeGetSpaceWidth() { return g_spaceWidth; }

void UnicodeSetSpaceWidth(int32_t width)
{
    if (width < 1 || width > 20)
        KSReport::showBox("Unreasonable width of space character.", "UnicodeSetSpaceWidth()");
    g_spaceWidth = width;
}

void UnicodeSetCompactSpacing(uint8_t flag) { g_compactSpacing = flag; }
uint8_t UnicodeGetCompactSpacing() { return g_compactSpacing; }

// ---- Characters ----

char16_t UnicodeFoldCase(char16_t c)
{
    if (c >= 0x80 && c <= 0x9A && kDosLetters[c - 0x80])
        c = kDosLetters[c - 0x80];
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDD))
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x100 && c <= 0x176)
        return static_cast<char16_t>(c | 1);
    if (c >= 0x179 && c <= 0x17D)
        return static_cast<char16_t>((c + 1) & ~1);
    return c;
}

bool UnicodeIsSpace(char16_t c) { return c == u' '; }
bool UnicodeIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool UnicodeCanBreak(char16_t c, char16_t next)
{
    if (!isCjk(c) && !isCjk(next))
        return false;
    if (c == 0 || next == 0)
        return true;
    if (contains(kNoLineEnd, c))
        return false;
    if (contains(kNoLineStart, next))
        return false;
    return true;
}

// ---- Measuring and comparing ----

size_t UnicodeStrLen(const char16_t* s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

int UnicodeStrCmp(const char16_t* a, const char16_t* b)
{
    return compare(a, b, SIZE_MAX, [](char16_t c) { return c; });
}

int UnicodeStrICmp(const char16_t* a, const char16_t* b) { return compare(a, b, SIZE_MAX, foldAZ); }

int UnicodeStrNICmp(const char16_t* a, const char16_t* b, size_t n) { return compare(a, b, n, foldAZ); }

// ---- Copying and converting ----

void UnicodeStrCpy(char16_t* dest, size_t destSize, const char16_t* src)
{
    copyInto(dest, destSize, 0, src, [](char16_t c) { return c; });
}

void UnicodeStrNCpy(char16_t* dest, const char16_t* src, size_t n)
{
    if (!dest || !src)
        return;
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dest[i] = src[i];
    dest[i] = 0;
}

std::unique_ptr<char16_t[]> UnicodeStrDup(const char16_t* s)
{
    if (!s)
        return nullptr;
    size_t n = UnicodeStrLen(s);
    std::unique_ptr<char16_t[]> copy(new char16_t[n + 1]);
    std::memcpy(copy.get(), s, (n + 1) * sizeof(char16_t));
    return copy;
}

void UnicodeStrCat(char16_t* dest, size_t destSize, const char16_t* src)
{
    if (!dest)
        return;
    copyInto(dest, destSize, boundedLen(dest, destSize), src, [](char16_t c) { return c; });
}

void UnicodeFromAscii(char16_t* dest, size_t destSize, const char* src)
{
    copyInto(dest, destSize, 0, src, [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
}

static char16_t signExtend(char c) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))); }

void UnicodeCopyAscii(char16_t* dest, size_t destSize, const char* src) { copyInto(dest, destSize, 0, src, signExtend); }

void UnicodeCatAscii(char16_t* dest, size_t destSize, const char* src)
{
    if (!dest)
        return;
    copyInto(dest, destSize, boundedLen(dest, destSize), src, signExtend);
}

void UnicodeToAscii(char* dest, size_t destSize, const char16_t* src)
{
    if (!dest || destSize == 0)
        return;
    size_t at = 0;
    if (src)
        for (; *src && at + 1 < destSize; ++src)
            dest[at++] = static_cast<char>(*src & 0xFF);
    dest[at] = 0;
}

void UnicodeToAsciiStrip(char* dest, size_t destSize, const char16_t* src)
{
    if (!dest || destSize == 0)
        return;
    size_t at = 0;
    if (src)
        for (; *src && at + 1 < destSize; ++src)
            if (*src < 128)
                dest[at++] = static_cast<char>(*src);
    dest[at] = 0;
}

std::u16string UnicodeWiden(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        out.push_back(static_cast<char16_t>(c));
    return out;
}

std::u16string UnicodeDecimal(long long value) { return UnicodeWiden(std::to_string(value)); }

std::string UnicodeNarrow(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// ---- Numbers ----

int32_t UnicodeAtoi(const char16_t* s)
{
    bool negative;
    uint64_t v = readNumber(s, 10, uint64_t{1} << 31, negative);
    if (negative)
        return v == (uint64_t{1} << 31) ? INT32_MIN : -static_cast<int32_t>(v);
    return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX));
}

int32_t UnicodeHexAtoi(const char16_t* s)
{
    bool negative;
    uint32_t v = static_cast<uint32_t>(readNumber(s, 16, 0xFFFFFFFFu, negative));
    if (negative)
        v = 0u - v;
    return static_cast<int32_t>(v);
}

void UnicodeItoa(int32_t value, char16_t* dest, size_t destSize, int radix)
{
    if (!dest || destSize == 0)
        return;
    dest[0] = 0;
    if (radix < 2 || radix > 36) {
        KSReport::error("UnicodeItoa: radix %d out of range\n", radix);
        return;
    }
    char16_t digits[32];
    size_t count = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        unsigned d = magnitude % static_cast<unsigned>(radix);
        digits[count++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    size_t need = count + (value < 0 ? 1 : 0) + 1;
    if (need > destSize) {
        KSReport::error("UnicodeItoa: buffer of %zu units too small\n", destSize);
        return;
    }
    size_t at = 0;
    if (value < 0)
        dest[at++] = u'-';
    while (count)
        dest[at++] = digits[--count];
    dest[at] = 0;
}

// ---- Searches ----

int32_t UnicodeFindNoCase(const char16_t* pattern, const char16_t* text)
{
    return findNoCase(pattern, text, UnicodeFoldCase, g_bad16);
}

int32_t UnicodeFindNoCaseIn(const char16_t* pattern, const char16_t* text, size_t textLength)
{
    return findNoCaseIn(pattern, text, textLength, UnicodeFoldCase, g_bad16);
}

int32_t StrFindNoCase(const char* pattern, const char* text)
{
    return findNoCase(reinterpret_cast<const unsigned char*>(pattern), reinterpret_cast<const unsigned char*>(text),
                      foldAZ8, g_bad8);
}

// ---- Names ----

const char* NameBeforeParen(const char* text)
{
    static char name[kNameBeforeParenSize];
    size_t n = 0;
    if (text)
        while (text[n] && text[n] != '(' && n + 1 < sizeof name) {
            name[n] = text[n];
            ++n;
        }
    if (n > 0 && name[n - 1] == ' ')
        --n;
    name[n] = 0;
    return name;
}
