#pragma once
// The 5-bit channels of a 5-5-5 pixel, and two pixels blended through a
// 32 x 32 table (destination channel * 32 + source channel) per channel.
#include <cstdint>

namespace rgb555 {

inline uint32_t red(uint32_t p) { return (p >> 10) & 31; }
inline uint32_t green(uint32_t p) { return (p >> 5) & 31; }
inline uint32_t blue(uint32_t p) { return p & 31; }

inline uint16_t tableBlend(const uint16_t* T, uint32_t s, uint32_t d)
{
    return static_cast<uint16_t>(T[red(d) * 32 + red(s)] << 10 | T[green(d) * 32 + green(s)] << 5 |
                                 T[blue(d) * 32 + blue(s)]);
}

} // namespace rgb555
