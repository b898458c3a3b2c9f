#pragma once
// Block glyphs for the printable ASCII characters in every Unicode font slot,
// as an install's font files would give them; the fonts are reset when it goes.
#include <cstdint>
#include <vector>

namespace kstest {

class TestUnicodeFonts {
public:
    explicit TestUnicodeFonts(int glyphWidth = 5, int glyphHeight = 8);
    ~TestUnicodeFonts();
    TestUnicodeFonts(const TestUnicodeFonts&) = delete;
    TestUnicodeFonts& operator=(const TestUnicodeFonts&) = delete;

private:
    std::vector<uint8_t> m_bytes; // the fonts point into it
};

} // namespace kstest
