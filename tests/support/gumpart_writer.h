#pragma once
// Writer of gump-art records ("gumpart.mul"; the index extra holds the size).
#include <cstdint>
#include <vector>

namespace kstest {

struct GumpRun {
    uint16_t colour;
    uint16_t count;
};

// A record of one run list per row (row offsets in 32-bit words).
std::vector<uint8_t> GumpArtRecord(const std::vector<std::vector<GumpRun>>& rows);
// A record of a width x height picture, one run per stretch of equal pixels.
std::vector<uint8_t> GumpArtFromPixels(int width, int height, const std::vector<uint16_t>& pixels);

// The index extra of a gump art: width << 16 | height.
constexpr int32_t GumpExtra(int width, int height)
{
    return static_cast<int32_t>(static_cast<uint32_t>(width) << 16 | static_cast<uint32_t>(height));
}

} // namespace kstest
