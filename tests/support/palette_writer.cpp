/*
 * Calls a colour function for ascending indices and packs the results into bytes.
 */
#include "support/palette_writer.h"

namespace kstest {

std::vector<uint8_t> PaletteBytes(const std::function<Rgb(int index)>& colourOf, int entries)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < entries; ++i) {
        Rgb c = colourOf(i);
        // Entry i starts at byte 3 * i, so 256 entries give 768 bytes.
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

} // namespace kstest
