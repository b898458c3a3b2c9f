/*
 * Draws a grid of hue swatches into the control's own bitmap and turns mouse positions into a hue
 * choice. The constructor picks a grid size and hue range by kind, fills the hue table once, and
 * later clicks and moves look cells up in it. Moving the mouse already changes the choice, redraws
 * and tells the notify gump; a press does the same and also hides the control.
 */
#include "gumps/huecontrol.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "core/app.h"

#include <algorithm>

uint16_t HueSwatchColour(int entry)
{
    // Out-of-range hues give 0, so table cells need no check before drawing.
    if (entry < 0 || entry >= HueManager::kEntryCount)
        return 0;
    const uint16_t c = HueManager::table[entry].colours[16];
    return GraphicManager::use565 ? To565(c) : c;
}

CHueControlGump::CHueControlGump(int x_, int y_, int w, int h, int kind_, CGump* notify_, int background,
                                 bool randomChoice)
    : CGump(x_, y_, nullptr, nullptr, 1, std::max(w, 1), std::max(h, 1))
{
    name = "hue control";
    artId = 2310;
    kind = kind_ >= 0 && kind_ <= 5 ? kind_ : 0;
    notify = notify_;
    backgroundArt = background;
    if (kind == 0) {
        rows = 8, columns = 8, firstHue = 1001, lastHue = 1057;
    } else if (kind <= 2) {
        rows = 8, columns = 6, firstHue = 1101, lastHue = 1148;
    } else {
        rows = 50, columns = 20, firstHue = 1, lastHue = 1001;
    }
    // Held to at least 1 because SelectAt divides by both cell sizes.
    cellWidth = std::max(width / columns, 1);
    cellHeight = std::max(height / rows, 1);
    gridWidth = columns * cellWidth;
    gridHeight = rows * cellHeight;
    // Pixels left over by the division are split on both sides: width 50 with 8 columns gives
    // cells of 6, a grid of 48 and a margin of 1.
    leftMargin = (width - gridWidth) / 2;
    topMargin = (height - gridHeight) / 2;
    FillTable();
    if (randomChoice) {
        selectedRow = GetRandom(rows);
        selectedColumn = GetRandom(columns);
    }
    // Needs FillTable to have run; the frame in turn must exist before FillSwatches can draw.
    selectedHue = static_cast<uint16_t>(hues[selectedRow][selectedColumn]);
    stride = width;
    AllocFrame(0, width, height, "dumb frame0");
    FillSwatches();
}

CHueControlGump::~CHueControlGump()
{
    // Otherwise the mouse manager would keep a pointer to a destroyed gump.
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CHueControlGump::FillTable()
{
    if (kind <= 2) {
        // Hues run down each column. Kind 0 has 64 cells for 57 hues, so its whole last column is
        // capped at 1057.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                hues[i][j] = std::min(firstHue + i + rows * j, lastHue);
        return;
    }
    // Row starts double their offset until they pass 1001, then e moves on: 201, 401, 801, then
    // 102, 202, 402, 802, then 103. Along a row hues rise by 5.
    int e = 1, f = 100;
    for (int i = 0; i < rows; ++i) {
        f *= 2;
        int start;
        if (e + f <= 1001) {
            start = e + f;
        } else {
            ++e;
            f = 100;
            start = e + 100;
        }
        for (int j = 0; j < columns; ++j)
            hues[i][j] = std::min(start + 5 * j, lastHue);
    }
}

int CHueControlGump::HueAt(int row, int column) const
{
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return 0;
    return hues[row][column];
}

void CHueControlGump::FillSwatches()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    uint16_t* px = WindowBitmapPixels(bmp);
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    TileGumpArt(SpanCopy, backgroundArt, Rect{0, 0, width, height}, dest.bounds(), dest);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const int left = leftMargin + j * cellWidth, top = topMargin + i * cellHeight;
            const uint16_t c = HueSwatchColour(hues[i][j]);
            for (int yy = top; yy < top + cellHeight && yy < bmp->height; ++yy)
                for (int xx = left; xx < left + cellWidth && xx < bmp->width; ++xx)
                    px[yy * bmp->width + xx] = c;
        }
    // Marks the selected cell with one pixel near its centre.
    const int mx = leftMargin + selectedColumn * cellWidth + cellWidth / 2 - 1;
    const int my = topMargin + selectedRow * cellHeight + cellHeight / 2;
    if (mx >= 0 && my >= 0 && mx < bmp->width && my < bmp->height)
        px[my * bmp->width + mx] = 0x7FFF;
}

void CHueControlGump::SelectAt(int px, int py)
{
    // Clamping makes a point in the margin choose the nearest edge cell.
    const int column = std::clamp((px - leftMargin) / cellWidth, 0, columns - 1);
    const int row = std::clamp((py - topMargin) / cellHeight, 0, rows - 1);
    selectedRow = row;
    selectedColumn = column;
    selectedHue = static_cast<uint16_t>(hues[row][column]);
}

void CHueControlGump::Tell()
{
    // The notify gump may have gone since construction, so it is checked before the call.
    if (notify && CGumpManager::IsLive(notify))
        notify->OnChildChanged(this);
}

bool CHueControlGump::HitTest(int px, int py) { return visible && px >= 0 && py >= 0 && px < width && py < height; }

void CHueControlGump::OnLButtonDown(int px, int py)
{
    SelectAt(px, py);
    // Hidden before Tell, so the notified gump already sees it closed, and HitTest fails from here
    // on.
    visible = 0;
    FillSwatches();
    Tell();
}

void CHueControlGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CHueControlGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CHueControlGump::HandleMouseMove(int px, int py)
{
    SelectAt(px, py);
    FillSwatches();
    Tell();
}
