/*
 * Encodes a land-or-empty picture as its size followed by run bytes. Pixels are visited row by row
 * and fed to add, which lengthens the current run or has flush write it out; both share kind and
 * run, so one more flush is needed after the last pixel.
 */
#include "support/overview_writer.h"

#include <algorithm>

namespace kstest {

std::vector<uint8_t> CourseOverviewBytes(int width, int height, const std::function<bool(int x, int y)>& land,
                                         int landWidth, int landHeight)
{
    if (landWidth <= 0 || landWidth > width)
        landWidth = width;
    if (landHeight <= 0 || landHeight > height)
        landHeight = height;
    std::vector<uint8_t> out;
    for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    bool kind = false;
    int run = 0;
    auto flush = [&] {
        // Five land pixels become 0x85. An empty run writes nothing, which covers a picture that
        // starts with land.
        if (run > 0)
            out.push_back(static_cast<uint8_t>((kind ? 0x80 : 0) | run));
        run = 0;
    };
    auto add = [&](bool l, int64_t n) {
        while (n > 0) {
            // A full run is closed even if the kind stays the same: 300 empty pixels become runs
            // of 127, 127 and 46.
            if (l != kind || run == 127) {
                flush();
                kind = l;
            }
            const int step = static_cast<int>(std::min<int64_t>(n, 127 - run));
            run += step;
            n -= step;
        }
    };
    for (int y = 0; y < landHeight; ++y) {
        for (int x = 0; x < landWidth; ++x)
            add(land(x, y), 1);
        add(false, width - landWidth);
    }
    // Widened before multiplying so that a large picture doesn't overflow int.
    add(false, static_cast<int64_t>(width) * (height - landHeight));
    flush();
    return out;
}

} // namespace kstest
