/*
 * Lays out, places and paints a pop-up menu, and answers which entry lies at a point, belongs to a
 * letter or comes next for the keys. Both constructors run Layout first, because placing needs the
 * size, and Paint last. RowTop is the one source of row positions, shared by painting, hit testing
 * and the placing of submenus, so they agree. Light holds the lit row and repaints when it
 * changes; Hover feeds it from the pointer.
 */
#include "gumps/popupmenu.h"

#include "core/app.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/gumpart.h"

#include <algorithm>

namespace {

// Drops each '&' and keeps the character after it: "&Open" gives "Open" and "A && B" gives "A &
// B". A lone '&' at the very end has nothing to mark and stays.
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
    Layout();
    // Where there is no room to the right or below, it opens to the left or above.
    x = sx + 1 + width <= CApp::screenWidth ? sx + 1 : sx - width;
    y = sy + 1 + height <= CApp::screenHeight ? sy + 1 : sy - height;
    // The inner max keeps the upper bound from going below 0, which std::clamp requires; a menu
    // wider than the screen then starts at 0.
    x = std::clamp(x, 0, std::max(0, CApp::screenWidth - width));
    y = std::clamp(y, 0, std::max(0, CApp::screenHeight - height));
    Paint();
}

// The entry must be a valid index of parent, as Item does not check it. The submenu's entries are
// copied, so this menu does not depend on the parent's list afterwards.
CPopupMenuGump::CPopupMenuGump(const CPopupMenuGump& parent, int entry)
    : CGump(0, 0, nullptr, nullptr, 1, 1, 1), m_items(parent.Item(entry).submenu)
{
    Layout();
    const Rect row = parent.RowBox(entry);
    // With a parent at x 100, 120 wide, a menu 90 wide and a screen of 800, 220 <= 710 holds and
    // it opens at 220; otherwise its right side meets the parent's left.
    x = parent.x + parent.width <= CApp::screenWidth - width ? parent.x + parent.width : parent.x - width;
    y = row.top - 1; // its first row level with the entry's
    x = std::clamp(x, 0, std::max(0, CApp::screenWidth - width));
    y = std::clamp(y, 0, std::max(0, CApp::screenHeight - height));
    Paint();
}

// Runs once per menu, since it appends to labels. Separators get an empty label, which keeps
// labels and m_items on the same index.
void CPopupMenuGump::Layout()
{
    name = "popup menu gump";
    int widest = 0, tallest = 0;
    bool marks = false;
    for (const os::PopupMenuItem& item : m_items) {
        labels.push_back(item.separator ? std::string() : WithoutMarks(item.text));
        marks = marks || !item.submenu.empty();
        if (item.separator)
            continue;
        int w = 0, h = 0;
        FontManager::CalcInfo(kFont, labels.back().c_str(), &w, &h, nullptr);
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
    }
    rowHeight = std::max(tallest, 8) + 2 * kPadY;
    // The 2 is the border, one pixel on each side. A widest text of 60 with a submenu present
    // gives 60 + 16 + 2 + 12 = 90. RowTop needs rowHeight, so the height comes last.
    width = stride = widest + 2 * kPadX + 2 + (marks ? kMarkWidth : 0);
    height = RowTop(Count()) + 1;
}

// Sums the rows above the entry, starting below the one-pixel border. Passing Count() gives the
// bottom of the last row: three rows of 16 and a separator of 7 end at 56, for a height of 57.
int CPopupMenuGump::RowTop(int entry) const
{
    int top = 1;
    for (int i = 0; i < entry && i < Count(); ++i)
        top += Item(i).separator ? kSeparatorHeight : rowHeight;
    return top;
}

Rect CPopupMenuGump::RowBox(int entry) const
{
    const int top = RowTop(entry);
    const int bottom = top + (entry >= 0 && entry < Count() && Item(entry).separator ? kSeparatorHeight : rowHeight);
    return Rect{x + 1, y + top, x + width - 1, y + bottom};
}

bool CPopupMenuGump::Selectable(int entry) const
{
    return entry >= 0 && entry < Count() && !Item(entry).separator && Item(entry).enabled;
}

int CPopupMenuGump::EntryAt(int sx, int sy)
{
    ScreenToGumpCoords(&sx, &sy);
    // The border pixels belong to no entry.
    if (sx < 1 || sx >= width - 1 || sy < 1 || sy >= height - 1 || rowHeight <= 0)
        return -1;
    // The first row whose successor starts below the point contains it.
    for (int i = 0; i < Count(); ++i)
        if (sy < RowTop(i + 1))
            return Item(i).separator ? -1 : i;
    return -1;
}

void CPopupMenuGump::Light(int entry)
{
    // Anything that cannot be lit becomes -1, so moving onto a separator or a disabled entry puts
    // out the lit row.
    const int shown = Selectable(entry) ? entry : -1;
    if (shown == lit)
        return;
    lit = shown;
    Paint();
}

void CPopupMenuGump::Hover(int sx, int sy) { Light(EntryAt(sx, sy)); }

int CPopupMenuGump::CommandAt(int sx, int sy)
{
    const int row = EntryAt(sx, sy);
    if (!Selectable(row) || OpensMenu(row))
        return 0;
    return Item(row).command;
}

// The letter is raised to upper case before comparing, so 'o' and 'O' find the same entries. More
// than one can be returned when entries share a letter.
std::vector<int> CPopupMenuGump::EntriesFor(char letter) const
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    std::vector<int> found;
    for (int i = 0; i < Count(); ++i)
        if (Selectable(i) && os::PopupAccelerator(Item(i).text) == letter)
            found.push_back(i);
    return found;
}

int CPopupMenuGump::NextSelectable(int from, int step) const
{
    const int n = Count();
    if (n == 0)
        return -1;
    // With no entry to start from, the search begins just outside the list, so step 1 tries entry
    // 0 first and step -1 the last one.
    int i = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int tries = 0; tries < n; ++tries) {
        // The extra + n keeps the index from going negative: with n 5, stepping back from 0 gives
        // -1, then 4. After n tries the search is back at its start, so a sole selectable entry
        // finds itself.
        i = ((i + step) % n + n) % n;
        if (Selectable(i))
            return i;
    }
    return -1;
}

void CPopupMenuGump::Paint()
{
    WindowBitmap* bmp = AllocFrame(0, width, height, "popup menu frame0");
    if (!bmp)
        return;
    // Light text on a dark face, as the windows have it; the lit row brighter.
    const uint16_t face = MakeColor16(57, 45, 30), edge = MakeColor16(181, 156, 99),
                   light = MakeColor16(120, 96, 56);
    // The whole area is filled with the edge colour, then the inside with the face, which leaves a
    // one-pixel border.
    FillRect16(0, 0, width - 1, height - 1, edge, bmp);
    FillRect16(1, 1, width - 2, height - 2, face, bmp);
    const Surface s = WindowBitmapSurface(bmp);
    for (int i = 0; i < Count(); ++i) {
        const int top = RowTop(i);
        if (Item(i).separator) {
            const int line = top + kSeparatorHeight / 2;
            FillRect16(1 + kPadX / 2, line, width - 2 - kPadX / 2, line, edge, bmp);
            continue;
        }
        if (i == lit)
            FillRect16(1, top, width - 2, top + rowHeight - 1, light, bmp);
        // Hue 0 is the font's own colours; 995 greys a disabled entry.
        const int hue = !Item(i).enabled ? 995 : i == lit ? 1153 : 0;
        const Rect row{1, top, width - 1, top + rowHeight};
        FontManager::DrawstringBuf(1 + kPadX, top + kPadY, kFont, hue, labels[static_cast<size_t>(i)].c_str(), width, s,
                                   row, 0, 0, false);
        if (!Item(i).submenu.empty()) {
            // The mark: a small triangle pointing to where the menu opens.
            const uint16_t mark = Item(i).enabled ? edge : MakeColor16(120, 120, 120);
            // The four columns shrink towards the right, from my - 3 to my + 3 at the first down
            // to my alone at the last. In a menu 90 wide they start at x 81.
            const int mx = width - 1 - kMarkWidth / 2 - 2, my = top + rowHeight / 2;
            for (int k = 0; k < 4; ++k)
                DrawLine16(mx + k, my - 3 + k, mx + k, my + 3 - k, mark, bmp);
        }
    }
}
