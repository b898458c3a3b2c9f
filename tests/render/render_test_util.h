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
    // A run without pixels ends its row, as the record's terminator does.
    void decode(std::vector<uint8_t>* covered, std::vector<uint16_t>* value) const
    {
        covered->assign(static_cast<size_t>(width) * height, 0);
        value->assign(static_cast<size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            int col = 0;
            for (const auto& run : rows[y]) {
                if (run.pixels.empty())
                    break;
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

// The size of random art and its runs. A run's pixel is 0 (transparent) one
// time in seven; with opaqueRuns half of the runs have no such pixel. With
// emptyRuns some rows end early in a run without pixels, and the runs after
// it are never drawn.
struct ArtShape {
    int maxWidth = 40;
    int maxHeight = 20;
    int maxRun = 8;
    bool opaqueRuns = false;
    bool emptyRuns = false;
};

inline RunArt RandomArt(std::mt19937& rng, const ArtShape& shape = {})
{
    RunArt a;
    a.width = std::uniform_int_distribution<int>(1, shape.maxWidth)(rng);
    a.height = std::uniform_int_distribution<int>(1, shape.maxHeight)(rng);
    a.rows.resize(a.height);
    for (auto& row : a.rows) {
        int col = 0;
        while (col < a.width && rng() % 5 != 0) {
            int skip = static_cast<int>(rng() % 6);
            if (col + skip >= a.width)
                break;
            if (shape.emptyRuns && rng() % 12 == 0) {
                row.push_back({static_cast<uint16_t>(skip), {}});
                continue;
            }
            col += skip;
            int n = std::min<int>(1 + static_cast<int>(rng() % shape.maxRun), a.width - col);
            kstest::ArtRun run{static_cast<uint16_t>(skip), {}};
            const bool gaps = !shape.opaqueRuns || rng() % 2 == 0;
            for (int i = 0; i < n; ++i)
                run.pixels.push_back(gaps && rng() % 7 == 0 ? 0 : static_cast<uint16_t>((rng() & 0x7FFF) | !gaps));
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
