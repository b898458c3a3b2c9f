#pragma once
// The client's 8-bit texts use the Western code page 1252. These convert
// between it, UTF-8 (what SDL speaks) and UTF-16 (the client's visible text).
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

uint16_t Cp1252ToUtf16(uint8_t byte);
// The byte for a UTF-16 unit, or -1 when the code page has none.
int Utf16ToCp1252(uint16_t unit);

std::string Cp1252ToUtf8(std::string_view text);
// Characters the code page lacks become '?'; malformed UTF-8 bytes too.
std::string Utf8ToCp1252(std::string_view text);
// Malformed sequences become U+FFFD; characters past U+FFFF become pairs.
std::u16string Utf8ToUtf16(std::string_view text);

} // namespace os
