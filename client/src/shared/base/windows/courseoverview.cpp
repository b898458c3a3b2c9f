/*
 * Decodes the run-length picture into land counts for a smaller picture of one world rectangle,
 * and turns a count into a ramp colour. The counting checks area and header first, then walks the
 * runs once in picture order. It collects into a local buffer and hands that over only after the
 * runs have covered the whole picture, so a failed call leaves the caller with an empty vector.
 */
#include "windows/courseoverview.h"

#include "report/report.h"

#include <algorithm>

namespace {

constexpr int64_t kWorldWidth = 5120, kWorldHeight = 4096;
constexpr size_t kHeaderBytes = 8;

int32_t GetLE32(const uint8_t* p)
{
    // Each byte is widened to unsigned first, since a top byte of 0x80 or more would otherwise be
    // shifted into the sign bit of an int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

bool CountCourseOverview(const uint8_t* bytes, size_t size, const CourseOverviewArea& area,
                         std::vector<uint8_t>* counts)
{
    counts->clear();
    if (area.width <= 0 || area.height <= 0)
        return false;
    if (!bytes || size < kHeaderBytes) {
        KSReport::error("CountCourseOverview: the overview has no header (%zu bytes); not drawn.\n", size);
        return false;
    }
    // Held in 64 bits: the product of two 32-bit sizes would overflow an int.
    const int64_t w = GetLE32(bytes), h = GetLE32(bytes + 4);
    if (w <= 0 || h <= 0) {
        KSReport::error("CountCourseOverview: an overview of %lld x %lld pixels; not drawn.\n",
                        static_cast<long long>(w), static_cast<long long>(h));
        return false;
    }
    // The shown rectangle in picture pixels, with its scale in 1/256 units.
    const int64_t left = w * area.x1 / kWorldWidth, right = w * area.x2 / kWorldWidth;
    const int64_t top = h * area.y1 / kWorldHeight, bottom = h * area.y2 / kWorldHeight;
    // An area 200 wide showing 100 picture pixels gives 512, so the pixel 3 right of the left edge
    // lands in column 6. An empty span divides by 1 instead of 0.
    const int64_t sx = int64_t{area.width} * 256 / (right - left ? right - left : 1);
    const int64_t sy = int64_t{area.height} * 256 / (bottom - top ? bottom - top : 1);
    std::vector<uint8_t> cells(static_cast<size_t>(area.width) * static_cast<size_t>(area.height), 0);
    const int64_t total = w * h;
    int64_t at = 0;
    size_t i = kHeaderBytes;
    for (; i < size && at < total; ++i) {
        const int64_t run = std::min<int64_t>(bytes[i] & 0x7F, total - at);
        if (!(bytes[i] & 0x80)) {
            at += run;
            continue;
        }
        // A run of land, row by row.
        for (int64_t done = 0; done < run;) {
            const int64_t y = (at + done) / w, x = (at + done) % w;
            // With w 100, a run of 30 starting at 90 splits into 10 pixels in this row and 20 in
            // the next.
            const int64_t n = std::min(run - done, w - x);
            if (y >= top && y < bottom) {
                const int64_t from = std::max(x, left), to = std::min(x + n, right);
                const int64_t cy = (y - top) * sy / 256;
                for (int64_t px = from; px < to; ++px) {
                    const int64_t cx = (px - left) * sx / 256;
                    if (cx < 0 || cy < 0 || cx >= area.width || cy >= area.height)
                        continue;
                    uint8_t& c = cells[static_cast<size_t>(cy * area.width + cx)];
                    // Stops at 255, where one more would wrap the byte to 0.
                    if (c < 255)
                        ++c;
                }
            }
            done += n;
        }
        at += run;
    }
    if (at < total) {
        KSReport::error("CountCourseOverview: the overview's runs end after %lld of %lld pixels; not drawn.\n",
                        static_cast<long long>(at), static_cast<long long>(total));
        return false;
    }
    *counts = std::move(cells);
    return true;
}

int CourseOverviewShade(int count, int levels)
{
    if (levels <= 0)
        return 31;
    // With 5 levels, count 0 gives 31 and count 4 gives 31 / 5 = 6.
    return std::clamp((levels - count) * 31 / levels, 0, 31);
}
