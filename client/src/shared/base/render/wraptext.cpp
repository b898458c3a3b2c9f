/*
 * Splits 8-bit text into lines that fit a pixel width, then draws, measures or maps character
 * positions over those lines. BreakIndex picks each break, and FontWrapCursor::next turns it into
 * a Line and moves on through the text. A cursor runs forward once, so every operation that lays
 * out text builds its own and loops until next returns false. FindWrapPosition needs just the
 * first break and calls BreakIndex directly.
 */
#include "render/wraptext.h"

#include "report/report.h"

#include <algorithm>
#include <cstring>

int FontCutLength(const char* text, const char* operation)
{
    size_t n = std::strlen(text);
    // The logged size counts the terminator, so it is one more than the character count.
    if (n > static_cast<size_t>(FontManager::kMaxTextLength)) {
        KSReport::message("FontManager::%s - OVERFLOW: msg is %d bytes\n", operation,
                          static_cast<int>(std::min<size_t>(n + 1, INT32_MAX)));
        return FontManager::kMaxTextLength;
    }
    return static_cast<int>(n);
}

// ---- FontWrapCursor --------------------------------------------------------------

FontWrapCursor::FontWrapCursor(const CFont& font, const char* text, int length, int wrapWidth, int indent)
    : m_font(font), m_text(text ? text : ""), m_length(text ? std::clamp(length, 0, FontManager::kMaxTextLength) : 0),
      m_width(wrapWidth), m_indent(std::clamp(indent, 0, kMaxIndent))
{
}

int FontWrapCursor::BreakIndex(const CFont& font, const char* text, int length, int wrapWidth)
{
    int candidate = -1;
    // 64 bits wide because FindWrapPosition passes text that was not cut to kMaxTextLength.
    int64_t sum = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The candidate is set before the space's own width is added, so a space that overflows
        // still breaks just before itself. With 5-pixel glyphs and width 17, "ab cd" reaches 20 at
        // index 3 and returns 1, the 'b'.
        if (c == ' ' && i > 1)
            candidate = i - 1;
        sum += font.width(c);
        if (sum > wrapWidth)
            return candidate != -1 ? candidate : i - 1;
    }
    return -1;
}

// Copies the indent and the whole remaining text into the line, breaks that, then cuts it at the
// break. Empty text still yields one empty last line, and so does a skipped space that was the
// final character.
bool FontWrapCursor::next(Line& line)
{
    if (m_done)
        return false;
    const int pad = m_first ? 0 : m_indent;
    const int rest = m_length - m_pos;
    std::memset(line.text, ' ', static_cast<size_t>(pad));
    std::memcpy(line.text + pad, m_text + m_pos, static_cast<size_t>(rest));
    const int total = pad + rest;
    line.text[total] = 0;
    line.indent = pad;
    line.start = m_pos;
    line.skippedSpace = false;
    m_first = false;

    // The indent is measured with the text, and its spaces can themselves become the break. With
    // indent 4 and a long word, BreakIndex may return 2; count is then 5 rather than 3, so m_pos
    // still advances.
    const int end = BreakIndex(m_font, line.text, total, m_width);
    // Every line takes at least one character of the text.
    const int count = end < 0 ? total : std::max(end + 1, pad + 1);
    if (count >= total) {
        line.length = total;
        line.last = true;
        m_done = true;
        return true;
    }
    line.text[count] = 0;
    line.length = count;
    line.last = false;
    // The indent characters are not part of the text, so they are taken off before advancing.
    m_pos += count - pad;
    if (m_pos < m_length && m_text[m_pos] == ' ') {
        ++m_pos;
        line.skippedSpace = true;
    }
    return true;
}

// ---- FontManager: wrapped text ---------------------------------------------------

namespace {

const CFont* fontOf(int font) { return FontManager::GetFont(font); }

// Positions 0..length of the layout without indent: xs[i], ys[i] is where
// character i lands (length: after the last character).
void layoutPositions(int font, const CFont& f, const char* text, int length, int wrapWidth, int* xs, int* ys)
{
    FontWrapCursor cursor(f, text, length, wrapWidth, 0);
    FontWrapCursor::Line line;
    int y = 0;
    while (cursor.next(line)) {
        int x = 0;
        // A last line also records the position after its final character.
        const int count = line.last ? length - line.start : line.length;
        for (int j = 0; j <= count; ++j) {
            const int pos = line.start + j;
            // Without a dropped space, position start + count is the first character of the next
            // line, which records it itself. A dropped space belongs to no line, so it is recorded
            // here at the end of this one.
            if (pos > length || (j == count && !line.last && !line.skippedSpace))
                break;
            xs[pos] = x;
            ys[pos] = y;
            if (j < count)
                x += f.width(static_cast<unsigned char>(text[pos]));
        }
        int height = 0;
        FontManager::CalcInfo(font, line.text, nullptr, &height, nullptr);
        y += height;
    }
}

} // namespace

int FontManager::DrawstringBuf(int x, int y, int font, int hue, const char* text, int wrapWidth, const Surface& dest,
                               const Rect& clip, int indent, int lineStep, bool centre)
{
    const CFont* f = fontOf(font);
    if (!f || !text)
        return 0;
    const int n = FontCutLength(text, "DrawstringBuf");
    FontWrapCursor cursor(*f, text, n, wrapWidth, indent);
    FontWrapCursor::Line line;
    int total = 0;
    while (cursor.next(line)) {
        int width = 0, height = 0, baseline = 0;
        CalcInfo(font, line.text, &width, &height, &baseline);
        // With x 10, wrapWidth 100 and a 60-pixel line, the pen starts at 30. A line wider than
        // wrapWidth starts left of x.
        int pen = centre ? x + (wrapWidth - width) / 2 : x;
        const int base = y + total + baseline;
        for (int i = 0; i < line.length; ++i) {
            int w = f->DrawChar(pen, base, hue, static_cast<unsigned char>(line.text[i]), dest, clip);
            // A zero advance ends this line only; later lines are still drawn and the height still
            // counts.
            if (w == 0)
                break;
            pen += w;
        }
        // A nonzero lineStep replaces the measured height, so the returned total then differs from
        // CalcInfoWrap's height.
        total += lineStep != 0 ? lineStep : height;
    }
    return total;
}

int FontManager::CalcInfoWrap(int font, const char* text, int wrapWidth, int* width, int* height, int* baseline,
                              int indent)
{
    const CFont* f = fontOf(font);
    int widest = 0, sum = 0, base = 0;
    if (f && text) {
        const int n = FontCutLength(text, "CalcInfoWrap");
        FontWrapCursor cursor(*f, text, n, wrapWidth, indent);
        FontWrapCursor::Line line;
        while (cursor.next(line)) {
            int w = 0, h = 0, b = 0;
            CalcInfo(font, line.text, &w, &h, &b);
            widest = std::max(widest, w);
            sum += h;
            // Keeps the first nonzero baseline, normally that of the first line.
            if (base == 0)
                base = b;
        }
    }
    // The outputs are written even for a missing font or null text, as zeros.
    if (width)
        *width = widest;
    if (height)
        *height = sum;
    if (baseline)
        *baseline = base;
    return f && text ? 1 : 0;
}

int FontManager::FindWrapPosition(int font, const char* text, int width)
{
    const CFont* f = fontOf(font);
    if (!f || !text)
        return -1;
    // The text is not cut to kMaxTextLength here, just limited to what an int holds.
    const size_t n = std::strlen(text);
    return FontWrapCursor::BreakIndex(*f, text, static_cast<int>(std::min<size_t>(n, INT32_MAX)), width);
}

void FontManager::GetStringWrapEndXY(int font, int position, const char* text, int wrapWidth, int* x, int* y)
{
    int px = 0, py = 0;
    const CFont* f = fontOf(font);
    if (text)
        KSReport::message("FontManager::GetStringWrapEndXY - msg is %d bytes\n",
                          static_cast<int>(std::min<size_t>(std::strlen(text) + 1, INT32_MAX)));
    // Position 0 or below stays at 0, 0, and a position past the cut text is moved to its end.
    if (f && text && position > 0) {
        const int n = FontCutLength(text, "GetStringWrapEndXY");
        int xs[kMaxTextLength + 1] = {}, ys[kMaxTextLength + 1] = {};
        layoutPositions(font, *f, text, n, wrapWidth, xs, ys);
        const int p = std::min(position, n);
        px = xs[p];
        py = ys[p];
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}

int FontManager::FitStringInBox(int font, const char* text, int wrapWidth, int maxWidth, int maxHeight)
{
    const CFont* f = fontOf(font);
    if (!f || !text)
        return 0;
    const int n = FontCutLength(text, "FitStringInBox");
    int xs[kMaxTextLength + 1] = {}, ys[kMaxTextLength + 1] = {};
    layoutPositions(font, *f, text, n, wrapWidth, xs, ys);
    // Searches from the end because x restarts on each line, so a later position can fit where an
    // earlier one does not. With "ab cd" in 5-pixel glyphs wrapped at 17, maxWidth 4 and room for
    // the second line's y, the result is 3, the 'c' at x 0, although 'b' at x 5 is too far right.
    for (int i = n; i > 0; --i)
        if (xs[i] <= maxWidth && ys[i] <= maxHeight)
            return i;
    return 0;
}
