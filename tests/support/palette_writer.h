#pragma once
// Writer of "palette.mul": 256 entries of red, green, blue.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kstest {

using Rgb = std::array<uint8_t, 3>;

// The first `entries` colours of the palette colourOf describes (256 for a
// whole file).
std::vector<uint8_t> PaletteBytes(const std::function<Rgb(int index)>& colourOf, int entries = 256);

} // namespace kstest
