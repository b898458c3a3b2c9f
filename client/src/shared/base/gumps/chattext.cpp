/*
 * Keeps the lines in a linked list from firstLine (oldest) to lastLine (newest) and paints them
 * upwards from the newest. Once Rewrap has run, range is the sum of the line heights less the box
 * height, and scrollOffset uses the same scale, so equal values put the newest line on the bottom
 * edge. Methods that change lines adjust heights, range and offset at once but only mark the
 * picture; the next Draw paints it through LayOutNow. Measuring and drawing share global font
 * settings, which TextSettings swaps in and out. Key input edits lastLine, and Enter offers its
 * text to the parent.
 */
#include "gumps/chattext.h"

#include "gumps/bark.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/serverwindows.h"
#include "core/config.h"
#include "core/display.h"
#include "core/language.h"
#include "unicode/unitext.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool ChatTextBox::useHelpFont = false;
std::u16string ChatTextBox::lineBuffer;
std::u16string GMChatTextBox::lineBuffer;

// Takes five bits each of red, green and blue. For a 565 buffer red and green move up one bit
// together and blue stays, which leaves green's new lowest bit 0: 0x7FFF becomes 0xFFC0 | 0x1F =
// 0xFFDF.
uint16_t ChatColour(int colour)
{
    const auto c = static_cast<uint16_t>(colour & 0x7FFF);
    return GraphicManager::use565 ? static_cast<uint16_t>(((c >> 5) << 6) | (c & 0x1F)) : c;
}

namespace {

// Editing keys are numbered from 0xE000 up so that they cannot be taken for typed characters;
// HandleKey rejects any other key from this value on.
constexpr int kKeyBase = 0xE000;
constexpr int kDelete = kKeyBase + 0x2E, kHome = kKeyBase + 0x24, kEnd = kKeyBase + 0x23;
constexpr int kLeft = kKeyBase + 0x25, kUp = kKeyBase + 0x26, kRight = kKeyBase + 0x27, kDown = kKeyBase + 0x28;

// Text is drawn into a scratch picture, outlined there once (one dark pixel
// around every glyph) and then copied over the background. Colour 0 would
// read as empty, so it is drawn as the darkest blue.
uint16_t InkColour(int colour)
{
    const uint16_t c = ChatColour(colour);
    // 1 is reserved as well as 0: LayOutNow has the outline written as 1 and turns it into black
    // when copying, so glyph ink starts at 2.
    return c > 1 ? c : 2;
}

// The wrap width has to be the one Measure used, or the text would break at other places than the
// line's stored height allows for.
void DrawLineInto(const Surface& scratch, const ChatTextBox::Line& line, bool wrap, int wrapWidth, int x, int y,
                  const Rect& clip)
{
    if (wrap)
        UnicodeDrawTextSelected(scratch, wrapWidth, line.text.c_str(), x, y, InkColour(line.colour), clip,
                                InkColour(line.rangeColour), line.rangeStart, line.rangeEnd);
    else
        UnicodeDrawLineSelected(scratch, line.text.c_str(), x, y, InkColour(line.colour), clip,
                                InkColour(line.rangeColour), line.rangeStart, line.rangeEnd);
}

// The rows, from the line's top, that drawing a line can ink: each of its
// text lines and any glyph reaching above or below them (glyph offsets are
// the font's). The outline adds one more row on either side.
struct InkRows {
    int top, bottom;
};

// The result can be larger than the real ink, never smaller in lines: the highest and lowest reach
// of any glyph is applied to the first and last text line, wherever that glyph falls. With three
// text lines and a glyph starting at -2, the rows run from -2 to at least 3 * kUnicodeLineHeight.
// Characters without a glyph add nothing.
InkRows LineInkRows(const ChatTextBox::Line& line, bool wrap, int wrapWidth)
{
    int lines = 1;
    if (wrap) {
        int w = 0, h = 0, third = 0;
        UnicodeCalcInfoWrapped(line.text.c_str(), wrapWidth, &w, &h, &third);
        // At least one line, so that the bottom computed below cannot drop under one line's height
        // for text that measures 0.
        lines = std::max(h / kUnicodeLineHeight, 1);
    }
    InkRows rows{0, kUnicodeLineHeight};
    for (const char16_t c : line.text) {
        int yOffset = 0, height = 0;
        if (UnicodeGetGlyph(c, nullptr, &yOffset, nullptr, &height)) {
            rows.top = std::min(rows.top, yOffset);
            rows.bottom = std::max(rows.bottom, yOffset + height);
        }
    }
    rows.bottom += (lines - 1) * kUnicodeLineHeight;
    return rows;
}

} // namespace

// ---------------------------------------------------------------- text settings

ChatTextBox::TextSettings::TextSettings(const ChatTextBox& box)
    : font(UnicodeGetFont()), spaceWidth(UnicodeGetSpaceWidth()), compact(UnicodeGetCompactSpacing())
{
    // The initialisers have already read the current globals, so both branches are free to change
    // them. In help mode the spacing stays as it was found and only the font changes.
    if (ChatTextBox::useHelpFont) {
        UnicodeSetFont(configSettings().popupHelpTextFont);
        return;
    }
    UnicodeSetFont(configSettings().chatFontNumber);
    UnicodeSetSpaceWidth(box.SpaceWidth());
    UnicodeSetCompactSpacing(box.CompactSpacing());
}

// All three values go back, whichever branch the constructor took. Keep these objects in a narrow
// scope: until one ends, other text code sees the box's font and spacing.
ChatTextBox::TextSettings::~TextSettings()
{
    UnicodeSetFont(font);
    UnicodeSetSpaceWidth(spaceWidth);
    UnicodeSetCompactSpacing(compact);
}

int ChatTextBox::SpaceWidth() const { return configSettings().chatSpaceWidth; }
uint8_t ChatTextBox::CompactSpacing() const { return configSettings().chatAntiAlias ? 1 : 0; }

// ---------------------------------------------------------------- lines

ChatTextBox::ChatTextBox(CGump* parent_, int wordWrap_, int highlightMode_, int maxLines_, int id_, int background_)
    : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1), id(id_), wordWrap(wordWrap_), highlightMode(highlightMode_),
      maxLines(std::max(maxLines_, 1)), background(background_)
{
    name = "chat text box";
    stride = 1;
    // One pixel stands in until Resize supplies the real size; range gets its relation to the box
    // height only there, through Rewrap.
    AllocFrame(0, 1, 1, "ChatTextBox frame0");
    AddGump(parent_);
}

ChatTextBox::~ChatTextBox()
{
    for (Line* l = firstLine; l;) {
        Line* next = l->next;
        delete l;
        l = next;
    }
    firstLine = lastLine = nullptr;
}

// The caller must hold a TextSettings, because the result depends on the global font. The 4 pixels
// taken off the width are the margins of 2 on each side that LayOutNow leaves. Empty text still
// gets kMinLineHeight, so an empty edit line takes up room.
int ChatTextBox::Measure(const std::u16string& text) const
{
    int w = 0, h = 0, third = 0;
    if (wordWrap)
        UnicodeCalcInfoWrapped(text.c_str(), std::max(width - 4, 1), &w, &h, &third);
    else
        UnicodeCalcInfo(text.c_str(), &w, &h, &third);
    return std::max(h, kMinLineHeight);
}

// The id goes along so that a parent with several boxes can tell which one scrolled.
void ChatTextBox::ReportScroll()
{
    if (ChatGumpBase* p = ChatParentOf(this))
        p->OnScrollRange(scrollOffset, range, id);
}

void ChatTextBox::Resize(int px, int py, int w, int h)
{
    x = px;
    y = py;
    width = stride = std::max(w, 1);
    height = std::max(h, 1);
    AllocFrame(0, width, height, "ChatTextBox frame0");
    // Has to follow the new width and height: the width decides the line breaks and the height
    // enters range.
    Rewrap();
    Relayout();
}

void ChatTextBox::KeyEntriesByText()
{
    m_keyed = true;
    m_byText.clear();
    for (Line* l = firstLine; l; l = l->next)
        m_byText.emplace(l->text, l); // the first of a text stays
}

// Without keys the search starts at the oldest line, so of two equal texts the older one is found.
ChatTextBox::Line* ChatTextBox::FindEntry(const std::u16string& text)
{
    if (m_keyed) {
        auto it = m_byText.find(text);
        return it == m_byText.end() ? nullptr : it->second;
    }
    for (Line* l = firstLine; l; l = l->next)
        if (l->text == text)
            return l;
    return nullptr;
}

// Call this while the line still has its text, since the text is the key. The pointer is compared
// because an equal text may be keyed to another line, whose entry must stay.
void ChatTextBox::Forget(Line* l)
{
    if (!m_keyed)
        return;
    auto it = m_byText.find(l->text);
    if (it != m_byText.end() && it->second == l)
        m_byText.erase(it);
}

void ChatTextBox::AddText(const char16_t* text, int colour, int rangeColour, int rangeStart, int rangeEnd,
                          const char* language)
{
    const WindowCharge charge(this); // the line, and its oldest's going, count in the window's bytes
    // This cannot loop: SetEntry comes back to AddText only when the text is not found, and here
    // it has just been found.
    if (m_keyed && FindEntry(text ? text : u"")) {
        SetEntry(text, colour, rangeColour, rangeStart, rangeEnd, language);
        return;
    }
    Line* line = nullptr;
    // A full box reuses its oldest line for the new text, so lineCount stays at maxLines and
    // nothing is allocated. The line is unkeyed and unlinked before its contents are reset.
    if (lineCount >= maxLines && firstLine) {
        line = firstLine;
        Forget(line);
        firstLine = line->next;
        if (firstLine)
            firstLine->previous = nullptr;
        else
            lastLine = nullptr;
        range -= line->height;
        // Moving the offset by the same amount as range keeps the visible lines in place. With
        // range 100, offset 60 and an oldest line of 18, they become 82 and 42.
        scrollOffset = std::max(scrollOffset - line->height, 0);
        *line = Line{};
    } else {
        line = new Line;
        ++lineCount;
    }
    line->text = text ? text : u"";
    if (m_keyed)
        m_byText.emplace(line->text, line);
    line->colour = colour;
    line->rangeColour = rangeColour;
    line->rangeStart = rangeStart;
    line->rangeEnd = rangeEnd;
    CopyLanguageCode(line->language, language);
    {
        // The block ends the text settings before the parent is called through ReportScroll.
        TextSettings settings(*this);
        line->height = Measure(line->text);
    }
    line->previous = lastLine;
    if (lastLine)
        lastLine->next = line;
    else
        firstLine = line;
    lastLine = line;
    // Tested before range grows: a box showing its bottom follows the new line, while one scrolled
    // up keeps its offset. At 82 of 82 a line of 36 gives 118 of 118; at 42 of 82 the offset
    // remains 42.
    if (scrollOffset == range)
        scrollOffset += line->height;
    range += line->height;
    ReportScroll();
    Relayout();
}

// Changes colours, range and language of the entry in place; height and scroll position stay,
// since the text is the same. An unknown text is added as a new line.
void ChatTextBox::SetEntry(const char16_t* text, int colour, int rangeColour, int rangeStart, int rangeEnd,
                           const char* language)
{
    const std::u16string want = text ? text : u"";
    if (Line* l = FindEntry(want)) {
        l->colour = colour;
        l->rangeColour = rangeColour;
        l->rangeStart = rangeStart;
        l->rangeEnd = rangeEnd;
        CopyLanguageCode(l->language, language);
        Relayout();
        return;
    }
    AddText(text, colour, rangeColour, rangeStart, rangeEnd, nullptr);
}

void ChatTextBox::RemoveEntry(const char16_t* text)
{
    const WindowCharge charge(this); // what the line held leaves the window's bytes
    const std::u16string want = text ? text : u"";
    Line* l = FindEntry(want);
    if (!l)
        return;
    // The key goes first, while the line is still there to be compared; the neighbours, or the
    // list ends, are then joined around it.
    Forget(l);
    (l->previous ? l->previous->next : firstLine) = l->next;
    (l->next ? l->next->previous : lastLine) = l->previous;
    --lineCount;
    // As in AddText, the comparison needs the old range. A box at its bottom stays there after the
    // removal.
    if (scrollOffset == range)
        scrollOffset -= l->height;
    range -= l->height;
    delete l;
    ReportScroll();
    Relayout();
}

void ChatTextBox::Clear()
{
    if (!firstLine)
        return;
    const WindowCharge charge(this);
    for (Line* l = firstLine; l;) {
        Line* next = l->next;
        // Taking off each height, instead of setting range to 0, leaves the part that stands for
        // the box height, which the next added lines build on.
        range -= l->height;
        delete l;
        l = next;
    }
    firstLine = lastLine = nullptr;
    m_byText.clear();
    scrollOffset = 0;
    lineCount = 0;
    if (ChatGumpBase* p = ChatParentOf(this))
        p->OnScrollRange(0, range, id);
    Relayout();
}

// The offset is taken as given, without limits. It is the distance of the oldest line's top above
// the box's top, so 0 shows the start of the text.
void ChatTextBox::SetScrollOffset(int offset)
{
    scrollOffset = offset;
    ReportScroll();
    Relayout();
}

void ChatTextBox::ScrollToThumb(int position, int extent)
{
    // Scales the thumb's place to pixels: position 30 of 120 with range 400 gives offset 100. The
    // product is formed in 64 bits because it can exceed an int. The parent gets no OnScrollRange
    // from here.
    if (range > 0 && extent > 0)
        scrollOffset = static_cast<int>(static_cast<int64_t>(position) * range / extent);
    Relayout();
}

void ChatTextBox::ScrollLine(int direction)
{
    const int was = scrollOffset;
    int next = scrollOffset + (direction == 1 ? kMinLineHeight : -kMinLineHeight);
    // The lower limit is applied last, so a range below 0, when the lines do not fill the box,
    // gives 0. With range 50 and offset 40, a step down reaches 58 and is cut to 50.
    next = std::min(next, range);
    next = std::max(next, 0);
    if (next == was)
        return;
    scrollOffset = next;
    ReportScroll();
    Relayout();
}

// Measures every line again, for a new width or font, and goes to the bottom, since an old pixel
// offset means nothing after the breaks have moved.
void ChatTextBox::Rewrap()
{
    int sum = 0;
    {
        TextSettings settings(*this);
        for (Line* l = firstLine; l; l = l->next) {
            l->height = Measure(l->text);
            sum += l->height;
        }
    }
    range = sum - height;
    scrollOffset = range;
    if (ChatGumpBase* p = ChatParentOf(this))
        p->OnScrollRange(range, range, id);
}

// For use after an edit of the last line: only the change in its height goes into range, and the
// box jumps to the bottom so that the edited text is in view.
void ChatTextBox::RemeasureLastLine()
{
    if (!lastLine)
        return;
    const int old = lastLine->height;
    {
        TextSettings settings(*this);
        lastLine->height = Measure(lastLine->text);
    }
    range += lastLine->height - old;
    scrollOffset = range;
    ReportScroll();
}

void ChatTextBox::Relayout()
{
    layoutPending = true;
    // The static flag may have changed by the time Draw runs, so its value at the request is kept
    // and Draw sets it for the layout.
    layoutInHelpFont = useHelpFont;
}

void ChatTextBox::Draw(const Rect& clip)
{
    if (layoutPending) {
        const bool was = useHelpFont;
        useHelpFont = layoutInHelpFont;
        LayOutNow();
        useHelpFont = was;
        layoutPending = false;
    }
    ChatGumpBase::Draw(clip);
}

void ChatTextBox::LayOutNow()
{
    WindowBitmap* bmp = CurrentBitmap();
    if (!bmp)
        return;
    TextSettings settings(*this);
    const Surface s = WindowBitmapSurface(bmp);
    uint16_t* px = WindowBitmapPixels(bmp);
    const size_t count = static_cast<size_t>(bmp->width) * bmp->height;
    // Turns the background into an art number, -1 meaning plain colour: -50 gives art 50, and 50
    // is a colour. Art without a size is replaced by a fill with 0.
    int art = background < 0 ? -background : -1;
    int aw = 0, ah = 0;
    if (art >= 0)
        GetGumpSize(art, &aw, &ah);
    if (art >= 0 && aw > 0 && ah > 0) {
        std::fill(px, px + count, 0);
        TileGumpArt(SpanCopy, art, Rect{0, 0, width, height}, s.bounds(), s);
    } else {
        // One row is filled and copied to the others: a loop over every
        // pixel of a large box is what instrumented builds pay most for here.
        std::fill_n(px, bmp->width, art >= 0 ? 0 : ChatColour(background));
        for (int row = 1; row < bmp->height; ++row)
            std::copy_n(px, bmp->width, px + static_cast<size_t>(row) * bmp->width);
    }

    // The lines in view ink only a band of the box (a chat box's few lines
    // sit at its bottom): the scratch holds that band, with the outline's row
    // above and below it.
    const Rect clip{2, 0, width - 2, height};
    const bool wrap = wordWrap != 0;
    auto eachLineInView = [this](auto&& fn) {
        // Starts at the newest line's bottom edge and steps up by each height. With range 118,
        // height 100 and offset 100 the start is 118, so a newest line of 18 has its top at 100,
        // just out of view, and is skipped. A line cut by the top edge is still passed on before
        // the walk ends.
        int yy = range + height - scrollOffset;
        for (Line* l = lastLine; l; l = l->previous) {
            yy -= l->height;
            if (yy < height)
                fn(*l, yy);
            if (yy < 0)
                break;
        }
    };
    // An inverted start, so that the first line sets both ends; with no line in view the band
    // stays empty and nothing is allocated, unless the picture is a single row.
    int bandTop = bmp->height, bandBottom = 0;
    eachLineInView([&](const Line& l, int top) {
        const InkRows rows = LineInkRows(l, wrap, width - 4);
        bandTop = std::min(bandTop, top + rows.top);
        bandBottom = std::max(bandBottom, top + rows.bottom);
    });
    bandTop = std::max(bandTop - 1, 0);
    bandBottom = std::min(bandBottom + 1, std::min<int>(bmp->height, height));
    if (bandTop < bandBottom) {
        const int bandRows = bandBottom - bandTop;
        std::vector<uint16_t> ink(static_cast<size_t>(bmp->width) * bandRows, 0);
        const Surface scratch = Surface::Plain(ink.data(), bmp->width, bandRows);
        // Moves the box's clip into band rows. With bandTop 63 a line at row 64 is drawn at
        // scratch row 1 and copied back to row 64.
        const Rect bandClip{clip.left, clip.top - bandTop, clip.right, clip.bottom - bandTop};
        eachLineInView([&](const Line& l, int top) {
            DrawLineInto(scratch, l, wrap, width - 4, 2, top - bandTop, bandClip);
        });
        OutlineGlyphPixels(ink.data(), bmp->width, bandRows, 1);
        for (int row = 0; row < bandRows; ++row) {
            const uint16_t* from = ink.data() + static_cast<size_t>(row) * bmp->width;
            uint16_t* to = px + static_cast<size_t>(row + bandTop) * bmp->width;
            for (int qx = std::max(clip.left, 0); qx < std::min<int>(clip.right, bmp->width); ++qx)
                if (from[qx] != 0)
                    to[qx] = from[qx] == 1 ? 0 : from[qx];
        }
    }

    // -1 means no caret. It is drawn straight on the picture after the ink is copied, so it gets
    // no outline, and it is left out when the last line's top is outside the box.
    if (caret != -1 && lastLine) {
        const int top = range - lastLine->height - scrollOffset + height;
        if (top >= 0 && top < height) {
            int cx = 0, cy = 0;
            UnicodeCalcInfoWrappedN(caret, lastLine->text.c_str(), std::max(width - 4, 1), &cx, &cy);
            UnicodeDrawLine(s, u"_", 2 + cx, top + cy, ChatColour(0x7FFF), clip);
        }
    }

    if (highlightMode) {
        int top = 0;
        if (Line* l = LineAtCursor(&top)) {
            // Flips the colour bits only; in the 15-bit format the top bit is kept 0. This comes
            // last so that text and background of the line are inverted together.
            const uint16_t mask = GraphicManager::use565 ? 0xFFFF : 0x7FFF;
            for (int py = std::max(top, 0); py < std::min(top + l->height, height); ++py)
                for (int qx = 2; qx < width - 2; ++qx) {
                    uint16_t& p = px[static_cast<size_t>(py) * bmp->width + qx];
                    p = static_cast<uint16_t>(~p & mask);
                }
        }
    }
}

// Uses the cursor's present position, not an event's, because the layout runs later than the mouse
// move. The walk uses the same edges as LayOutNow, so the line found is the one seen under the
// pointer.
ChatTextBox::Line* ChatTextBox::LineAtCursor(int* topOut)
{
    int px = 0, py = 0;
    MouseManager::GetCursorPos(&px, &py);
    ScreenToGumpCoords(&px, &py);
    if (!HitTest(px, py))
        return nullptr;
    int b = range + height - scrollOffset;
    for (Line* l = lastLine; l; l = l->previous) {
        const int t = b - l->height;
        if (t < height && t <= py && py < b) {
            if (topOut)
                *topOut = t;
            return l;
        }
        // This line already reaches above the box, so older ones are out of view.
        if (t < 0)
            return nullptr;
        b = t;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the edit line

std::u16string ChatTextBox::GetText() const { return lastLine ? lastLine->text : std::u16string(); }

// Reads lastLine, the line being edited.
int ChatTextBox::GetFirstLineHeight() const { return lastLine ? lastLine->height : 0; }

int ChatTextBox::GetTextWidth()
{
    if (!lastLine)
        return 0;
    TextSettings settings(*this);
    const int w = UnicodeStringWidth(lastLine->text.c_str());
    // Adds the margin of 2 pixels on each side: 50 becomes 54, while empty text stays 0.
    return w == 0 ? 0 : w + 4;
}

void ChatTextBox::MoveCaretToEnd()
{
    caret = lastLine ? static_cast<int>(lastLine->text.size()) : 0;
    Relayout();
}

// A final '$' stands for Enter. Only one is removed: "hi$" is submitted as "hi", and "hi$$" as
// "hi$".
void ChatTextBox::ApplyDollarRule(std::u16string& text, bool* submit)
{
    *submit = !text.empty() && text.back() == u'$';
    if (*submit)
        text.pop_back();
}

void ChatTextBox::SetText(const char16_t* text)
{
    if (!lastLine)
        AddText(u"", 0, 0, -1, -1, nullptr);
    std::u16string t = text ? text : u"";
    bool submit = false;
    ApplyDollarRule(t, &submit);
    lastLine->text = t;
    RemeasureLastLine();
    // Submitting must be the last step, because the parent may delete the box while handling it.
    // HandleKey asks for the layout itself.
    if (submit)
        HandleKey(13);
    else
        Relayout();
}

void ChatTextBox::AppendText(const char16_t* text)
{
    if (!lastLine)
        AddText(u"", 0, 0, -1, -1, nullptr);
    std::u16string t = text ? text : u"";
    bool submit = false;
    ApplyDollarRule(t, &submit);
    lastLine->text += t;
    RemeasureLastLine();
    if (submit)
        HandleKey(13);
    else
        Relayout();
}

void ChatTextBox::HandleKey(int key)
{
    if (!lastLine)
        AddText(u"", 0, 0, -1, -1, nullptr);
    std::u16string& text = lastLine->text;
    const int length = static_cast<int>(text.size());
    // Brings a hidden caret (-1), or one left beyond a text that has become shorter, back into the
    // text before it is used as an index.
    caret = std::clamp(caret, 0, length);
    switch (key) {
    case 9:
        return;
    case 27:
        CGumpManager::KillFocusGump();
        return;
    case 8:
        if (caret > 0) {
            --caret;
            text.erase(static_cast<size_t>(caret), 1);
            RemeasureLastLine();
        }
        break;
    case kDelete:
        if (caret < length) {
            text.erase(static_cast<size_t>(caret), 1);
            RemeasureLastLine();
        }
        break;
    case 13: {
        ChatGumpBase* p = ChatParentOf(this);
        // A copy, because text refers to the line itself, which the parent may change or delete
        // during the call.
        const std::u16string sent = text;
        // A parent that returns false refuses the line: text and caret stay as they are for
        // further editing.
        if (p && !p->OnTextSubmit(sent.c_str(), this))
            return;
        if (!CGumpManager::IsLive(this))
            return;
        caret = 0;
        // The sent line stays as history and a blank one with its colours becomes the edit line.
        // With maxLines 1 the same line is emptied and reused; its colours are safe, as they were
        // passed by value.
        AddText(u"", lastLine->colour, lastLine->rangeColour, lastLine->rangeStart, lastLine->rangeEnd, nullptr);
        break;
    }
    case kHome:
    case kUp:
        caret = 0;
        break;
    case kEnd:
    case kDown:
        caret = length;
        break;
    case kLeft:
        if (caret > 0)
            --caret;
        break;
    case kRight:
        if (caret < length)
            ++caret;
        break;
    default: {
        if (key <= 0 || key >= kKeyBase)
            return;
        bool glyph = false;
        {
            // Whether a glyph exists depends on the font, so the question is asked under the box's
            // settings. Characters the font lacks, and those beyond kMaxEditLength, are dropped.
            TextSettings settings(*this);
            glyph = UnicodeHasGlyph(key);
        }
        if (!glyph || length >= kMaxEditLength)
            return;
        text.insert(static_cast<size_t>(caret), 1, static_cast<char16_t>(key));
        ++caret;
        RemeasureLastLine();
        break;
    }
    }
    Relayout();
}

void ChatTextBox::OnKillFocus()
{
    caret = -1;
    Relayout();
}

// ---------------------------------------------------------------- mouse

void ChatTextBox::OnLButtonDown(int px, int py)
{
    if (!highlightMode)
        ForwardLButtonDownToParent(this, px, py);
}

void ChatTextBox::OnLButtonUp(int px, int py)
{
    if (!highlightMode) {
        ForwardLButtonUpToParent(this, px, py);
        return;
    }
    // Capture is given up before the parent is told, since the box may no longer exist afterwards.
    MouseManager::SetCapture(nullptr);
    if (Line* l = LineAtCursor(nullptr))
        if (ChatGumpBase* p = ChatParentOf(this)) {
            const std::u16string chosen = l->text; // the parent may delete this box
            p->OnChildNotify(chosen.c_str(), this);
        }
}

// The inverted line is part of the picture, so following the pointer takes a new layout; the
// coordinates are not needed, as LineAtCursor asks for the cursor itself.
void ChatTextBox::HandleMouseMove(int, int)
{
    if (highlightMode)
        Relayout();
}

void ChatTextBox::HandleMouseMoveAway()
{
    if (highlightMode)
        Relayout();
}

void ChatTextBox::HandleMouseMoveCaptured(int px, int py)
{
    if (highlightMode)
        Relayout();
    else
        ForwardCapturedMoveToParent(this, px, py);
}

// ---------------------------------------------------------------- line callbacks

namespace {

template <class Box> void AddNamedLine(Box* box, std::u16string& buffer, const char16_t* name, const char16_t* text)
{
    // Both inputs are copied before the buffer is written, so either may point into the buffer.
    // Null counts as empty. "Ann" and "hi" give "Ann: hi"; one alone is added without the colon.
    const std::u16string n = name ? name : u"", t = text ? text : u"";
    if (!box || (n.empty() && t.empty()))
        return;
    buffer.reserve(n.size() + t.size() + 2 + 8);
    buffer = n;
    if (!n.empty() && !t.empty())
        buffer += u": ";
    buffer += t;
    box->AddText(buffer.c_str(), configSettings().chatColorText, 0, -1, -1, CApp::languageCode);
}

} // namespace

void AddChatLineCallback(ChatTextBox* box, int, const char16_t* name, const char16_t* text)
{
    AddNamedLine(box, ChatTextBox::lineBuffer, name, text);
}

void AddGMChatLineCallback(GMChatTextBox* box, int, const char16_t* name, const char16_t* text)
{
    AddNamedLine(box, GMChatTextBox::lineBuffer, name, text);
}
