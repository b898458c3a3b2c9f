#pragma once
// Copying a run of 16-bit pixels inline: the blitters' runs are mostly
// shorter than a library call's set-up is worth.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Copies n pixels from s to d; the two may overlap (every load of a run up to
// 32 pixels comes before its stores).
inline void CopyPixels(uint16_t* d, const uint16_t* s, int n)
{
#if defined(__SSE2__)
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto store = [](uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    if (n >= 8 && n <= 16) {
        const __m128i a = load(s), b = load(s + n - 8);
        store(d, a);
        store(d + n - 8, b);
        return;
    }
    if (n > 16 && n <= 32) {
        const __m128i a = load(s), b = load(s + 8), c = load(s + n - 16), e = load(s + n - 8);
        store(d, a);
        store(d + 8, b);
        store(d + n - 16, c);
        store(d + n - 8, e);
        return;
    }
    if (n >= 4 && n < 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 4, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 4, &b, 8);
        return;
    }
    if (n > 0 && n < 4) {
        const uint16_t a = s[0], b = s[n / 2], c = s[n - 1];
        d[0] = a;
        d[n / 2] = b;
        d[n - 1] = c;
        return;
    }
#endif
    if (n > 0)
        std::memmove(d, s, static_cast<size_t>(n) * 2);
}
