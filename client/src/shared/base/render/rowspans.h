#pragma once
// A picture kept for copying again and again: per row the columns
// [first, end) outside which the row holds only its empty value, and whether
// no empty pixel lies between them.
#include "render/surface.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct RowSpans {
    std::vector<int16_t> first, end;
    std::vector<uint8_t> solid;

    // Measures rows x width pixels (width <= 32767, pitch = width).
    void measure(const uint16_t* pixels, int32_t width, int32_t rows, uint16_t empty)
    {
        first.assign(static_cast<size_t>(rows), 0);
        end.assign(static_cast<size_t>(rows), 0);
        solid.assign(static_cast<size_t>(rows), 1);
        for (int32_t r = 0; r < rows; ++r) {
            const uint16_t* row = pixels + static_cast<size_t>(r) * width;
            int32_t a = 0, b = width;
            while (a < b && row[a] == empty)
                ++a;
            while (b > a && row[b - 1] == empty)
                --b;
            first[r] = static_cast<int16_t>(a);
            end[r] = static_cast<int16_t>(b);
            solid[r] = std::find(row + a, row + b, empty) == row + b;
        }
    }

    // The measured picture (pitch width) with its pixel (0, 0) at (x, y):
    // calls run(d, src, n, solid) for the covered pixels of its rows [r0, r1)
    // that fall in the target's columns [x0, x1), one call a piece of a run.
    template <class Run>
    void forEachRun(const Surface& target, const uint16_t* pixels, int32_t width, int64_t x, int64_t y, int64_t r0,
                    int64_t r1, int64_t x0, int64_t x1, Run&& run) const
    {
        for (int64_t r = r0; r < r1; ++r) {
            const int64_t a = std::max<int64_t>(first[r], x0 - x), b = std::min<int64_t>(end[r], x1 - x);
            if (a >= b)
                continue;
            const uint16_t* src = pixels + r * width + a;
            const bool whole = solid[r];
            target.forRun(target.indexOf(static_cast<int32_t>(x + a), static_cast<int32_t>(y + r)),
                          static_cast<int32_t>(b - a),
                          [&](uint16_t* d, int32_t off, int32_t n) { run(d, src + off, n, whole); });
        }
    }
};
