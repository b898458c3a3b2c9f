/*
 * Builds the bytes of the two word-list files in memory, so that tests can feed a reader known
 * content.
 */
#include "support/wordlist_writer.h"

namespace kstest {

std::vector<uint8_t> ObsceneListBytes(const std::vector<std::u16string>& words, uint16_t shift)
{
    std::vector<uint8_t> out;
    auto put = [&](char16_t unit) {
        // The sum is cut to 16 bits: 'a' (0x61) with shift 3 gives 0x64, written as 64 00.
        const uint16_t v = static_cast<uint16_t>(unit + shift);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const std::u16string& w : words) {
        for (char16_t c : w)
            put(c);
        // The line feed is shifted like the letters, and the last word gets one too.
        put(u'\n');
    }
    return out;
}

std::vector<uint8_t> IgnoreListBytes(const std::vector<std::pair<std::string, uint32_t>>& entries)
{
    std::vector<uint8_t> out;
    for (const auto& [name, serial] : entries) {
        // A name of 30 bytes or more fills the field with no zero after it; the rest is cut.
        for (size_t i = 0; i < 30; ++i)
            out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<uint8_t>(serial >> (8 * b)));
    }
    return out;
}

} // namespace kstest
