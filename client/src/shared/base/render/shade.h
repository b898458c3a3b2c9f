#pragma once
// The 32-level shade ramp the land, the light and the animation darkening
// read: a 5-bit channel c at level l (0 = untouched, 31 = nearly black)
// becomes c * (32 - l) / 32.
#include <algorithm>
#include <array>
#include <cstdint>

using ShadeTable = std::array<std::array<uint8_t, 32>, 32>;

inline constexpr ShadeTable kShadeTable = [] {
    ShadeTable t{};
    for (int l = 0; l < 32; ++l)
        for (int c = 0; c < 32; ++c)
            t[static_cast<size_t>(l)][static_cast<size_t>(c)] = static_cast<uint8_t>(c * (32 - l) / 32);
    return t;
}();

// One channel, level and value clamped to 0..31.
constexpr uint8_t ShadeChannel(int level, int value)
{
    return kShadeTable[static_cast<size_t>(std::clamp(level, 0, 31))][static_cast<size_t>(std::clamp(value, 0, 31))];
}

// The three channels of a 5-5-5 pixel at one level (0..31); bit 15 dropped.
constexpr uint16_t ShadePixel555(uint16_t p, int level)
{
    const auto& row = kShadeTable[static_cast<size_t>(level)];
    return static_cast<uint16_t>(row[(p >> 10) & 31] << 10 | row[(p >> 5) & 31] << 5 | row[p & 31]);
}
