/*
 * Paints panels, button looks and frame pieces as flat arrays of 5-5-5 pixels and stores them in a
 * gump file by id. Panel makes the edged rectangle, ButtonSet letters it through DrawLabel, and
 * PutGump does the storing. Pixels lie row by row, so (x, y) is at y * w + x. The value 0 counts
 * as clear, and Rgb(0, 0, 0) yields that same value.
 */
#include "demo/gump_paint.h"

#include "demo/glyphs.h"
#include "support/gumpart_writer.h"

namespace demo {

uint16_t Rgb(int r, int g, int b)
{
    auto c = [](int v) { return v < 0 ? 0 : v > 31 ? 31 : v; };
    return static_cast<uint16_t>(c(r) << 10 | c(g) << 5 | c(b));
}

// Hashes the coordinates, so the same place gives the same number on every run. Unsigned
// arithmetic makes the overflow well defined, also for negative coordinates; n must be above 0.
int Noise(int x, int y, int n)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % static_cast<uint32_t>(n));
}

uint16_t MeanColour(const Pixels& px)
{
    long sum[3] = {0, 0, 0}, n = 0;
    for (uint16_t c : px)
        if (c != 0) {
            sum[0] += c >> 10 & 31, sum[1] += c >> 5 & 31, sum[2] += c & 31;
            ++n;
        }
    if (n == 0)
        return 0;
    // Adding half of n rounds to the nearest: a total of 8 over 3 pixels gives 9 / 3 = 3.
    auto mean = [n](long total) { return static_cast<int>((total + n / 2) / n); };
    return Rgb(mean(sum[0]), mean(sum[1]), mean(sum[2]));
}

Pixels Panel(int w, int h, uint16_t fill, uint16_t edge)
{
    Pixels px(static_cast<size_t>(w) * h, fill);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
                px[static_cast<size_t>(y) * w + x] = edge;
    return px;
}

void PutGump(kstest::IndexedFiles& gumps, int id, int w, int h, const Pixels& px)
{
    gumps.set(id, kstest::GumpArtFromPixels(w, h, px), kstest::GumpExtra(w, h));
}

bool ButtonSet(kstest::IndexedFiles& gumps, const std::string& font, int up, int down, int hover, int w, int h,
               const std::string& label, std::string* error, int labelSize)
{
    if (labelSize <= 0)
        labelSize = h >= 22 ? 13 : 11;
    const struct {
        int id;
        uint16_t fill, edge, ink;
    } looks[] = {{up, Rgb(20, 15, 6), Rgb(8, 5, 1), Rgb(31, 29, 22)},
                 {down, Rgb(13, 9, 3), Rgb(5, 3, 1), Rgb(26, 24, 16)},
                 {hover, Rgb(27, 21, 9), Rgb(10, 7, 2), Rgb(31, 31, 31)}};
    for (const auto& l : looks) {
        // An id of 0 or less leaves that look out.
        if (l.id <= 0)
            continue;
        Pixels px = Panel(w, h, l.fill, l.edge);
        // A label that fails ends the set at once; looks stored before it stay in the file.
        if (!label.empty() && !DrawLabel(font, labelSize, label, l.ink, w, h, &px, error))
            return false;
        PutGump(gumps, l.id, w, h, px);
    }
    return true;
}

void NinePieceSet(kstest::IndexedFiles& gumps, int first, uint16_t fill, uint16_t edge)
{
    NinePieceSet(gumps, first, fill, edge, NinePieceSizes{16, 16, 16, 16, 3});
}

void NinePieceSet(kstest::IndexedFiles& gumps, int first, uint16_t fill, uint16_t edge, const NinePieceSizes& z)
{
    for (int i = 0; i < 9; ++i) {
        // The pieces take nine ids in a row, left to right and top to bottom: i = 5 is column 2,
        // row 1, the right side.
        const int col = i % 3, row = i / 3;
        const bool middle = col == 1 && row == 1;
        const int w = middle ? z.middle : col == 1 ? z.across : z.corner;
        const int h = middle ? z.middle : row == 1 ? z.down : z.corner;
        Pixels px(static_cast<size_t>(w) * h, fill);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Only the sides facing outward get the edge colour, so neighbouring pieces join
                // without a line and the middle piece is plain fill.
                const bool border = (col == 0 && x < z.border) || (col == 2 && x >= w - z.border) ||
                                    (row == 0 && y < z.border) || (row == 2 && y >= h - z.border);
                if (border)
                    px[static_cast<size_t>(y) * w + x] = edge;
            }
        PutGump(gumps, first + i, w, h, px);
    }
}

} // namespace demo
