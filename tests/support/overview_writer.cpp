#include "support/overview_writer.h"

namespace kstest {

std::vector<uint8_t> CourseOverviewBytes(int width, int height, const std::function<bool(int x, int y)>& land)
{
    std::vector<uint8_t> out;
    for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    bool kind = false;
    int run = 0;
    auto flush = [&] {
        if (run > 0)
            out.push_back(static_cast<uint8_t>((kind ? 0x80 : 0) | run));
        run = 0;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool l = land(x, y);
            if (l != kind || run == 127) {
                flush();
                kind = l;
            }
            ++run;
        }
    flush();
    return out;
}

} // namespace kstest
