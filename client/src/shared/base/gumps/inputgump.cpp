/*
 * Draws one line of text into a bitmap and keeps it at the bottom left of the gameplay window.
 * Both redraw paths raise the gump, describe the wanted picture in a Shown record and stop if
 * Changes finds it already on display. Otherwise they measure the text into width and height, call
 * Prepare to place the gump and clear the static pixel buffer, and draw into the frame's bitmap.
 * Prepare reads the size, so it must be set first.
 */
#include "gumps/inputgump.h"

#include "core/framedemand.h"
#include "gumps/bark.h"
#include "gumps/mouse.h"
#include "os/clock.h"
#include "core/config.h"
#include "report/report.h"
#include "render/drawmgr.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/unifont.h"
#include "core/app.h"

#include <algorithm>
#include <cstdio>
#include <string>

std::vector<uint16_t> CInputGump::pixelBuffer;

namespace {

// Position 30 of the ramp of a 1-based hue (0: white).
uint16_t LineColour(uint16_t hue)
{
    const uint16_t* ramp = HueManager::RampIfHued(hue);
    return ramp ? ramp[30] : 0x7FFF;
}

} // namespace

CInputGump::CInputGump(const void* text, uint16_t hue, int font, bool unicode)
    : CGump(0, GraphicManager::getGameplayWindowPixelHeight(), nullptr, nullptr, 1, 0, 0)
{
    name = "input gump";
    AddGump(nullptr);
    // The flag decides how the untyped pointer is read, so it must match the text's real unit
    // size.
    if (unicode)
        RedrawUnicode(static_cast<const char16_t*>(text), hue);
    else
        Redraw(static_cast<const char*>(text), hue, font);
}

CInputGump::~CInputGump()
{
    // The buffer stays for the next line.
    if (frames)
        frames[0].pBMP = nullptr;
}

bool CInputGump::Changes(Shown now)
{
    // The window height is part of the record because y is derived from it: a resized window needs
    // the line placed again even if the text is the same.
    now.bottom = GraphicManager::getGameplayWindowPixelHeight();
    // Without a bitmap in the frame nothing is on display, so even an equal record leads to a
    // redraw.
    if (m_shownValid && now == m_shown && frames && frames[0].pBMP)
        return false;
    m_shown = std::move(now);
    m_shownValid = true;
    return true;
}

void CInputGump::Prepare(const char* traceName)
{
    const Rect old{x, y, x + width, y + height};
    x = 0;
    y = GraphicManager::getGameplayWindowPixelHeight() - height;
    // A line of 100 by 20 pixels needs 2002 units, which is 4004 bytes.
    const size_t units = static_cast<size_t>(width) * height + 2; // the header's two words
    if (pixelBuffer.size() < units) {
        pixelBuffer.resize(units);
        KSReport::trace("%s: %d bytes of pixelFrameMemory at address %p\n", traceName,
                        static_cast<int>(pixelBufferBytes()), static_cast<void*>(pixelBuffer.data()));
    }
    std::fill(pixelBuffer.begin(), pixelBuffer.end(), 0);
    auto* bmp = reinterpret_cast<WindowBitmap*>(pixelBuffer.data());
    // The fill above wiped the header words too, so the size has to be written after it.
    bmp->width = static_cast<uint16_t>(width);
    bmp->height = static_cast<uint16_t>(height);
    if (frames)
        frames[0].pBMP = bmp;
    stride = width;
    DirtyRect(&old);
    const Rect now{x, y, x + width, y + height};
    DirtyRect(&now);
}

void CInputGump::Redraw(const char* text, uint16_t hue, int font)
{
    BringToFront(1);
    std::string line = text ? text : "";
    if (configSettings().frameCounter) {
        FrameDemand::AskFrame(); // the rate counts the frames drawn: each asks for the next
        const uint32_t now = os::GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps. A gap of 20 ms gives 1000 /
        // 20 = 50, and a gap of 0 shows 0 instead of dividing by zero.
        const uint32_t passed = now - lastRedraw;
        lastRedraw = now;
        char fps[32];
        std::snprintf(fps, sizeof fps, "%3d fps ", passed ? static_cast<int>(1000 / passed) : 0);
        line = fps + line;
    }
    Shown shown;
    shown.text.assign(line.begin(), line.end());
    // Kept in the record so that a font loaded later makes the same text draw again.
    shown.fontLoaded = FontManager::HasFont(font);
    shown.hue = hue;
    shown.font = font;
    if (!Changes(std::move(shown)))
        return;
    int baseline = 0;
    if (FontManager::HasFont(font)) {
        int w = 0, h = 0;
        FontManager::CalcInfo(font, line.c_str(), &w, &h, &baseline);
        width = std::max(w, 2);
        height = std::max(h, 1);
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    Prepare("CInputGump::Redraw");
    if (WindowBitmap* bmp = CurrentBitmap()) {
        const Surface s = WindowBitmapSurface(bmp);
        if (FontManager::HasFont(font))
            FontManager::DrawString(0, baseline, font, hue, line.c_str(), s, s.bounds());
    }
}

void CInputGump::RedrawUnicode(const char16_t* text, uint16_t hue)
{
    BringToFront(1);
    const std::u16string line = text ? text : u"";
    Shown shown;
    shown.text = line;
    shown.unicode = true;
    shown.hue = hue;
    shown.font = configSettings().barkFontNumber;
    if (!Changes(std::move(shown)))
        return;
    // The Unicode font is a global setting, so it is put back once the line is drawn.
    const int saved = UnicodeGetFont();
    UnicodeSetFont(configSettings().barkFontNumber);
    int w = 0, h = 0, third = 0;
    UnicodeCalcInfo(line.c_str(), &w, &h, &third);
    // Text of 40 by 14 gives a 42 by 16 bitmap: drawing starts at (1, 1), which leaves one pixel
    // on each side for the outline.
    width = w + 2;
    height = std::max(h + 2, 1);
    Prepare("CInputGump::RedrawUnicode");
    if (WindowBitmap* bmp = CurrentBitmap()) {
        const Surface s = WindowBitmapSurface(bmp);
        UnicodeDrawLine(s, line.c_str(), 1, 1, LineColour(hue), s.bounds());
        OutlineGlyphPixels(WindowBitmapPixels(bmp), bmp->width, bmp->height, 1);
    }
    UnicodeSetFont(saved);
}

void CInputGump::OnLButtonDown(int, int) { MouseManager::SetCapture(nullptr); }
void CInputGump::OnLButtonUp(int, int) { MouseManager::SetCapture(nullptr); }
void CInputGump::OnRButtonDown(int, int) { MouseManager::SetCapture(nullptr); }
void CInputGump::OnRButtonUp(int, int) { MouseManager::SetCapture(nullptr); }
