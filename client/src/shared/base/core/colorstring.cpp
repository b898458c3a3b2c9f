/*
 * Reduces a colour text to one int: 8-bit channels lose their low three bits and are packed five
 * bits each, red on top, while text with a leading minus sign skips the packing and yields a
 * number of zero or below.
 */
#include "core/colorstring.h"

#include "os/ascii.h"

#include <algorithm>
#include <climits>

namespace {

int pack(unsigned r, unsigned g, unsigned b)
{
    return static_cast<int>(((r & 255) >> 3) << 10 | ((g & 255) >> 3) << 5 | ((b & 255) >> 3));
}

} // namespace

int ParseColorString(const char* text)
{
    if (!text)
        return 0;
    if (text[0] == '#') {
        unsigned channel[3] = {};
        const char* p = text + 1;
        for (int i = 0; i < 6; ++i) {
            int d = 0;
            if (*p) // the terminator counts as 0 and ends the reading
                d = std::max(0, os::HexDigit(*p++)); // other characters count as 0
            channel[i / 2] = channel[i / 2] * 16 + static_cast<unsigned>(d);
        }
        // "#ff8000" gives channels 255, 128 and 0, packed as 31, 16 and 0, which is 32256.
        return pack(channel[0], channel[1], channel[2]);
    }
    if (text[0] == '-') {
        int64_t v = 0;
        for (const char* p = text + 1; *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + (*p - '0');
            // Held at INT_MAX + 1 so that -v still fits an int.
            if (v > static_cast<int64_t>(INT_MAX) + 1)
                v = static_cast<int64_t>(INT_MAX) + 1;
        }
        return static_cast<int>(-v);
    }
    uint32_t v = 0; // wraps like a 32-bit value for absurdly long texts
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    return pack(v >> 16, v >> 8, v);
}
