#pragma once
// Painters that dress a window bitmap from small gump-art pieces: tiling,
// the nine-piece frame with its random edge ornaments, the three-piece bar,
// the vertically stretched background and the shaded row highlight.
//
// Pieces are drawn colour-keyed (source pixel 0 leaves the bitmap as it is),
// ornaments are copied whole. Nothing is cleared first.
#include "render/surface.h"

// Repeats the art from 0,0 to the right and down over the whole bitmap.
void TileArt(int art, WindowBitmap* bmp);

// The nine-piece frame of first art a over the whole bitmap: corners a, a+2,
// a+6, a+8; edges a+1 (top), a+3 (left), a+5 (right), a+7 (bottom); centre
// a+4. Unless noOrnaments, pairs of ornaments a+11..a+18 at random places
// along the edges that are long enough.
void DrawNinePieceFrame(int firstArt, WindowBitmap* bmp, int noOrnaments);

struct NinePieceFrameRect {
    int x = 0, y = 0, width = 0, height = 0;
    int firstArt = 0;
    WindowBitmap* bmp = nullptr;
    int noOrnaments = 0;
};
// The same frame inside a rectangle of the bitmap.
void DrawNinePieceFrameRect(const NinePieceFrameRect& r);

struct ThreePieceBar {
    int firstArt = 0;
    WindowBitmap* bmp = nullptr;
};
// Left end a at 0,0, middle a+1 repeated, right end a+2 at the right edge.
// Nothing when any of the three is missing.
void DrawThreePieceBar(const ThreePieceBar& bar);

// Halves the brightness of a bar-shaped area and adds a fixed tint: the
// left cap a, a full rectangle, the right cap a+1; as high as a.
void ShadeRect(int x, int y, int width, int firstArt, WindowBitmap* bmp);

// Art at (0, top), then the middle arts art+1..art+n in turn downwards (each
// centred when narrower than art), the last cut at the bottom art's top, and
// the bottom art art+n+1 reserve pixels above the bitmap's bottom.
void DrawStretchedGumpV(int art, int n, WindowBitmap* bmp, int top, int reserve);
