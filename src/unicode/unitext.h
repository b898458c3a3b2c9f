#pragma once
// Free functions over NUL-terminated 16-bit (UCS-2) text: measuring, copying,
// comparing, converting, number reading and formatting, the line-break rule
// for Chinese, Japanese and Korean text, and case-insensitive text searches.
// Also the spacing settings the Unicode fonts read.
//
// A null text reads as the empty text everywhere. Every function that writes
// into a caller's buffer takes the buffer's size in units (terminator
// included), cuts what does not fit and always writes the terminator; a size
// of 0 writes nothing. The overloads taking an array deduce that size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// ---- Unicode text settings (process-wide, main thread) ----

int32_t UnicodeGetSpaceWidth();
// Stores the width; a width outside 1..20 first shows a message box.
void UnicodeSetSpaceWidth(int32_t width);
void UnicodeSetCompactSpacing(uint8_t flag);
uint8_t UnicodeGetCompactSpacing();

// ---- Characters ----

// Folds a unit for the text searches: DOS code-page letters 0x80-0x9A become
// their Latin-1 forms, then A-Z, U+00C0-U+00DD and the Latin Extended-A
// pairs fold to one member.
char16_t UnicodeFoldCase(char16_t c);
bool UnicodeIsSpace(char16_t c); // U+0020 only
bool UnicodeIsDigit(char16_t c); // "0" to "9"

// Whether a line may break between c and the next character (CJK rule; other
// scripts break only at spaces, which callers handle).
bool UnicodeCanBreak(char16_t c, char16_t next);

// ---- Measuring and comparing ----

size_t UnicodeStrLen(const char16_t* s);
// -1, 0 or 1, unit by unit as unsigned numbers.
int UnicodeStrCmp(const char16_t* a, const char16_t* b);
// As UnicodeStrCmp with A-Z folded to a-z only.
int UnicodeStrICmp(const char16_t* a, const char16_t* b);
int UnicodeStrNICmp(const char16_t* a, const char16_t* b, size_t n);

// ---- Copying and converting ----

void UnicodeStrCpy(char16_t* dest, size_t destSize, const char16_t* src);
// Copies at most n units and writes the terminator: dest holds n + 1 units.
// Does nothing when either pointer is null.
void UnicodeStrNCpy(char16_t* dest, const char16_t* src, size_t n);
// A new copy owned by the caller; null for a null text.
std::unique_ptr<char16_t[]> UnicodeStrDup(const char16_t* s);
void UnicodeStrCat(char16_t* dest, size_t destSize, const char16_t* src);
// 8-bit to 16-bit, each byte zero-extended (0x80-0xFF become U+0080-U+00FF).
void UnicodeFromAscii(char16_t* dest, size_t destSize, const char* src);
// 8-bit to 16-bit, each byte sign-extended (0x80-0xFF become U+FF80-U+FFFF).
void UnicodeCopyAscii(char16_t* dest, size_t destSize, const char* src);
void UnicodeCatAscii(char16_t* dest, size_t destSize, const char* src);
// 16-bit to 8-bit: the low byte of every unit.
void UnicodeToAscii(char* dest, size_t destSize, const char16_t* src);
// 16-bit to 8-bit: the units below 128; the others are dropped.
void UnicodeToAsciiStrip(char* dest, size_t destSize, const char16_t* src);
// The same conversions as whole strings (any length, NULs kept): 8-bit to
// 16-bit with each byte zero-extended, and 16-bit to 8-bit with the units up
// to U+00FF as their byte and the others as "?".
std::u16string UnicodeWiden(std::string_view text);
std::string UnicodeNarrow(std::u16string_view text);
// A number in decimal digits, "-" first when negative.
std::u16string UnicodeDecimal(long long value);

template <size_t N> void UnicodeStrCpy(char16_t (&dest)[N], const char16_t* src) { UnicodeStrCpy(dest, N, src); }
template <size_t N> void UnicodeStrCat(char16_t (&dest)[N], const char16_t* src) { UnicodeStrCat(dest, N, src); }
template <size_t N> void UnicodeFromAscii(char16_t (&dest)[N], const char* src) { UnicodeFromAscii(dest, N, src); }
template <size_t N> void UnicodeCopyAscii(char16_t (&dest)[N], const char* src) { UnicodeCopyAscii(dest, N, src); }
template <size_t N> void UnicodeCatAscii(char16_t (&dest)[N], const char* src) { UnicodeCatAscii(dest, N, src); }
template <size_t N> void UnicodeToAscii(char (&dest)[N], const char16_t* src) { UnicodeToAscii(dest, N, src); }
template <size_t N> void UnicodeToAsciiStrip(char (&dest)[N], const char16_t* src) { UnicodeToAsciiStrip(dest, N, src); }

// ---- Numbers ----

// Decimal and hexadecimal reading: "-" anywhere negates, "+" is skipped, any
// other non-digit ends the reading. A decimal value beyond the 32-bit range
// saturates at INT32_MIN or INT32_MAX; a hexadecimal one is read as a 32-bit
// pattern (FFFFFFFF is -1) and saturates at FFFFFFFF.
int32_t UnicodeAtoi(const char16_t* s);
int32_t UnicodeHexAtoi(const char16_t* s);

// Units any value needs in any radix: sign, 32 binary digits, terminator.
constexpr size_t kUnicodeItoaSize = 34;
// Formats the value in radix 2..36 with lower-case letters past 9. A radix
// outside that range, or a buffer too small for the whole number, logs an
// error and writes the empty text.
void UnicodeItoa(int32_t value, char16_t* dest, size_t destSize, int radix);
template <size_t N> void UnicodeItoa(int32_t value, char16_t (&dest)[N], int radix) { UnicodeItoa(value, dest, N, radix); }

// ---- Searches ----

// Longest pattern the Boyer-Moore tables hold; longer patterns are searched
// without them, with the same result.
constexpr size_t kSearchPatternMax = 100;

// Index of the first occurrence of the pattern in the text after
// UnicodeFoldCase on both, or -1. An empty pattern gives 0, a pattern longer
// than the text -1. Uses process-wide tables: main thread only.
int32_t UnicodeFindNoCase(const char16_t* pattern, const char16_t* text);
// The same within the first textLength units, which are not searched for a
// NUL: a search that goes on after each hit costs the text once.
int32_t UnicodeFindNoCaseIn(const char16_t* pattern, const char16_t* text, size_t textLength);
// The same over 8-bit text, folding A-Z to a-z.
int32_t StrFindNoCase(const char* pattern, const char* text);

// ---- Names ----

// For "name (more)" returns "name": the characters before the first "(",
// without the one space before it, cut to fit an 80-byte static buffer that
// the next call overwrites. Null gives the empty text.
constexpr size_t kNameBeforeParenSize = 80;
const char* NameBeforeParen(const char* text);
