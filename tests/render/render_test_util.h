#pragma once
// Helpers shared by the render tests: report capture and a plain reference
// model of run-length art.
#include "report/report.h"
#include "render/rle.h"
#include "support/art_writer.h"
#include "support/report_capture.h"

#include <random>
#include <string>
#include <vector>

namespace rtest {

// Collects the reports made while alive, from a fresh report state with the
// art fault reports re-armed.
class ErrorLog : public kstest::ReportCapture {
public:
    ErrorLog()
    {
        KSReport::resetForTesting();
        ResetArtFaultReports();
    }
    ~ErrorLog() { KSReport::resetForTesting(); }
};

// An item art described by its runs, with the picture they mean.
struct RunArt {
    int width = 0, height = 0;
    std::vector<std::vector<kstest::ArtRun>> rows;

    std::vector<uint8_t> record() const { return kstest::ItemArtRecord(width, height, rows); }

    // covered[y][x]: whether a run covers the pixel; value[y][x] its pixel.
    void decode(std::vector<uint8_t>* covered, std::vector<uint16_t>* value) const
    {
        covered->assign(static_cast<size_t>(width) * height, 0);
        value->assign(static_cast<size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            int col = 0;
            for (const auto& run : rows[y]) {
                col += run.skip;
                for (uint16_t p : run.pixels) {
                    (*covered)[y * width + col] = 1;
                    (*value)[y * width + col] = p;
                    ++col;
                }
            }
        }
    }
};

inline RunArt RandomArt(std::mt19937& rng, int maxWidth = 40, int maxHeight = 20)
{
    RunArt a;
    a.width = std::uniform_int_distribution<int>(1, maxWidth)(rng);
    a.height = std::uniform_int_distribution<int>(1, maxHeight)(rng);
    a.rows.resize(a.height);
    for (auto& row : a.rows) {
        int col = 0;
        while (col < a.width && rng() % 5 != 0) {
            int skip = static_cast<int>(rng() % 6);
            if (col + skip >= a.width)
                break;
            col += skip;
            int n = std::min<int>(1 + static_cast<int>(rng() % 8), a.width - col);
            kstest::ArtRun run{static_cast<uint16_t>(skip), {}};
            for (int i = 0; i < n; ++i)
                run.pixels.push_back(rng() % 7 == 0 ? 0 : static_cast<uint16_t>(rng() & 0x7FFF));
            col += n;
            row.push_back(std::move(run));
        }
    }
    return a;
}

// The reference blit: every covered pixel inside clip and target, one pixel
// per call of fn.
inline void ReferenceBlit(RowCopyFn fn, const RunArt& art, const Surface& t, const Rect& clip, int x, int y)
{
    std::vector<uint8_t> covered;
    std::vector<uint16_t> value;
    art.decode(&covered, &value);
    Rect area = Intersect(clip, t.bounds());
    for (int r = 0; r < art.height; ++r)
        for (int c = 0; c < art.width; ++c) {
            int tx = x + c, ty = y + r;
            if (!covered[r * art.width + c] || tx < area.left || tx >= area.right || ty < area.top ||
                ty >= area.bottom)
                continue;
            fn(t.pixels + t.indexOf(tx, ty), &value[r * art.width + c], 1);
        }
}

inline std::vector<uint16_t> RandomPixels(std::mt19937& rng, size_t n)
{
    std::vector<uint16_t> v(n);
    for (auto& p : v)
        p = static_cast<uint16_t>(rng() & 0x7FFF);
    return v;
}

} // namespace rtest
