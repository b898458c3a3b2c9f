/*
 * Shows a scrolling column of text rows over a two-part background, with an arrow button at each
 * end. Adding, removing and scrolling all change the rows or firstVisible and then run PlaceRows,
 * which derives positions, visibility, arrows and background from those two. Edits arrive through
 * OnChildChanged, which adds a new row once the last one has text and drops another row that was
 * emptied. Clicks pick the selected row, which HandleKey can then delete.
 */
#include "windows/editlist.h"

#include "gumps/button.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "os/keys.h"
#include "render/gumpart.h"
#include "render/rle.h"

#include <algorithm>

namespace {

void UpButton(CGump* parent)
{
    static_cast<CEditListGump*>(parent)->ScrollUp();
}

void DownButton(CGump* parent)
{
    static_cast<CEditListGump*>(parent)->ScrollDown();
}

} // namespace

CEditListGump::CEditListGump(int lx, int ly, int art_, int rowsMax)
    : CGump(lx, ly, nullptr, nullptr, 1, 0, 0), art(art_), maximumRows(rowsMax)
{
    name = "CEditListGump";
    GetGumpSize(art, &width, &height);
    // Keeps the frame at least 2 x 2 pixels when the art reports less.
    width = std::max(width, 2);
    height = std::max(height, 2);
    stride = width;
    AllocFrame(0, width, height, "CEditListGump pBMP");
    upButton = new CButtonGump(width - 14, 8, 0, CButtonGump::kAutoRepeat, 0, UpButton, 2435, 0, 0);
    upButton->artHover = 2436;
    upButton->visible = 0;
    upButton->AddGump(this);
    downButton = new CButtonGump(width - 14, height - 20, 0, CButtonGump::kAutoRepeat, 0, DownButton, 2437, 0, 0);
    downButton->artHover = 2438;
    downButton->visible = 0;
    downButton->AddGump(this);
    RedrawBackground();
}

// Rows 2 to 4 sit slightly lower than the formula would put them (37, 54 and 71); from row 5, at
// 88, it holds again.
int CEditListGump::RowY(int k)
{
    switch (k) {
    case 2: return 38;
    case 3: return 55;
    case 4: return 73;
    default: return 3 + kRowHeight * k;
    }
}

bool CEditListGump::HitTest(int px, int py)
{
    return px >= 0 && py >= 0 && px < width && py < height;
}

void CEditListGump::RedrawBackground()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    DrawGump(SpanCopy, art, 0, 0, dest);
    // The second picture covers only the rows from the first visible one on: 3 rows with
    // firstVisible 1 give 2 * 17 + 9 = 43 pixels, cut at the list's height.
    const int rowsHeight = (static_cast<int>(rows.size()) - firstVisible) * kRowHeight + 9;
    DrawGumpClipped(SpanCopy, art + 1, Rect{0, 0, width, std::min(rowsHeight, height)}, 0, 0, dest);
}

void CEditListGump::PlaceRows()
{
    for (size_t i = 0; i < rows.size(); ++i) {
        CInputControlGump* r = rows[i];
        const int k = static_cast<int>(i) - firstVisible;
        r->x = rowX;
        // Rows scrolled off the top are parked above the list: k = -1 gives -34, k = -2 gives -51.
        // A row shows only when it fits completely.
        r->y = k < 0 ? -kRowHeight * (1 - k) : RowY(k);
        r->visible = k >= 0 && r->y >= 3 && r->y + kRowHeight <= height;
    }
    upButton->visible = firstVisible > 0;
    // Uses the same limit as ScrollDown: the last row may come to the top but not leave it.
    downButton->visible = static_cast<int>(rows.size()) - firstVisible > 1;
    RedrawBackground();
}

void CEditListGump::AddRow(const char* text, uint32_t value)
{
    if (static_cast<int>(rows.size()) >= maximumRows)
        return;
    auto* row = new CInputControlGump(rowX, 0, nullptr, InputControlSize{kRowWidth, kRowHeight},
                                      CInputControlGump::kText, kMaxLength, 1, kRowHue, 0, 0, 0);
    row->mobilePick = 1;
    row->SetText(text ? text : "");
    row->userValue = static_cast<int>(value);
    row->AddGump(this);
    rows.push_back(row);
    PlaceRows();
    row->Redraw();
}

void CEditListGump::RemoveRow(CInputControlGump* row)
{
    const auto it = std::find(rows.begin(), rows.end(), row);
    if (it == rows.end())
        return;
    // Cleared before the delete, or selected would point to a freed row.
    if (selected == row)
        selected = nullptr;
    const int index = static_cast<int>(it - rows.begin());
    rows.erase(it);
    delete row;
    // Removing a row above the view moves the later ones down an index, so firstVisible follows
    // and the same rows stay on show. The clamp covers removal of the last row while it was the
    // only one in view: of 3 rows with firstVisible 2, it goes back to 1.
    if (index < firstVisible)
        --firstVisible;
    firstVisible = std::clamp(firstVisible, 0, std::max(static_cast<int>(rows.size()) - 1, 0));
    PlaceRows();
    if (parent)
        parent->OnChildChanged(this);
}

void CEditListGump::OnChildClicked(CGump* child)
{
    // The old row gets its colour back before the new one's is saved. Clicking the selected row
    // again therefore saves its normal hue, not the highlight. A click on a child that is no row
    // just ends the selection.
    if (selected && CGumpManager::IsLive(selected)) {
        selected->hue = static_cast<uint16_t>(selectedHue);
        selected->Redraw();
    }
    selected = nullptr;
    for (CInputControlGump* r : rows)
        if (r == child) {
            selected = r;
            selectedHue = r->hue;
            r->hue = kSelectedHue;
            r->Redraw();
            CGumpManager::SetFocusGump(this);
        }
}

void CEditListGump::CommitEdit()
{
    if (selected && CGumpManager::IsLive(selected)) {
        selected->hue = static_cast<uint16_t>(selectedHue);
        selected->Redraw();
    }
    selected = nullptr;
}

void CEditListGump::HandleKey(int key)
{
    // The last row is exempt, so the list keeps its row for new entries.
    if (key != 0xE000 + static_cast<int>(os::vk::Delete) || !selected || rows.empty() || selected == rows.back())
        return;
    RemoveRow(selected);
}

void CEditListGump::OnChildChanged(CGump* child)
{
    const auto it = std::find(rows.begin(), rows.end(), child);
    if (it != rows.end()) {
        CInputControlGump* row = *it;
        const bool last = row == rows.back();
        if (row->TextLength() > 0 || last) {
            if (last && row->TextLength() > 0)
                AddRow("(new)", 0);
            if (row->hue != kRowHue) {
                row->hue = kRowHue;
                row->Redraw();
            }
        } else {
            // The focus goes to the row above (else below) before this one goes.
            const auto at = std::find(rows.begin(), rows.end(), row);
            CInputControlGump* to = at != rows.begin() ? *(at - 1) : at + 1 != rows.end() ? *(at + 1) : nullptr;
            if (to) {
                CGumpManager::SetFocusGump(to);
                to->caret = to->TextLength();
                to->Redraw();
                // The row that takes the focus may be at the top edge or parked above it (y -34);
                // one step up brings it into view.
                if (to->y <= 7)
                    ScrollUp();
            }
            // RemoveRow tells the parent itself, hence the return before the call below.
            RemoveRow(row);
            return;
        }
    }
    if (parent)
        parent->OnChildChanged(this);
}

void CEditListGump::ScrollUp()
{
    if (firstVisible > 0) {
        --firstVisible;
        PlaceRows();
    }
}

void CEditListGump::ScrollDown()
{
    if (firstVisible < static_cast<int>(rows.size()) - 1) {
        ++firstVisible;
        PlaceRows();
    }
}

void CEditListGump::OnTab()
{
    const auto it = std::find(rows.begin(), rows.end(), CGumpManager::GetFocusGump());
    if (it == rows.end() || it + 1 == rows.end())
        return;
    CInputControlGump* next = *(it + 1);
    CGumpManager::SetFocusGump(next);
    next->Redraw();
    (*it)->Redraw();
    // The next row may lie past the bottom edge; one step brings it up by a row.
    if (next->y + kRowHeight > height)
        ScrollDown();
}
