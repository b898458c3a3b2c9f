/*
 * Provides an input field for text, numbers or choices and a scrolling list whose rows are such
 * fields. A key passes through HandleKey to Insert or DeleteText, which repaint and then call the
 * parent's OnChildChanged. In the list that call recolours, adds or removes rows, and a click
 * selects one. The list owns its chain of Row records, while the controls are child gumps;
 * firstVisibleRow and firstVisibleIndex move together when it scrolls. A parent's handler can
 * delete the field that called it, so a field must not use its members afterwards without checking
 * that it is live.
 */
#include "gumps/unicodeedit.h"

#include "gumps/button.h"
#include "gumps/fieldkeys.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Selects a Unicode font for a scope.
struct FontScope {
    // Read before the constructor body selects the new font, so nested scopes unwind to the right
    // one.
    int saved = UnicodeGetFont();
    explicit FontScope(int font) { UnicodeSetFont(font); }
    ~FontScope() { UnicodeSetFont(saved); }
};

// Colour 1 of a 1-based hue.
uint16_t HueColour(int hue)
{
    // A hue with no ramp, or with 0 as its entry 1, falls back to 0x7FFF, so text is not drawn
    // with pixel value 0.
    const uint16_t* ramp = HueManager::RampIfHued(static_cast<uint32_t>(hue));
    return ramp && ramp[1] ? ramp[1] : 0x7FFF;
}

// Takes ASCII only, so accented letters are refused.
bool IsAlphanumeric(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// ---------------------------------------------------------------- the field

CUnicodeInputControlGump::CUnicodeInputControlGump(int x_, int y_, CGump*, int w, int h, int mode_, int maximum_,
                                                   int font_, int hue_, int editable_, int centred_, int threePiece)
    : CGump(x_, y_, nullptr, nullptr, 1, static_cast<uint16_t>(w), static_cast<uint16_t>(h))
{
    name = "InputControl gump";
    artId = 0;
    threePieceBackground = threePiece;
    mode = static_cast<uint8_t>(mode_);
    // The buffer holds 181 characters whatever the caller asks.
    maximum = mode == kNumber ? maximum_ : std::clamp(maximum_, 0, kTextCapacity - 1);
    font = static_cast<uint16_t>(font_);
    hue = static_cast<uint16_t>(hue_);
    editable = editable_;
    centred = centred_;
    caret = mode == kNumber ? 1 : 0;
    stride = std::max(width, 1);
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "InputControl frame0 pBMP");
    Redraw();
}

CUnicodeInputControlGump::~CUnicodeInputControlGump()
{
    // Clears the focus so that it does not point at a deleted field.
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
}

// The cut is at the capacity and not at maximum, so a caller can set text longer than the user may
// type. The field is not repainted; AddRow, for one, calls Redraw itself.
void CUnicodeInputControlGump::SetText(const char16_t* t)
{
    text = t ? t : u"";
    if (text.size() > static_cast<size_t>(kTextCapacity - 1))
        text.resize(kTextCapacity - 1);
    caret = std::min(caret, static_cast<int>(text.size()));
}

bool CUnicodeInputControlGump::HasFocus() const { return CGumpManager::focusGump == this; }

// The first state that applies and has art wins: highlighted, hovered, empty, then locked or
// plain.
int CUnicodeInputControlGump::ChosenArt() const
{
    if (highlighted && highlightArt)
        return highlightArt;
    if (hover && hoverArt)
        return hoverArt;
    if (text.empty() && emptyArt)
        return emptyArt;
    return locked ? lockedArt : artId;
}

void CUnicodeInputControlGump::Redraw()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    ClearWindowBitmap(bmp);
    const Surface dest = WindowBitmapSurface(bmp);
    if (!noBackground) {
        if (threePieceBackground)
            DrawThreePieceBar({ChosenArt(), bmp});
        else
            DrawGump(SpanCopyTransparent, ChosenArt(), 0, 0, dest);
    }
    FontScope scope(font);
    const int lm = leftMargin, tm = topMargin;
    const Rect area{lm, tm, width - lm, height - tm};
    const uint16_t colour = HueColour(hue), caretColour = HueColour(kCaretHue);
    const bool focused = HasFocus();
    std::u16string shown;
    if (mode == kNumber) {
        const std::string digits = std::to_string(number);
        shown.assign(digits.begin(), digits.end());
    } else if (password) {
        // One star per character keeps caret and firstShown valid as indexes.
        shown.assign(text.size(), u'*');
    } else {
        shown = text;
    }
    // Caret and view are indexes into the whole string. With firstShown 5 and caret 12, the 7
    // characters from 5 on set how far right the caret is drawn.
    const int first = std::clamp(firstShown, 0, static_cast<int>(shown.size()));
    const std::u16string from = shown.substr(static_cast<size_t>(first));
    const int n = std::clamp(caret - first, 0, static_cast<int>(from.size()));
    const int wrapWidth = std::max(width - 2 * lm, 1);

    if (mode == kNumber) {
        if (focused) {
            UnicodeDrawLine(dest, from.c_str(), lm, tm, colour, area);
            UnicodeDrawLine(dest, u"_", lm + UnicodeStringWidthN(n, from.c_str()), tm + 2, caretColour, area);
        } else if (centred) {
            UnicodeDrawLine(dest, shown.c_str(), (width - UnicodeStringWidth(shown.c_str())) / 2, tm, colour, area);
        } else {
            UnicodeDrawLine(dest, from.c_str(), lm, tm, colour, area);
        }
        return;
    }
    if (focused) {
        int cx = 0, cy = 0;
        if (wordWrap) {
            UnicodeDrawText(dest, wrapWidth, from.c_str(), lm, tm, colour, area, false);
            UnicodeCalcInfoWrappedN(n, from.c_str(), wrapWidth, &cx, &cy);
        } else {
            UnicodeDrawLine(dest, from.c_str(), lm, tm, colour, area);
            cx = UnicodeStringWidthN(n, from.c_str());
        }
        UnicodeDrawLine(dest, u"_", lm + cx, tm + cy, caretColour, area);
        return;
    }
    if (password) {
        UnicodeDrawLine(dest, from.c_str(), lm, tm, colour, area);
    } else if (centred) {
        const int w = UnicodeStringWidth(text.c_str());
        // Centres only text that fits between both margins. With a margin of 4 and width 100, text
        // up to 91 pixels is centred and wider text starts at the left margin.
        if (w + 2 * lm < width)
            UnicodeDrawLine(dest, text.c_str(), (width - w) / 2, tm, colour, area);
        else
            FontManager::DrawUnicodeStringBuf(lm, tm, font, hue, text.c_str(), dest, area);
        if (!locked) {
            if (artId == 2445 || artId == 2446)
                DrawGump(SpanCopyTransparent, 2437, width - lm - 11, tm + 2, dest);
            else
                DrawGump(SpanCopyTransparent, 5009, width - lm - 9, 1, dest);
        }
    } else if (wordWrap) {
        UnicodeDrawText(dest, wrapWidth, from.c_str(), lm, tm, colour, area, false);
    } else {
        UnicodeDrawLine(dest, from.c_str(), lm, tm, colour, area);
    }
}

void CUnicodeInputControlGump::ScrollToCaret()
{
    // Insert refuses characters that do not fit a fixedWidth field, so its view does not move.
    if (fixedWidth)
        return;
    FontScope scope(font);
    const int length = static_cast<int>(text.size());
    firstShown = std::clamp(firstShown, 0, length);
    const int n = UnicodeGetFittingLength(text.c_str() + firstShown, width - 12);
    if (caret <= firstShown + n)
        return;
    // d is how many pixels the caret lies past the shown part. Leading characters are dropped
    // until that much is freed: 24 pixels over, with leading characters 10 wide, moves the view by
    // 3. The last character is kept in view.
    int d = UnicodeStringWidthN(caret - (firstShown + n), text.c_str() + firstShown + n);
    while (d > 0 && firstShown < length - 1) {
        d -= UnicodeCharWidth(text[static_cast<size_t>(firstShown)]);
        ++firstShown;
    }
}

bool CUnicodeInputControlGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CUnicodeInputControlGump::OnLButtonDown(int px, int py)
{
    if (parent) {
        parent->BringToFront(0);
        parent->OnChildClicked(this);
    }
    // Either parent call may have deleted this field.
    if (!CGumpManager::IsLive(this))
        return;
    if (editable && !locked) {
        // A list takes the focus itself in OnChildClicked, and an editable row takes it back here.
        // A row that is not editable leaves it with the list.
        CGumpManager::SetFocusGump(this);
        if (mode == kNumber) {
            caret = static_cast<int>(std::to_string(number).size());
        } else {
            FontScope scope(font);
            // The hit is measured on what is drawn, so a password is measured as stars.
            const std::u16string shown = password ? std::u16string(text.size(), u'*') : text;
            const int first = std::clamp(firstShown, 0, static_cast<int>(shown.size()));
            const char16_t* from = shown.c_str() + first;
            caret = first + (wordWrap ? UnicodeFitTextInBox(from, width - 6, px - 1, py)
                                      : UnicodeGetFittingLength(from, px - 1));
            caret = std::clamp(caret, 0, static_cast<int>(text.size()));
        }
        Redraw();
    } else if (mode == kChoice && !locked && parent) {
        parent->OnChoiceFieldClicked(userValue);
    }
    click.Press();
    dragAnchorX = px;
    dragAnchorY = py;
}

void CUnicodeInputControlGump::OnLButtonUp(int, int)
{
    if (click.Release() && parent)
        parent->OnChildDoubleClicked(this);
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CUnicodeInputControlGump::OnRButtonUp(int px, int py) { PassRButtonUpToParent(this, px, py); }

void CUnicodeInputControlGump::HandleMouseMove(int px, int py)
{
    CGump::HandleMouseMove(px, py);
    if (!hover) {
        hover = 1;
        if (hoverArt)
            Redraw();
    }
}

void CUnicodeInputControlGump::HandleMouseMoveAway()
{
    if (hover) {
        hover = 0;
        if (hoverArt)
            Redraw();
    }
}

void CUnicodeInputControlGump::HandleMouseTick() { click.Tick(); }

void CUnicodeInputControlGump::NotifyChanged()
{
    if (parent)
        parent->OnChildChanged(this);
}

void CUnicodeInputControlGump::Insert(char16_t ch)
{
    {
        FontScope scope(font);
        if (!UnicodeHasGlyph(ch))
            return;
    }
    if (alphanumericOnly && !IsAlphanumeric(ch))
        return;
    if (static_cast<int>(text.size()) >= maximum)
        return;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    text.insert(static_cast<size_t>(caret), 1, ch);
    ++caret;
    ScrollToCaret();
    // The character goes in first and is then measured together with the caret mark. Wrapped text
    // must stay lower than the field, other text at least 7 pixels narrower: in a field 100 wide,
    // 93 is kept and 94 is refused.
    if (fixedWidth || wordWrap) {
        FontScope scope(font);
        const std::u16string withCaret = text + u"_";
        int w = 0, h = 0, third = 0;
        bool refused;
        if (wordWrap) {
            UnicodeCalcInfoWrapped(withCaret.c_str(), width - 6, &w, &h, &third);
            refused = h >= height;
        } else {
            UnicodeCalcInfo(withCaret.c_str(), &w, &h, &third);
            refused = w >= width - 6;
        }
        if (refused) {
            // Code 8 is backspace; DeleteText then repaints and tells the parent, so the normal
            // ending is skipped.
            HandleKey(8);
            return;
        }
    }
    Redraw();
    NotifyChanged();
}

void CUnicodeInputControlGump::DeleteText(int key)
{
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return;
    if (key == FieldKeys::kDelete) {
        if (caret >= length)
            return;
        text.erase(static_cast<size_t>(caret), 1);
    } else if (caret >= length) {
        text.pop_back();
        // Set to the old length, so that the shared step back below lands on the new end: from 5
        // characters to caret 4.
        caret = length;
    } else if (caret > 0) {
        text.erase(static_cast<size_t>(caret - 1), 1);
    } else {
        return;
    }
    caret = std::max(caret - 1, 0);
    // Moves the view back 8 characters at once, so some text before the caret shows again: first
    // 10 and caret 9 give first 2.
    if (caret < firstShown)
        firstShown = std::max(firstShown - 8, 0);
    Redraw();
    // Must stay last. When a list row loses its last character, the list's OnChildChanged can
    // remove the row and delete this field.
    NotifyChanged();
}

void CUnicodeInputControlGump::HandleKey(int key)
{
    // FieldKeys::Handle decides what a key does and calls back here to delete or insert. Codes
    // below 32 are control characters and are not inserted.
    FieldKeys::Handle(
        *this, key, mode == kNumber, static_cast<int>(text.size()), [this](int k) { DeleteText(k); },
        [this](int k) {
            if (k >= 32)
                Insert(static_cast<char16_t>(k));
        });
}

// ---------------------------------------------------------------- the list

namespace {

void ScrollUpPressed(CGump* list)
{
    if (list && list->IsUnicodeEditListGump())
        static_cast<CUnicodeEditListGump*>(list)->ScrollUp();
}

void ScrollDownPressed(CGump* list)
{
    if (list && list->IsUnicodeEditListGump())
        static_cast<CUnicodeEditListGump*>(list)->ScrollDown();
}

} // namespace

CUnicodeEditListGump::CUnicodeEditListGump(int x_, int y_, int, int, int art, int maxRows, int maxLength)
    : CGump(x_, y_, nullptr, nullptr, 1, 0, 0), maximumRows(maxRows), maximumLength(maxLength), backgroundArt(art)
{
    name = "unicode edit list gump";
    // The size comes from the art; the two unnamed arguments are ignored. A size of 0 is raised to
    // 1 below.
    GetGumpSize(art, &width, &height);
    width = std::max(width, 1);
    height = std::max(height, 1);
    stride = width;
    AllocFrame(0, width, height, "editlist frame0 pBMP");
    // Both buttons start hidden. AddRow shows the down button once a row passes the bottom edge,
    // and the scroll functions update both.
    upButton = new CButtonGump(width - 14, 8, 0, CButtonGump::kAutoRepeat, 0, ScrollUpPressed, 2435, 2435, 0);
    upButton->artHover = 2436;
    upButton->visible = 0;
    upButton->AddGump(this);
    downButton =
        new CButtonGump(width - 14, height - 20, 0, CButtonGump::kAutoRepeat, 0, ScrollDownPressed, 2437, 2437, 0);
    downButton->artHover = 2438;
    downButton->visible = 0;
    downButton->AddGump(this);
    DrawList();
}

CUnicodeEditListGump::~CUnicodeEditListGump()
{
    for (Row* r = firstRow; r;) {
        Row* next = r->next;
        delete r; // the controls go with the children
        r = next;
    }
    firstRow = lastRow = firstVisibleRow = selectedRow = nullptr;
}

int CUnicodeEditListGump::RowPitch() const
{
    const int art = GumpArtHeight(5031);
    return art > 0 ? art + 1 : kRowHeight;
}

CUnicodeEditListGump::Row* CUnicodeEditListGump::FindRow(const CGump* control) const
{
    for (Row* r = firstRow; r; r = r->next)
        if (r->control == control)
            return r;
    return nullptr;
}

void CUnicodeEditListGump::DrawList()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    ClearWindowBitmap(bmp);
    DrawGump(SpanCopyTransparent, backgroundArt, 0, 0, s);
    // The second picture is clipped to the rows from the first shown one on: 5 rows with the view
    // at 2 give 3 row heights plus 13 pixels.
    if (rowCount > 0)
        DrawGumpClipped(SpanCopyTransparent, backgroundArt - 1,
                        Rect{0, 0, width, kRowHeight * (rowCount - firstVisibleIndex) + 13}, 0, 0, s);
}

void CUnicodeEditListGump::PlaceRows()
{
    int index = 0;
    for (Row* r = firstRow; r; r = r->next, ++index) {
        CUnicodeInputControlGump* c = r->control;
        // The row at firstVisibleIndex lands on kRowTop, and earlier rows get smaller values and
        // are hidden. A row that crosses the bottom edge is hidden too.
        c->y = kRowTop + kRowHeight * (index - firstVisibleIndex);
        c->visible = c->y >= kRowTop && c->y + c->height <= height;
    }
}

void CUnicodeEditListGump::AddRow(const char16_t* text, int value)
{
    // A full list ignores the request without telling the caller.
    if (rowCount >= maximumRows)
        return;
    const int index = rowCount++;
    auto* c = new CUnicodeInputControlGump(rowX, kRowTop + kRowHeight * (index - firstVisibleIndex), this,
                                           kRowWidth, kRowHeight, CUnicodeInputControlGump::kText, maximumLength, 1,
                                           kRowHue, listFlag ? 0 : 1, 0, 0);
    c->row = this;
    c->SetText(text);
    c->userValue = value;
    c->visible = c->y >= kRowTop && c->y + c->height <= height;
    if (c->y + c->height > height && CGumpManager::IsLive(downButton))
        downButton->visible = 1;
    c->Redraw();
    c->AddGump(this);
    auto* r = new Row;
    r->control = c;
    r->previous = lastRow;
    (lastRow ? lastRow->next : firstRow) = r;
    lastRow = r;
    if (!firstVisibleRow)
        firstVisibleRow = r;
    DrawList();
}

void CUnicodeEditListGump::AddRowAscii(const char* text, int value)
{
    std::u16string wide;
    // The step through unsigned char keeps bytes from 128 up at 128-255 where char is signed. Null
    // text gives an empty row.
    for (const char* p = text; p && *p && wide.size() < 1023; ++p)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    AddRow(wide.c_str(), value);
}

void CUnicodeEditListGump::RemoveRow(Row* r)
{
    if (!r)
        return;
    // Selection and view move off the record before it is freed.
    if (selectedRow == r)
        selectedRow = nullptr;
    if (firstVisibleRow == r)
        firstVisibleRow = r->next;
    const int pitch = RowPitch();
    for (Row* later = r->next; later; later = later->next) {
        later->control->y -= pitch;
        later->control->visible =
            later->control->y >= kRowTop && later->control->y + later->control->height <= height;
    }
    if (CGumpManager::IsLive(r->control))
        delete r->control;
    (r->previous ? r->previous->next : firstRow) = r->next;
    (r->next ? r->next->previous : lastRow) = r->previous;
    // Freed only once its neighbours, or the list's ends, have been joined.
    delete r;
    --rowCount;
    if (CGumpManager::IsLive(downButton) && kRowTop + kRowHeight * (rowCount - firstVisibleIndex) <= height)
        downButton->visible = 0;
    DrawList();
    if (parent)
        parent->OnChildChanged(this);
}

void CUnicodeEditListGump::ScrollUp()
{
    if (firstVisibleIndex <= 0)
        return;
    --firstVisibleIndex;
    // The index and the pointer step together so that both name the same row.
    if (firstVisibleRow && firstVisibleRow->previous)
        firstVisibleRow = firstVisibleRow->previous;
    PlaceRows();
    if (CGumpManager::IsLive(upButton) && firstVisibleIndex == 0)
        upButton->visible = 0;
    if (CGumpManager::IsLive(downButton))
        downButton->visible = 1;
    DrawList();
}

void CUnicodeEditListGump::ScrollDown()
{
    // Scrolling may go on until the last row stands at the top: with 5 rows the index stops at 4,
    // where the down button is hidden.
    if (firstVisibleIndex + 1 >= rowCount)
        return;
    ++firstVisibleIndex;
    if (firstVisibleRow && firstVisibleRow->next)
        firstVisibleRow = firstVisibleRow->next;
    PlaceRows();
    if (CGumpManager::IsLive(upButton))
        upButton->visible = 1;
    if (CGumpManager::IsLive(downButton) && firstVisibleIndex >= rowCount - 1)
        downButton->visible = 0;
    DrawList();
}

void CUnicodeEditListGump::EndEdit()
{
    // savedHue belongs to the selected row and means nothing without one.
    if (selectedRow && CGumpManager::IsLive(selectedRow->control)) {
        selectedRow->control->hue = static_cast<uint16_t>(savedHue);
        selectedRow->control->Redraw();
    }
    selectedRow = nullptr;
}

bool CUnicodeEditListGump::HitTest(int px, int py) { return HitTestFrameBox(this, px, py); }

void CUnicodeEditListGump::OnLButtonDown(int px, int py) { ListPress(this, click, this, px, py); }

void CUnicodeEditListGump::OnLButtonUp(int, int) { ListRelease(this, click); }

void CUnicodeEditListGump::HandleMouseMoveCaptured(int px, int py) { ListPressMove(this, click, px, py); }

void CUnicodeEditListGump::OnRButtonUp(int px, int py) { PassRButtonUpToParent(this, px, py); }

void CUnicodeEditListGump::HandleMouseTick() { click.Tick(); }

void CUnicodeEditListGump::OnChildChanged(CGump* child)
{
    Row* r = FindRow(child);
    if (!r)
        return;
    CUnicodeInputControlGump* c = r->control;
    // Typing in the last row adds a fresh one below it, so the list keeps a row open for entry
    // until maximumRows is reached.
    if (r == lastRow && !c->text.empty()) {
        if (c->hue != kRowHue) {
            c->hue = kRowHue;
            c->Redraw();
        }
        if (listFlag)
            AddRow(u"(new)", 0);
        else
            AddRow(u"", 0);
    } else if (r == lastRow || !c->text.empty()) {
        if (c->hue != kRowHue) {
            c->hue = kRowHue;
            c->Redraw();
        }
    } else {
        // A row emptied above the last one is removed. Focus goes to the row before it, or after
        // it for the first row, and it moves before the removal because the field's destructor
        // would clear the focus.
        Row* to = r->previous ? r->previous : r->next;
        if (to) {
            CGumpManager::SetFocusGump(to->control);
            to->control->caret = static_cast<int>(to->control->text.size());
            to->control->Redraw();
            // The neighbour may lie above the view; at the top of the list ScrollUp does nothing.
            if (to->control->y <= kRowTop)
                ScrollUp();
        }
        RemoveRow(r);
        return; // RemoveRow told the parent
    }
    if (parent)
        parent->OnChildChanged(this);
}

void CUnicodeEditListGump::OnChildClicked(CGump* child)
{
    // The old hue is put back before the new one is saved. Otherwise a second click on the same
    // row would save kSelectedHue as its normal hue.
    if (selectedRow && CGumpManager::IsLive(selectedRow->control)) {
        selectedRow->control->hue = static_cast<uint16_t>(savedHue);
        selectedRow->control->Redraw();
    }
    selectedRow = FindRow(child);
    if (selectedRow) {
        savedHue = selectedRow->control->hue;
        selectedRow->control->hue = kSelectedHue;
        selectedRow->control->Redraw();
    }
    CGumpManager::SetFocusGump(this);
}

void CUnicodeEditListGump::HandleKey(int key)
{
    // The last row is kept, as it is the one for new entries.
    if (listFlag && key == FieldKeys::kDelete && selectedRow && selectedRow != lastRow)
        RemoveRow(selectedRow);
}

void CUnicodeEditListGump::OnTab()
{
    Row* focused = FindRow(CGumpManager::GetFocusGump());
    if (!focused || !focused->next)
        return;
    CUnicodeInputControlGump* next = focused->next->control;
    // The focus moves before either repaint, because Redraw draws the caret only in the field that
    // has it.
    CGumpManager::SetFocusGump(next);
    next->Redraw();
    focused->control->Redraw();
    if (next->y + RowPitch() > height)
        ScrollDown();
}
