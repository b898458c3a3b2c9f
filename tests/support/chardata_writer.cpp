/*
 * Flattens the two hue arrays into bytes, speech before emote, low byte first, so hue 690 (0x02B2)
 * becomes B2 02.
 */
#include "support/chardata_writer.h"

#include <algorithm>

namespace kstest {

std::vector<uint8_t> CharDataWriter::bytes(size_t length) const
{
    std::vector<uint8_t> out;
    for (uint16_t h : speech) {
        out.push_back(static_cast<uint8_t>(h & 0xFF));
        out.push_back(static_cast<uint8_t>(h >> 8));
    }
    for (uint16_t h : emote) {
        out.push_back(static_cast<uint8_t>(h & 0xFF));
        out.push_back(static_cast<uint8_t>(h >> 8));
    }
    // The min keeps a length above 20 from padding with zeros.
    out.resize(std::min(length, out.size()));
    return out;
}

} // namespace kstest
