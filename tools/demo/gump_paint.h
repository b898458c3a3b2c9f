#pragma once
// Small painting helpers of the demo install's art: colours, noise, framed
// panels, labelled buttons and nine-piece frames, put into a gump file.
#include "support/art_writer.h"

#include <cstdint>
#include <string>
#include <cstdlib>
#include <vector>

namespace demo {

using Pixels = std::vector<uint16_t>;

// A 5-5-5 colour, each part clamped to 0-31.
uint16_t Rgb(int r, int g, int b);
// Small reproducible noise in [0, n).
int Noise(int x, int y, int n);
// The mean colour of the pixels that are not clear (0); 0 when all are.
uint16_t MeanColour(const Pixels& px);

// A w x h panel in the fill colour with a two-pixel edge.
Pixels Panel(int w, int h, uint16_t fill, uint16_t edge);
void PutGump(kstest::IndexedFiles& gumps, int id, int w, int h, const Pixels& px);

// A button's three looks: up, down (darker), hover (lighter), each with its
// label (in labelSize pixels; 0: by the button's height).
bool ButtonSet(kstest::IndexedFiles& gumps, const std::string& font, int up, int down, int hover, int w, int h,
               const std::string& label, std::string* error, int labelSize = 0);

// A nine-piece frame from `first`: corners 16 x 16, edges and the middle to be tiled.
void NinePieceSet(kstest::IndexedFiles& gumps, int first, uint16_t fill, uint16_t edge);
// The same with other sizes: square corners, the top and bottom edges `across`
// wide, the sides `down` high, a square middle, an edge `border` thick.
struct NinePieceSizes {
    int corner, across, down, middle, border;
};
void NinePieceSet(kstest::IndexedFiles& gumps, int first, uint16_t fill, uint16_t edge, const NinePieceSizes& sizes);

// A picture being drawn: w x h, 0 is clear.
struct Picture {
    int w, h;
    Pixels px;
    Picture(int w_, int h_, uint16_t fill = 0) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
    void dot(int x, int y, uint16_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<size_t>(y) * w + x] = c;
    }
    void rect(int x, int y, int rw, int rh, uint16_t c)
    {
        for (int j = y; j < y + rh; ++j)
            for (int i = x; i < x + rw; ++i)
                dot(i, j, c);
    }
    void frame(int x, int y, int rw, int rh, uint16_t c, int t = 1)
    {
        rect(x, y, rw, t, c), rect(x, y + rh - t, rw, t, c);
        rect(x, y, t, rh, c), rect(x + rw - t, y, t, rh, c);
    }
    void ellipse(double cx, double cy, double rx, double ry, uint16_t c)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const double dx = (i + 0.5 - cx) / rx, dy = (j + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    dot(i, j, c);
            }
    }
    // A solid triangle pointing up (0), right (1), down (2) or left (3), in the box.
    void arrow(int x, int y, int s, int direction, uint16_t c)
    {
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i) {
                const int a = direction == 0 ? j : direction == 2 ? s - 1 - j : direction == 1 ? s - 1 - i : i;
                const int b = direction == 0 || direction == 2 ? i : j;
                if (std::abs(2 * b - (s - 1)) <= a)
                    dot(x + i, y + j, c);
            }
    }
};

} // namespace demo
