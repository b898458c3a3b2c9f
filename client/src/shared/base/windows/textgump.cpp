#include "windows/textgump.h"

#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "platform/report.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"

#include <algorithm>

namespace {
int ArtHeight(int art)
{
    int w = 0, h = 0;
    GetGumpSize(art, &w, &h);
    return h;
}
} // namespace

CTextGump::CTextGump(int x_, int y_) : CGump(x_, y_, nullptr, nullptr, 2, 0, 0)
{
    name = "text gump";
    artId = -1; // hit by the picture, not by the art
    int w = 0, h = 0;
    GetGumpSize(kArt, &w, &h);
    width = (w + 7) & ~7;
    GetGumpSize(kMinimizedArt, &minimizedWidth, &minimizedHeight);
    if (WindowBitmap* small = AllocFrame(1, std::max(minimizedWidth, 1), std::max(minimizedHeight, 1), "text frame1"))
        DrawGump(SpanCopy, kMinimizedArt, 0, 0, WindowBitmapSurface(small));
    Layout(300);
    TextManager::AddView(this);
}

CTextGump::~CTextGump()
{
    KSReport::trace("CTextGump::~CTextGump()\n");
    TextManager::RemoveView(this);
}

void CTextGump::Layout(int newHeight)
{
    height = std::max(newHeight, 1);
    stride = width;
    textRight = width - 49;
    if (textRight % 2 == 0)
        textRight = width - 50;
    textBottom = height - 78;
    AllocFrame(0, std::max(width, 1), height, "text frame0");
    RecalcFirstLine();
    DrawLines();
}

int CTextGump::LineHeight(const JournalLine& line) const
{
    const int wrap = textRight - textLeft + 1;
    int w = 0, h = 0, b = 0;
    if (line.unicode) {
        h = 18;
        if (UnicodeFontsLoaded())
            UnicodeCalcInfoWrapped(line.utext.c_str(), wrap, &w, &h, &b);
    } else {
        FontManager::CalcInfoWrap(9, line.text.c_str(), wrap, &w, &h, &b, 2);
    }
    return std::max(h, 1);
}

void CTextGump::RecalcFirstLine()
{
    JournalLine* line = TextManager::lastLine;
    firstShown = line;
    offset = 0;
    if (!line)
        return;
    offset = LineHeight(*line) - 1;
    int room = textBottom - textTop - 4;
    for (int guard = 0; guard <= TextManager::kMaxLines; ++guard) {
        const int c = offset;
        if (room >= c + 1) {
            JournalLine* older = firstShown->previous;
            if (!older) {
                offset = 0;
                return;
            }
            firstShown = older;
            offset = LineHeight(*older) - 1;
            room -= c + 1;
        } else {
            offset = room < c ? c - room : 0;
            return;
        }
    }
}

void CTextGump::DrawLines()
{
    WindowBitmap* bmp = frames ? frames[0].pBMP : nullptr;
    if (!bmp)
        return;
    std::fill_n(WindowBitmapPixels(bmp), static_cast<size_t>(bmp->width) * bmp->height, uint16_t{0});
    const int top = ArtHeight(2093);
    DrawStretchedGumpV(kArt, 2, bmp, top > 0 ? top - 1 : 0, ArtHeight(2094));
    const Surface dest = WindowBitmapSurface(bmp);
    const Rect area{textLeft, textTop, textRight + 1, textBottom};
    const int wrap = textRight - textLeft + 1;
    int y = textTop - offset;
    for (JournalLine* line = firstShown; line && y < textBottom; line = line->next) {
        if (line->unicode) {
            if (UnicodeFontsLoaded()) {
                const uint16_t colour = HueManager::Ramp(line->hue > 0 ? line->hue - 1 : 0)[30];
                UnicodeDrawText(dest, wrap, line->utext.c_str(), textLeft, y, colour, area, false);
            }
        } else {
            FontManager::DrawstringBuf(textLeft, y, 9, line->hue, line->text.c_str(), wrap, dest, area, 2, 0, false);
        }
        y += LineHeight(*line);
    }
}

void CTextGump::OnJournalChanged()
{
    RecalcFirstLine();
    DrawLines();
}

void CTextGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    currentFrame = minimized ? 1 : 0;
    CGump::Draw(clip);
}

bool CTextGump::HitTest(int px, int py)
{
    WindowBitmap* bmp = frames ? frames[minimized ? 1 : 0].pBMP : nullptr;
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[static_cast<size_t>(py) * bmp->width + px] != 0;
}

void CTextGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    if (minimized && MouseManager::IsDoubleClick()) {
        Restore();
        return;
    }
    dragAnchorX = px;
    dragAnchorY = py;
    dragging = 1;
}

void CTextGump::HandleMouseMoveCaptured(int px, int py)
{
    if (dragging && (px != dragAnchorX || py != dragAnchorY))
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CTextGump::OnLButtonUp(int, int)
{
    dragging = 0;
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CTextGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    delete this;
}

void CTextGump::OnResize(int, int newHeight, int)
{
    Layout(std::max(newHeight, kMinimumHeight));
}
