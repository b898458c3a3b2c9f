#include "gumps/popupmenu.h"

#include "core/app.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"

#include <algorithm>

namespace {

std::string WithoutMarks(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i; // "&&" is one '&'
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

CPopupMenuGump::CPopupMenuGump(int sx, int sy, const std::vector<os::PopupMenuItem>& items)
    : CGump(0, 0, nullptr, nullptr, 1, 1, 1), m_items(items)
{
    name = "popup menu gump";
    int widest = 0, tallest = 0;
    for (const os::PopupMenuItem& item : m_items) {
        labels.push_back(WithoutMarks(item.text));
        int w = 0, h = 0;
        FontManager::CalcInfo(kFont, labels.back().c_str(), &w, &h, nullptr);
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
    }
    rowHeight = std::max(tallest, 8) + 2 * kPadY;
    width = stride = widest + 2 * kPadX + 2;
    height = rowHeight * static_cast<int>(m_items.size()) + 2;
    // Where there is no room to the right or below, it opens to the left or above.
    x = sx + 1 + width <= CApp::screenWidth ? sx + 1 : sx - width;
    y = sy + 1 + height <= CApp::screenHeight ? sy + 1 : sy - height;
    x = std::clamp(x, 0, std::max(0, CApp::screenWidth - width));
    y = std::clamp(y, 0, std::max(0, CApp::screenHeight - height));
    Paint();
}

int CPopupMenuGump::EntryAt(int sx, int sy)
{
    ScreenToGumpCoords(&sx, &sy);
    if (sx < 1 || sx >= width - 1 || sy < 1 || sy >= height - 1 || rowHeight <= 0)
        return -1;
    const int row = (sy - 1) / rowHeight;
    return row < static_cast<int>(m_items.size()) ? row : -1;
}

void CPopupMenuGump::Hover(int sx, int sy)
{
    const int row = EntryAt(sx, sy);
    const int shown = row >= 0 && m_items[static_cast<size_t>(row)].enabled ? row : -1;
    if (shown == lit)
        return;
    lit = shown;
    Paint();
}

int CPopupMenuGump::CommandAt(int sx, int sy)
{
    const int row = EntryAt(sx, sy);
    if (row < 0 || !m_items[static_cast<size_t>(row)].enabled)
        return 0;
    return m_items[static_cast<size_t>(row)].command;
}

void CPopupMenuGump::Paint()
{
    WindowBitmap* bmp = AllocFrame(0, width, height, "popup menu frame0");
    if (!bmp)
        return;
    // Light text on a dark face, as the windows have it; the lit row brighter.
    const uint16_t face = MakeColor16(57, 45, 30), edge = MakeColor16(181, 156, 99),
                   light = MakeColor16(120, 96, 56);
    FillRect16(0, 0, width - 1, height - 1, edge, bmp);
    FillRect16(1, 1, width - 2, height - 2, face, bmp);
    const Surface s = WindowBitmapSurface(bmp);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int top = 1 + static_cast<int>(i) * rowHeight;
        if (static_cast<int>(i) == lit)
            FillRect16(1, top, width - 2, top + rowHeight - 1, light, bmp);
        // Hue 0 is the font's own colours; 995 greys a disabled entry.
        const int hue = !m_items[i].enabled ? 995 : static_cast<int>(i) == lit ? 1153 : 0;
        const Rect row{1, top, width - 1, top + rowHeight};
        FontManager::DrawstringBuf(1 + kPadX, top + kPadY, kFont, hue, labels[i].c_str(), width, s, row, 0, 0, false);
    }
}
