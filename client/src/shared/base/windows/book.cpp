/*
 * Shows a book as a spread of two pages and lets the player turn, edit and save them. The variable
 * page is the left page's number and stays even: spread 0 has the title and author fields on the
 * left and page 1 on the right. In full mode a record is held for each page; otherwise two records
 * hold the shown pages, requested again at each turn. Key presses edit the caret's page, and
 * typing and joining lines rewrap the text across pages through PageLines. Changed pages are
 * flagged and SaveBook sends them at page turns and on closing.
 */
#include "windows/book.h"

#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "media/sound.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/clock.h"
#include "render/font.h"
#include "render/gumpart.h"
#include "windows/lineflow.h"
#include "core/app.h"
#include "world/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPageSound = 85;
constexpr int kInkHue = 18, kLabelHue = 902, kCaretHue = 8;
constexpr int kLeftX = 38, kRightX = 224, kTop = 32, kBottom = 210;
// Both lengths count the ending zero, so a title holds 59 characters and an author 29.
constexpr int kTitleLength = 60, kAuthorLength = 30;

// The height is kept at 1 or more because callers divide by it to count lines.
void Metrics(int* b, int* h)
{
    int w = 0;
    FontManager::CalcInfo(CBookGump::kFont, "Aq", &w, h, b);
    *h = std::max(*h, 1);
}

// Text too long for the line's buffer is cut to kLineLength - 1 bytes, leaving room for the ending
// zero. The target must be a full line of a page record.
void SetLine(char* line, const std::string& text)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(BookPage::kLineLength - 1));
    std::memcpy(line, text.data(), n);
    line[n] = 0;
}

void Send(PacketOut& packet) { CClientSock::Send(CApp::pClientSock, packet); }

} // namespace

// Sets up no picture, pages or fields. With two or more frames the destructor also skips the save.
CBookGump::CBookGump(int frames_) : CGump(0, 0, nullptr, nullptr, frames_, 0, 0) { name = "book gump"; }

CBookGump::CBookGump(int x_, int y_, int art, CDynamicObj* book, const char* title_, const char* author_, int count,
                     int full, int canWrite)
    : CGump(x_, y_, nullptr, book, 1, (GumpArtWidth(art) + 7) & ~7, GumpArtHeight(art)), fullMode(full), writable(canWrite),
      pageCount(std::max(count, 0)), title(title_ ? title_ : ""), author(author_ ? author_ : "")
{
    name = "book gump";
    artId = art;
    title = title.substr(0, kTitleLength - 1);
    author = author.substr(0, kAuthorLength - 1);
    item = book;
    // Takes the first free window slot of the book object; the destructor clears it again, so the
    // object keeps no pointer to a closed window.
    if (book)
        for (CGump*& slot : book->attachedWindows)
            if (!slot) {
                slot = this;
                break;
            }
    // The pointers left and right refer into this vector, so it must not be resized while the
    // window is open.
    pages.resize(fullMode ? static_cast<size_t>(pageCount) : 2);
    // Page 1 is the right page of spread 0. With two records the right one is index 1, which is
    // also where PageRecord looks for page 1.
    right = pageCount > 0 ? &pages[fullMode ? 0 : 1] : nullptr;
    AllocFrame(0, std::max(width, 1), std::max(height, 1), "book frame0");
    int b = 0, h = 0;
    Metrics(&b, &h);
    titleField = new CInputControlGump(38, 62, this, InputControlSize{157, 2 * h + 8}, CInputControlGump::kText,
                                       kTitleLength - 1, kFont, 0, 1, 0, 0);
    titleField->wordWrap = 1;
    authorField = new CInputControlGump(38, 156, this, InputControlSize{157, h + 4}, CInputControlGump::kText,
                                        kAuthorLength - 1, kFont, 0, 1, 0, 0);
    for (CInputControlGump* field : {titleField, authorField}) {
        field->fixedWidth = 1;
        field->locked = Editable() ? 0 : 1;
        field->AddGump(this);
    }
    SetHeader(title.c_str(), author.c_str());
    Redraw();
    // The opening paint is not counted.
    redrawCount = 0;
    if (!fullMode && pageCount > 0)
        RequestPage(1);
    SoundManager::PlaySound(kPageSound, 0, 0, false, 0, false);
}

CBookGump::~CBookGump()
{
    // Saved while the item reference and the header fields can still be read, since SaveBook takes
    // the serial and texts from them.
    if (!frames || frameCount < 2) // the spellbook saves nothing
        SaveBook();
    SoundManager::PlaySound(kPageSound, 0, 0, false, 0, false);
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    if (CGumpManager::focusGump == this)
        CGumpManager::focusGump = nullptr;
    if (CDynamicObj* book = item.Get())
        for (CGump*& slot : book->attachedWindows)
            if (slot == this)
                slot = nullptr;
}

void CBookGump::SetHeader(const char* title_, const char* author_)
{
    title = std::string(title_ ? title_ : "").substr(0, kTitleLength - 1);
    author = std::string(author_ ? author_ : "").substr(0, kAuthorLength - 1);
    if (titleField) {
        titleField->SetText(title.c_str());
        titleField->caret = titleField->TextLength();
        titleField->Redraw();
    }
    if (authorField) {
        authorField->SetText(author.c_str());
        authorField->caret = authorField->TextLength();
        authorField->Redraw();
    }
    MarkRedraw();
}

// Only notes that the header was edited; SaveBook reads the texts from the fields when it sends
// them.
void CBookGump::OnChildChanged(CGump* child)
{
    if (child && (child == titleField || child == authorField))
        headerChanged = 1;
}

uint32_t CBookGump::Serial() const
{
    const CDynamicObj* book = item.Get();
    return book ? book->serial : 0;
}

int CBookGump::LinesThatFit() const
{
    int b = 0, h = 0;
    Metrics(&b, &h);
    return std::min(kTextHeight / h, static_cast<int>(BookPage::kLines));
}

// Finds the record of a page numbered from 1, or null. Full mode can reach the whole book;
// otherwise just the shown left page (record 0) and right page (record 1) are found. Page 0 gives
// null in both modes, which is what stops Backspace at the start of the book.
BookPage* CBookGump::PageRecord(int pageNumber)
{
    if (fullMode)
        return pageNumber >= 1 && pageNumber <= static_cast<int>(pages.size()) ? &pages[pageNumber - 1] : nullptr;
    if (pageNumber == page && page >= 1)
        return &pages[0];
    if (pageNumber == page + 1 && pageNumber <= pageCount)
        return &pages[1];
    return nullptr;
}

// The index is a place in the record vector, not a page number. An index out of range is ignored,
// lines beyond kLines are dropped, and the record is blanked first so that no old line stays
// behind. Nothing is repainted here.
void CBookGump::StorePage(int index, const std::vector<std::string>& lines)
{
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return;
    BookPage& p = pages[static_cast<size_t>(index)];
    p = BookPage{};
    const size_t n = std::min(lines.size(), static_cast<size_t>(BookPage::kLines));
    for (size_t i = 0; i < n; ++i)
        SetLine(p.lines[i], lines[i]);
    p.lineCount = static_cast<uint16_t>(n);
}

void CBookGump::RequestPage(int pageNumber)
{
    PacketBuf<16> packet;
    BuildBookPageRequestPacket(packet, Serial(), pageNumber);
    Send(packet);
}

void CBookGump::Redraw()
{
    redrawMark.Clear();
    ++redrawCount;
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    std::memset(s.pixels, 0, sizeof(uint16_t) * bmp->width * bmp->height);
    DrawGump(SpanCopyTransparent, artId, 0, 0, s);
    // The two corner pictures are drawn just when there is a spread to turn to. A book of 5 pages
    // has spreads 0, 2 and 4, and on spread 4 the forward corner is left out.
    if (page > 0)
        DrawGump(SpanCopyTransparent, artId + 1, 0, 0, s);
    if (page + 1 < pageCount)
        DrawGump(SpanCopyTransparent, artId + 2, width - GumpArtWidth(artId + 2), 0, s);
    int b = 0, h = 0;
    Metrics(&b, &h);
    const Rect whole{0, 0, bmp->width, bmp->height};
    if (page == 0) {
        FontManager::DrawString(78, 32 + b, kFont, kLabelHue, "TITLE", s, whole);
        FontManager::DrawString(88, 132 + b, kFont, kLabelHue, "by", s, whole);
    }
    for (int side = 0; side < 2; ++side) {
        const BookPage* p = side ? right : left;
        if (!p)
            continue;
        const int px = side ? kRightX : kLeftX;
        const Rect clip{px, kTop, px + kTextWidth, kBottom};
        for (int i = 0; i < p->lineCount && kTop + i * h + h <= kBottom; ++i)
            FontManager::DrawString(px, kTop + i * h + b, kFont, kInkHue, p->lines[i], s, clip);
        // The caret is drawn while the book window itself has the key focus; a focused title or
        // author field leaves it hidden.
        if (CGumpManager::focusGump == this && caretLeft == !side) {
            int cx = px, cy = kTop + caretLine * h + b + 4;
            if (caretLine < p->lineCount)
                cx += FontManager::GetStringWidthN(kFont, caretColumn, p->lines[caretLine]);
            else
                cy = h * caretLine + b + 36;
            FontManager::DrawString(cx, cy, kFont, kCaretHue, "_", s, whole);
        }
    }
    char number[16];
    int w = 0, nh = 0, nb = 0;
    FontManager::CalcInfo(9, "Aq", &w, &nh, &nb);
    if (page >= 1 && page <= pageCount) {
        std::snprintf(number, sizeof number, "%d", page);
        FontManager::CalcInfo(9, number, &w, &nh, &b);
        FontManager::DrawString(116 - w / 2, 202 + nb, 9, kLabelHue, number, s, whole);
    }
    if (page + 1 <= pageCount) {
        std::snprintf(number, sizeof number, "%d", page + 1);
        FontManager::CalcInfo(9, number, &w, &nh, &b);
        FontManager::DrawString(302 - w / 2, 202 + nb, 9, kLabelHue, number, s, whole);
    }
}

void CBookGump::CatchUp()
{
    if (redrawMark.Take())
        Redraw();
}

void CBookGump::Update() { CatchUp(); }

void CBookGump::Draw(const Rect& clip)
{
    if (!visible)
        return;
    CatchUp();
    CGump::Draw(clip);
}

// Zero pixels are transparent, so a click there misses the book. The waiting repaint comes first,
// so the test reads the current picture.
bool CBookGump::HitTest(int px, int py)
{
    CatchUp();
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp || px < 0 || py < 0 || px >= bmp->width || py >= bmp->height)
        return false;
    return WindowBitmapPixels(bmp)[py * bmp->width + px] != 0;
}

// Points left and right at the spread that page now names, then repaints. Callers save before
// changing page, and set their caret after this returns, because it is reset to the first line and
// column here.
void CBookGump::ShowSpread()
{
    if (fullMode) {
        left = page > 0 ? PageRecord(page) : nullptr;
        right = PageRecord(page + 1);
    } else {
        // Blanked so that the previous spread's text does not show while the requested pages are
        // on their way.
        pages[0] = BookPage{};
        pages[1] = BookPage{};
        // The answers are stored by their distance from the shown page.
        left = page >= 1 && page <= pageCount ? &pages[0] : nullptr;
        right = page + 1 <= pageCount ? &pages[1] : nullptr;
        if (left)
            RequestPage(page);
        if (right)
            RequestPage(page + 1);
    }
    caretLine = caretColumn = 0;
    for (CInputControlGump* field : {titleField, authorField})
        if (field) {
            // The header fields belong to spread 0. One that is hidden must give up the focus, or
            // typing would go on into a field nobody can see.
            field->visible = page == 0 ? 1 : 0;
            if (!field->visible && CGumpManager::focusGump == field)
                CGumpManager::KillFocusGump();
        }
    Redraw();
    SoundManager::PlaySound(kPageSound, 0, 0, false, 0, false);
}

void CBookGump::NextPage()
{
    BringToFront(CGumpManager::focusGump == this); // a caret turning the page keeps the keys
    // Saving comes before the check for a last page, so trying to turn further still sends the
    // edits.
    SaveBook();
    if (page + 1 >= pageCount)
        return;
    page += 2;
    ShowSpread();
}

void CBookGump::PrevPage()
{
    BringToFront(CGumpManager::focusGump == this); // a caret turning the page keeps the keys
    SaveBook();
    if (page <= 0)
        return;
    page -= 2;
    ShowSpread();
}

// The corners are tested by the size of their pictures, even where a corner is not drawn; the page
// turners themselves refuse to leave the book.
void CBookGump::HandleClick(int px, int py)
{
    if (px >= 0 && py >= 0 && px < GumpArtWidth(artId + 1) && py < GumpArtHeight(artId + 1))
        PrevPage();
    else if (px >= width - GumpArtWidth(artId + 2) && px < width && py >= 0 && py < GumpArtHeight(artId + 2))
        NextPage();
}

void CBookGump::HandleDoubleClick(int px, int py)
{
    const bool back = px >= 0 && py >= 0 && px < GumpArtWidth(artId + 1) && py < GumpArtHeight(artId + 1);
    const bool forward = px >= width - GumpArtWidth(artId + 2) && px < width && py >= 0 && py < GumpArtHeight(artId + 2);
    if (!back && !forward)
        return;
    BringToFront(CGumpManager::focusGump == this); // a caret turning the page keeps the keys
    SaveBook();
    // Goes to the first or last spread. With 5 pages the last is 4, showing pages 4 and 5; with 6
    // it is 6, showing page 6 alone on the left.
    page = back ? 0 : (pageCount % 2 ? pageCount - 1 : pageCount);
    ShowSpread();
}

void CBookGump::OnLButtonDown(int px, int py)
{
    BringToFront(0);
    click.PressAt(this, px, py);
    if (!Editable() || py < kTop || py > kBottom)
        return;
    const bool onLeft = px >= kLeftX && px <= kLeftX + kTextWidth && left;
    const bool onRight = px >= kRightX && px <= kRightX + kTextWidth && right;
    if (!onLeft && !onRight)
        return;
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(this);
    // Must be set before CaretPage is asked for the clicked page.
    caretLeft = onLeft ? 1 : 0;
    BookPage* p = CaretPage();
    int b = 0, h = 0;
    Metrics(&b, &h);
    const bool blank = p->lineCount == 1 && p->lines[0][0] == 0;
    caretLine = blank ? 0 : std::min((py - kTop) / h, static_cast<int>(p->lineCount));
    caretLine = std::min(caretLine, LinesThatFit() - 1);
    caretColumn = caretLine < p->lineCount
                      ? FontManager::GetFittingLength(kFont, p->lines[caretLine], px - (onLeft ? kLeftX : kRightX))
                      : 0;
    Redraw();
}

void CBookGump::HandleMouseMoveCaptured(int px, int py)
{
    if (!click.held)
        return;
    click.MovedTo(this, px, py);
    if (click.dragFlag)
        MoveGump(px - dragAnchorX, py - dragAnchorY);
}

void CBookGump::HandleMouseTick()
{
    // A lone click acts once the double-click time has passed; held, it drags.
    const bool pending = click.clickState == 1;
    click.Tick();
    // The tick that ends the wait turns clickState from 1 to 0; comparing it before and after
    // makes the click act once.
    if (pending && click.clickState == 0 && !click.held)
        HandleClick(dragAnchorX, dragAnchorY);
}

void CBookGump::OnLButtonUp(int px, int py)
{
    if (click.Release())
        HandleDoubleClick(px, py);
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CBookGump::OnRButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
    // The destructor saves the book; no member may be touched after this.
    delete this;
}

namespace {

int Length(const char* line) { return static_cast<int>(std::strlen(line)); }

// The book's pages as one run of lines, each page holding `fit` of them.
class PageLines : public FlowLines {
public:
    PageLines(CBookGump& book, int fit) : m_book(book), m_fit(std::max(fit, 1)) {}
    int Capacity() const override { return m_book.pageCount * m_fit; }
    std::string Get(int line) const override
    {
        const BookPage* p = m_book.PageRecord(line / m_fit + 1);
        // A missing page or a row past the page's text reads as an empty line.
        return p && line % m_fit < p->lineCount ? std::string(p->lines[line % m_fit]) : std::string();
    }
    void Set(int line, const std::string& text) override
    {
        BookPage* p = m_book.PageRecord(line / m_fit + 1);
        if (!p)
            return;
        const int at = line % m_fit;
        // Rows between the page's last line and the one being set become empty lines, so lineCount
        // covers the new row. This stays inside the record because LinesThatFit is no more than
        // kLines.
        while (p->lineCount <= at)
            p->lines[p->lineCount++][0] = 0;
        SetLine(p->lines[at], text);
        p->changed = 1;
    }

private:
    CBookGump& m_book;
    int m_fit;
};

constexpr FlowRules kBookFlow{CBookGump::kFont, CBookGump::kTextWidth, BookPage::kLineLength - 1, 1};

} // namespace

void CBookGump::PlaceCaret(const Caret& c)
{
    // The spread is the even number at or below the page: page 5 is on spread 4, page 1 on spread
    // 0.
    const int spread = c.page % 2 ? c.page - 1 : c.page;
    // NextPage does nothing at the end of the book, so the guard ends the loop when the spread
    // cannot be reached.
    for (int guard = 0; page < spread && guard < pageCount; ++guard)
        NextPage();
    for (int guard = 0; page > spread && guard < pageCount; ++guard)
        PrevPage();
    // Set after the turning, which resets the caret. The wanted page is the left one when its
    // number equals page: on spread 4, page 4 is left and page 5 right.
    caretLeft = c.page == page && page > 0 ? 1 : 0;
    caretLine = c.line;
    caretColumn = c.column;
}

void CBookGump::Rewrap(int number, int from, Caret* caret)
{
    const int fit = LinesThatFit();
    PageLines run(*this, fit);
    FlowCaret at{(caret->page - 1) * fit + caret->line, caret->column};
    Reflow(kBookFlow, run, (number - 1) * fit + from, &at);
    *caret = Caret{at.line / fit + 1, at.line % fit, at.column};
}

// Inserts a line and pushes the rest down. A full page passes its last line to the top of the
// next, until a page has room. If the pages are full up to the end of the book, the last line
// pushed out is lost.
void CBookGump::InsertLine(int number, int at, const std::string& text)
{
    const int fit = LinesThatFit();
    std::string moving = text;
    for (int n = number; n <= pageCount; ++n, at = 0) {
        BookPage* p = PageRecord(n);
        if (!p)
            return;
        if (at >= fit)
            continue; // below the page: the top of the next one
        const bool full = p->lineCount >= fit;
        // Copied before the shift below overwrites that row.
        const std::string pushed = full ? p->lines[fit - 1] : "";
        const int count = full ? fit : p->lineCount + 1;
        // Runs from the bottom up, so each row is copied before it is overwritten.
        for (int i = count - 1; i > at; --i)
            std::memcpy(p->lines[i], p->lines[i - 1], BookPage::kLineLength);
        SetLine(p->lines[at], moving);
        p->lineCount = static_cast<uint16_t>(count);
        p->changed = 1;
        if (!full)
            return;
        moving = pushed; // the page's last line goes to the top of the next page
    }
}

// Adds a character at the caret, then rewraps from that line. On the empty line after the text a
// new line is made first, unless the page is full. A line already at its byte limit refuses the
// character.
void CBookGump::InsertChar(char c)
{
    BookPage* p = CaretPage();
    if (!p)
        return;
    if (caretLine >= p->lineCount) {
        if (p->lineCount >= LinesThatFit())
            return;
        SetLine(p->lines[p->lineCount], "");
        caretLine = p->lineCount++;
        caretColumn = 0;
    }
    std::string line(p->lines[caretLine]);
    if (line.size() >= BookPage::kLineLength - 1)
        return;
    caretColumn = std::min(caretColumn, static_cast<int>(line.size()));
    line.insert(static_cast<size_t>(caretColumn), 1, c);
    SetLine(p->lines[caretLine], line);
    p->changed = 1;
    // The caret goes through the rewrap already standing after the new character, so it follows
    // that character if the word moves to another line or page.
    Caret caret{CaretPageNumber(), caretLine, caretColumn + 1};
    Rewrap(caret.page, caretLine, &caret);
    PlaceCaret(caret);
}

// Inside a line this removes the character before the caret without rewrapping. At the start of a
// line it joins that line to the one before and rewraps from there.
void CBookGump::Backspace()
{
    BookPage* p = CaretPage();
    if (!p)
        return;
    const int number = CaretPageNumber();
    if (caretLine < p->lineCount && caretColumn > 0) {
        std::string line(p->lines[caretLine]);
        caretColumn = std::min(caretColumn, static_cast<int>(line.size()));
        line.erase(static_cast<size_t>(caretColumn - 1), 1);
        SetLine(p->lines[caretLine], line);
        --caretColumn;
        p->changed = 1;
        return;
    }
    // At the start of a line: it joins the end of the previous line, on the
    // previous page when this is a page's first line.
    BookPage* target = p;
    int targetNumber = number, targetLine = caretLine - 1;
    if (caretLine == 0) {
        targetNumber = number - 1;
        target = PageRecord(targetNumber);
        if (!target)
            return;
        // An empty previous page gets one empty line, so that there is something to join to.
        if (target->lineCount == 0) {
            target->lines[0][0] = 0;
            target->lineCount = 1;
        }
        targetLine = target->lineCount - 1;
    } else {
        targetLine = std::min(targetLine, static_cast<int>(p->lineCount) - 1);
    }
    const std::string previous(target->lines[targetLine]);
    // The caret will stand at the seam: after a previous line of 4 characters it goes to column 4.
    Caret caret{targetNumber, targetLine, static_cast<int>(previous.size())};
    // On the empty line after the text there is nothing to join or remove; the caret just moves to
    // the end of the line above.
    if (caretLine < p->lineCount) {
        const std::string current(p->lines[caretLine]);
        for (int i = caretLine; i + 1 < p->lineCount; ++i)
            std::memcpy(p->lines[i], p->lines[i + 1], BookPage::kLineLength);
        --p->lineCount;
        p->changed = 1;
        // Long enough to hold both halves before the wrap breaks them again.
        std::string joined = previous + current;
        if (joined.size() < BookPage::kLineLength) {
            SetLine(target->lines[targetLine], joined);
        } else {
            SetLine(target->lines[targetLine], previous);
            // Too long for one buffer, so the removed line goes back in below and Rewrap moves up
            // what fits.
            InsertLine(targetNumber, targetLine + 1, current);
        }
        target->changed = 1;
        Rewrap(targetNumber, targetLine, &caret);
    }
    PlaceCaret(caret);
}

// Splits the line at the caret, and the rest becomes a new line below. On the empty line after the
// text a line is added first, if the page has room.
void CBookGump::Enter()
{
    BookPage* p = CaretPage();
    if (!p)
        return;
    const int fit = LinesThatFit();
    const int number = CaretPageNumber();
    if (caretLine >= p->lineCount) {
        if (p->lineCount >= fit)
            return;
        SetLine(p->lines[p->lineCount], "");
        caretLine = p->lineCount++;
    }
    const std::string line(p->lines[caretLine]);
    const size_t at = std::min(static_cast<size_t>(std::max(caretColumn, 0)), line.size());
    SetLine(p->lines[caretLine], line.substr(0, at));
    p->changed = 1;
    const bool last = number >= pageCount;
    if (caretLine + 1 >= fit && last) {
        // Nowhere to go: the split-off text is lost with the page's last line.
        caretColumn = 0;
        return;
    }
    InsertLine(number, caretLine + 1, line.substr(at));
    PlaceCaret(caretLine + 1 < fit ? Caret{number, caretLine + 1, 0} : Caret{number + 1, 0, 0});
}

// Goes to the top of the page first; pressed again there, it moves to the page before, turning the
// spread if needed.
void CBookGump::PageUp()
{
    if (caretLine != 0) {
        caretLine = 0;
    } else if (!caretLeft) {
        if (!left)
            return;
        caretLeft = 1;
    } else {
        if (page < 2)
            return;
        PrevPage();
        // Set after PrevPage, since the page before a left page is the right page of the earlier
        // spread.
        caretLeft = 0;
        caretLine = 0;
    }
}

void CBookGump::PageDown()
{
    BookPage* p = CaretPage();
    const int lastLine = std::max(static_cast<int>(p->lineCount) - 1, 0);
    if (caretLine != lastLine) {
        caretLine = lastLine;
        return;
    }
    // Remembered because NextPage resets the caret line; the new page then uses the same line, or
    // its last one if it is shorter.
    const int line = caretLine;
    if (caretLeft) {
        if (!right)
            return;
        caretLeft = 0;
    } else {
        if (page + 2 > pageCount)
            return;
        NextPage();
        caretLeft = 1;
    }
    caretLine = std::min(line, std::max(static_cast<int>(CaretPage()->lineCount) - 1, 0));
}

// From the top of the right page the caret goes to the line after the left page's text, or to the
// last line that fits. It does not turn the spread, and neither does LineDown.
void CBookGump::LineUp()
{
    if (caretLine > 0) {
        --caretLine;
    } else if (!caretLeft && left) {
        caretLeft = 1;
        caretLine = std::min(static_cast<int>(left->lineCount), LinesThatFit() - 1);
    }
}

void CBookGump::LineDown()
{
    BookPage* p = CaretPage();
    // The caret may go one line past the text, where typing starts a new line, as long as that
    // line fits on the page.
    if (caretLine + 1 <= p->lineCount && caretLine + 1 < LinesThatFit()) {
        ++caretLine;
    } else if (caretLeft && right) {
        caretLeft = 0;
        caretLine = 0;
    }
}

// Moves one character on, or to the start of the next line, and tells whether it moved. It stays
// within the page's text, so Delete, which steps right and then backspaces, does not join text
// from the next page.
bool CBookGump::Right()
{
    BookPage* p = CaretPage();
    const int length = caretLine < p->lineCount ? Length(p->lines[caretLine]) : 0;
    if (caretColumn < length) {
        ++caretColumn;
        return true;
    }
    if (caretLine + 1 < p->lineCount) {
        ++caretLine;
        caretColumn = 0;
        return true;
    }
    return false;
}

void CBookGump::HandleKey(int key)
{
    if (!Editable())
        return;
    BookPage* p = CaretPage();
    if (!p)
        return;
    const int lineLength = caretLine < p->lineCount ? Length(p->lines[caretLine]) : 0;
    switch (key) {
    case 8:
        Backspace();
        break;
    case 13:
        Enter();
        break;
    case 0xE021:
        PageUp();
        break;
    case 0xE022:
        PageDown();
        break;
    case 0xE023:
        caretColumn = lineLength;
        break;
    case 0xE024:
        caretColumn = 0;
        break;
    case 0xE025:
        if (caretColumn > 0) {
            --caretColumn;
        } else if (caretLine > 0) {
            --caretLine;
            caretColumn = Length(p->lines[caretLine]);
        }
        break;
    case 0xE027:
        Right();
        break;
    case 0xE026:
        LineUp();
        break;
    case 0xE028:
        LineDown();
        break;
    case 0xE02E:
        // At the very end there is nothing after the caret to delete.
        if (Right())
            Backspace();
        break;
    default:
        if (key >= 32 && key < 256 && FontManager::HasGlyph(kFont, key))
            InsertChar(static_cast<char>(key));
        else
            return;
        // A key that is not handled returns above, without a repaint.
        break;
    }
    // The key may have changed the page or line, so the caret's page is looked up again. Moving up
    // or down keeps the column, which is cut here: column 12 on a line of 5 characters becomes 5.
    if (BookPage* shown = CaretPage()) {
        const int length = caretLine < shown->lineCount ? Length(shown->lines[caretLine]) : 0;
        caretColumn = std::clamp(caretColumn, 0, length);
    }
    Redraw();
}

// Sends the edited header and changed pages. Flags are cleared once sent, so the calls at every
// page turn cost nothing when nothing changed. Without full mode, the book object or a connection
// it returns early and the flags stay set.
void CBookGump::SaveBook()
{
    if (!fullMode || !item.Get() || !CApp::pClientSock)
        return;
    const uint32_t serial = Serial();
    if (headerChanged) {
        if (titleField)
            title = std::string(titleField->Text()).substr(0, kTitleLength - 1);
        if (authorField)
            author = std::string(authorField->Text()).substr(0, kAuthorLength - 1);
        PacketBuf<128> packet;
        BuildBookHeaderPacket(packet, serial, title.c_str(), author.c_str());
        Send(packet);
        headerChanged = 0;
    }
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].changed) {
            PacketBuf<2048> packet;
            // Pages are numbered from 1 for the server, while the records count from 0.
            BuildBookPageWritePacket(packet, serial, static_cast<int>(i) + 1, pages[i]);
            Send(packet);
            pages[i].changed = 0;
        }
}
