/*
 * Parses a small HTML dialect into styled runs and lays them out on a 16-bit bitmap. The
 * constructor takes title, colours and margins from the head, then ParseBody recurses once for
 * each open tag and adds runs that hold their own text, colour, style and link number. Render
 * wraps and paints the runs and records where links lie, so HitLink depends on the last Render.
 * CharIndexAt and CaretPosition walk the first run with similar wrapping to turn points into text
 * positions and back. Measuring uses the global font state, which StyleGuard restores, and caches
 * that each entry point resets first.
 */
#include "gumps/htmldoc.h"

#include "unicode/unitext.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/unifont.h"

#include <algorithm>

namespace {

constexpr uint32_t kSmall = 0x2, kBig = 0x4, kItalic = 0x8, kBold = 0x10, kUnderline = 0x20, kEm = 0x40;
// kHeadings covers six bits, one for each level: H1 is 0x100, H2 0x200, up to H6 at 0x2000.
constexpr uint32_t kStrong = 0x80, kHeadings = 0x3F00, kRight = 0x4000, kCentre = 0x8000, kLinkStyle = 0x10000;

// Comparing the lengths first keeps a mere prefix from matching.
bool EqualsNoCase(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && UnicodeStrNICmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Chooses a style for measuring and drawing; the font follows it.
struct StyleGuard {
    StyleGuard() : font(UnicodeGetFont()), style(UnicodeGetStyle()) {}
    // The style goes back first because choosing it also changes the font; in the other order the
    // saved font would be lost.
    ~StyleGuard()
    {
        UnicodePushStyle(style);
        UnicodeSetFont(font);
    }
    int font;
    uint32_t style;
};

} // namespace

// One list for the whole program, so a link followed in one document shows as visited in the
// others.
VisitedPages& HtmlVisitedPages()
{
    static VisitedPages pages;
    return pages;
}

// The slots are used in a ring, the oldest address being overwritten once kSize is reached. pos is
// taken before count grows, so it names the page before the new one: the third address goes to
// slot 2 and leaves pos at 1, and the first leaves it at -1.
void VisitedPages::Add(const std::u16string& address)
{
    entries[count % kSize] = address;
    pos = count - 1;
    ++count;
}

bool VisitedPages::Contains(const std::u16string& href) const
{
    // count goes on growing past kSize, so it is limited here to the slots that exist.
    for (int v = 0; v < std::min(count, kSize); ++v)
        if (EqualsNoCase(entries[v], href))
            return true;
    return false;
}

void VisitedPages::Clear()
{
    // Swapping with a new string drops the old contents along with their storage, which assigning
    // an empty string need not do.
    for (int v = 0; v < std::min(count, kSize); ++v)
        std::u16string().swap(entries[v]);
    count = 0;
    pos = -1;
}

// A null text counts as empty. m_text is a working copy that parsing cuts and overwrites; the runs
// hold copies of their parts, so it can be freed at the end. Plain text skips the parser and
// becomes a single run, tags included.
HTMLDocument::HTMLDocument(const char16_t* text, int documentFlags, int defaultTextColour)
    : textColour(defaultTextColour), flags(documentFlags)
{
    m_text = text ? text : u"";
    if (flags & kPlainText) {
        AddRun(0, m_text.size(), Scope{});
    } else {
        ParseHead();
        ParseBody(0, Scope{}, 0);
    }
    m_text.clear();
    m_text.shrink_to_fit();
}

// Compares a prefix and not a whole word: "B" also matches at BIG or BR. Callers must therefore
// test longer names before shorter ones. Running off the end of the text is a mismatch.
bool HTMLDocument::At(size_t pos, const char16_t* word) const
{
    // A character at a time, A-Z without regard to case: most places differ
    // within the first two.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    for (size_t k = 0; word[k]; ++k)
        if (pos + k >= m_text.size() || upper(m_text[pos + k]) != upper(word[k]))
            return false;
    return true;
}

// The '>' that ends the tag starting at pos (quoted '>' skipped when asked), or npos.
size_t HTMLDocument::TagEnd(size_t pos, bool quoted) const
{
    bool inQuotes = false;
    for (size_t i = pos; i < m_text.size(); ++i) {
        const char16_t c = m_text[i];
        if (quoted && c == u'\\') {
            ++i;
        } else if (quoted && c == u'"') {
            inQuotes = !inQuotes;
        } else if (c == u'>' && !inQuotes) {
            return i;
        }
    }
    return std::u16string::npos;
}

// Returns the position just after the name, or npos. This is a plain text search that also finds
// the name inside a longer word or a value, which is why ParseHead has to tell LINK from VLINK.
size_t HTMLDocument::FindAttribute(size_t from, size_t to, const char16_t* name) const
{
    const size_t n = UnicodeStrLen(name);
    for (size_t p = from; p + n <= to; ++p)
        if (At(p, name))
            return p + n;
    return std::u16string::npos;
}

// A colour name or number at the first position from `from` that gives one.
// Each position reads only what can still decide: a name's few letters, a
// decimal number until it is too large; "#" always gives a colour.
int HTMLDocument::ColourAfter(size_t from, size_t to) const
{
    to = std::min(to, m_text.size());
    for (size_t p = from; p < to; ++p) {
        const char16_t c = m_text[p];
        if (c == u'#') {
            const std::u16string rest = m_text.substr(p, to - p);
            return UnicodeParseColor(rest.c_str());
        }
        if (UnicodeIsDigit(c)) {
            // As UnicodeParseColor reads it: a "-" anywhere negates, "+" is
            // skipped; past 0x7FFF no later character brings it back.
            long v = 0;
            bool negative = false;
            for (size_t q = p; q < to && v <= 0x7FFF; ++q) {
                if (m_text[q] == u'-')
                    negative = !negative;
                else if (UnicodeIsDigit(m_text[q]))
                    v = v * 10 + (m_text[q] - u'0');
                else if (m_text[q] != u'+')
                    break;
            }
            // A number that is negative or above 0x7FFF, the largest 15-bit colour, is refused,
            // and the search goes on at the next character.
            if ((!negative || v == 0) && v <= 0x7FFF)
                return static_cast<int>(v);
            continue;
        }
        // Zero-filled and one longer than the longest name, so the copy is terminated even when it
        // is full.
        char16_t name[kUnicodeColourNameMax + 1] = {};
        for (size_t q = 0; q < kUnicodeColourNameMax && p + q < to; ++q)
            name[q] = m_text[p + q];
        const int named = UnicodeColorByName(name);
        if (named >= 0 && named <= 0x7FFF)
            return named;
    }
    return -1;
}

// Reads the first run of digits and returns -1 when there is none. A sign is skipped like other
// characters, so "-5" gives 5. Reading stops once the value reaches 100000, so a long row of
// digits cannot overflow; the largest result is 999999.
int HTMLDocument::NumberAfter(size_t from, size_t to) const
{
    for (size_t p = from; p < to; ++p) {
        if (!UnicodeIsDigit(m_text[p]))
            continue;
        long v = 0;
        while (p < to && UnicodeIsDigit(m_text[p]) && v < 100000)
            v = v * 10 + (m_text[p++] - u'0');
        return static_cast<int>(v);
    }
    return -1;
}

// Returns what stands between the first pair of quotes, with a backslash taking the next character
// literally. A value without quotes gives an empty string, an unclosed one runs to the end of the
// range, and characters beyond kMaxHref are dropped.
std::u16string HTMLDocument::QuotedAfter(size_t from, size_t to) const
{
    to = std::min(to, m_text.size());
    size_t p = from;
    while (p < to && m_text[p] != u'"')
        ++p;
    std::u16string out;
    if (p >= to)
        return out;
    for (++p; p < to && m_text[p] != u'"'; ++p) {
        if (m_text[p] == u'\\' && p + 1 < to)
            ++p;
        if (out.size() < static_cast<size_t>(kMaxHref))
            out.push_back(m_text[p]);
    }
    return out;
}

// Picks out the title and the attributes of the body tag, then cuts m_text down to the body so
// that ParseBody does not see the head. Tags inside quotes or after a backslash are passed over.
void HTMLDocument::ParseHead()
{
    if (flags & (kPlainText | kNoLinks))
        return;
    size_t titleStart = std::u16string::npos, bodyStart = std::u16string::npos, bodyEnd = std::u16string::npos;
    bool quoted = false;
    for (size_t i = 0; i < m_text.size(); ++i) {
        const char16_t c = m_text[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (c != u'<' || quoted)
            continue;
        if (At(i, u"<TITLE")) {
            const size_t end = TagEnd(i, false);
            if (end == std::u16string::npos)
                break;
            titleStart = end + 1;
            // Together with the loop's own step, this continues just after the '>'.
            i = end;
        } else if (At(i, u"</TITLE") && titleStart != std::u16string::npos) {
            title = m_text.substr(titleStart, std::min(i - titleStart, static_cast<size_t>(kMaxTitle)));
            titleStart = std::u16string::npos;
        } else if (At(i, u"<BODY")) {
            const size_t end = TagEnd(i, false);
            if (end == std::u16string::npos)
                break;
            struct {
                const char16_t* name;
                int* colour;
            } colours[] = {{u"TEXT", &textColour},
                           {u"BGCOLOR", &backgroundColour},
                           {u"VLINK", &visitedLinkColour},
                           {u"LINK", &linkColour}};
            for (auto& a : colours) {
                size_t at = FindAttribute(i + 5, end, a.name);
                // "LINK" is also the end of "VLINK": take the first that stands alone.
                while (at != std::u16string::npos && a.colour == &linkColour && at >= 6 && m_text[at - 5] == u'V')
                    at = FindAttribute(at, end, a.name);
                if (at == std::u16string::npos)
                    continue;
                // ColourAfter gives -1 when it finds no colour, and the default then stays in
                // place.
                const int v = ColourAfter(at, end);
                if (v >= 0)
                    *a.colour = v;
            }
            struct {
                const char16_t* name;
                int* margin;
            } margins[] = {{u"TOPMARGIN", &topMargin},
                           {u"BOTTOMMARGIN", &bottomMargin},
                           {u"LEFTMARGIN", &leftMargin},
                           {u"RIGHTMARGIN", &rightMargin}};
            for (auto& m : margins) {
                const size_t at = FindAttribute(i + 5, end, m.name);
                const int v = at == std::u16string::npos ? -1 : NumberAfter(at, end);
                // The cap keeps the layout sums small whatever number the page gives.
                if (v >= 0)
                    *m.margin = std::min(v, 4096);
            }
            bodyStart = end + 1;
            i = end;
        } else if (At(i, u"</BODY")) {
            bodyEnd = i;
            break;
        }
    }
    // Without a body tag the text stays whole, so a bare fragment works as a document. A body that
    // is not closed runs to the end of the text.
    if (bodyStart != std::u16string::npos) {
        const size_t end = bodyEnd == std::u16string::npos || bodyEnd < bodyStart ? m_text.size() : bodyEnd;
        m_text = m_text.substr(bodyStart, end - bodyStart);
    }
}

// Text past the run limit is dropped. An empty range still adds a run, so an empty document has a
// first run that the box can edit.
void HTMLDocument::AddRun(size_t from, size_t to, const Scope& scope)
{
    if (runs.size() >= static_cast<size_t>(kMaxRuns))
        return;
    HTMLRun r;
    r.text = from < to ? m_text.substr(from, to - from) : std::u16string();
    r.colour = scope.colour;
    // When both flags are set, bold wins over italic.
    r.style = scope.style | ((flags & kAllBold) ? kBold : (flags & kAllItalic) ? kItalic : 0);
    r.link = scope.link;
    r.indent = scope.indent;
    runs.push_back(std::move(r));
}

// Parses one scope, from pos to its own closing tag or the end of the text, and returns where the
// caller is to go on. The text before each tag becomes a run in the scope's style; an opening tag
// copies the scope, changes the copy and recurses, so a style ends by itself when the call
// returns.
size_t HTMLDocument::ParseBody(size_t pos, const Scope& scope, int depth)
{
    size_t runStart = pos;
    bool quoted = false;
    size_t i = pos;
    while (i < m_text.size()) {
        const char16_t c = m_text[i];
        // Steps over the next character as well, so an escaped '<' or quote is not acted on.
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (c != u'<' || quoted) {
            ++i;
            continue;
        }
        const bool blockEnd = At(i, u"</CENTER") || At(i, u"</DIV") || At(i, u"</P") || At(i, u"</BQ");
        if (blockEnd) {
            // The '<' is overwritten with a newline that belongs to the run being closed, so
            // "Hi</P>" ends in the run "Hi" plus a line end. The tag's name behind it is still
            // intact for the tests below.
            m_text[i] = u'\n';
            AddRun(runStart, i + 1, scope);
        } else {
            AddRun(runStart, i, scope);
        }
        const size_t name = i + 1;
        // A link inside a link is not opened, since a run carries a single link number.
        const bool isLink = At(name, u"A") && !(flags & kNoLinks) && scope.link < 0 &&
                            links.size() < static_cast<size_t>(kMaxLinks);
        // For a link, a '>' inside quotes is skipped, so an address may contain one.
        const size_t close = TagEnd(name, isLink);
        if (close == std::u16string::npos) {
            m_ended = true; // a tag without its '>' ends the document
            return m_text.size();
        }
        Scope inner = scope;
        bool opens = true, atClose = false;
        const char16_t* tag = u"";
        if (At(name, u"/")) {
            // A closing tag that does not match this scope is ignored and the scope goes on: in
            // "<I>x</B>y</I>" the y is still italic.
            const size_t n = UnicodeStrLen(scope.name);
            if (name + 1 + n <= m_text.size() && UnicodeStrNICmp(m_text.c_str() + name + 1, scope.name, n) == 0)
                return close + 1;
            runStart = i = close + 1;
            continue;
        }
        // Limits the recursion. Tags nested deeper are dropped, but their text is kept in the
        // current style.
        if (depth >= kMaxDepth) {
            opens = false;
        } else if (At(name, u"BASEFONT")) {
            tag = u"BASEFONT";
            const size_t size = FindAttribute(name + 8, close, u"SIZE");
            if (size != std::u16string::npos) {
                // Sizes 1 to 3 are small, 4 is normal and 5 or more is big. The words count as 7
                // and 1, and SIZE without a usable value gives 4. A minus sign gives 0, which fits
                // no branch below and leaves the style as it was.
                int n = 4;
                for (size_t p = size; p < close; ++p) {
                    if (At(p, u"BIG")) {
                        n = 7;
                        break;
                    }
                    if (At(p, u"SMALL")) {
                        n = 1;
                        break;
                    }
                    if (UnicodeIsDigit(m_text[p]) || m_text[p] == u'-') {
                        n = m_text[p] == u'-' ? 0 : NumberAfter(p, close);
                        break;
                    }
                }
                if (n >= 1 && n <= 3)
                    inner.style = (inner.style | kSmall) & ~kBig;
                else if (n == 4)
                    inner.style &= ~(kSmall | kBig);
                else if (n >= 5)
                    inner.style = (inner.style | kBig) & ~kSmall;
            }
            const size_t colour = FindAttribute(name + 8, close, u"COLOR");
            if (colour != std::u16string::npos) {
                const int v = ColourAfter(colour, close);
                if (v >= 0)
                    inner.colour = v;
            }
        } else if (At(name, u"STRONG")) {
            tag = u"STRONG";
            inner.style = (inner.style | kStrong) & ~kEm;
        } else if (At(name, u"CENTER")) {
            tag = u"CENTER";
            inner.style = (inner.style | kCentre) & ~kRight;
            atClose = true;
        } else if (At(name, u"SMALL")) {
            tag = u"SMALL";
            inner.style = (inner.style | kSmall) & ~kBig;
        } else if (At(name, u"BIG")) {
            tag = u"BIG";
            inner.style = (inner.style | kBig) & ~kSmall;
        } else if (At(name, u"DIV") || At(name, u"P")) {
            tag = At(name, u"DIV") ? u"DIV" : u"P";
            const size_t align = FindAttribute(name + 1, close, u"ALIGN");
            if (align != std::u16string::npos) {
                // Skips to the value itself, whether it is written with or without quotes and
                // spaces.
                size_t p = align;
                while (p < close && (m_text[p] == u' ' || m_text[p] == u'=' || m_text[p] == u'"'))
                    ++p;
                // Both bits are cleared first, so a value other than CENTER or RIGHT returns the
                // block to the left inside a centred scope.
                inner.style &= ~(kCentre | kRight);
                if (At(p, u"CENTER"))
                    inner.style |= kCentre;
                else if (At(p, u"RIGHT"))
                    inner.style |= kRight;
            }
            atClose = true;
        } else if (At(name, u"BQ")) {
            tag = u"BQ";
            inner.colour = 0x1E0;
            // Nested quotes move in by 20 pixels at a time and stop at 400, which is twenty
            // levels.
            inner.indent = std::min(scope.indent + 20, 400);
            atClose = true;
        } else if (At(name, u"BR")) {
            // Turns the '>' into the line break and lets the next run start with it. The tag opens
            // no scope, so the style is unchanged.
            m_text[close] = u'\n';
            runStart = close;
            i = close + 1;
            continue;
        } else if (At(name, u"EM")) {
            tag = u"EM";
            inner.style = (inner.style | kEm) & ~kStrong;
        } else if (At(name, u"H") && name + 1 < m_text.size() && m_text[name + 1] >= u'1' && m_text[name + 1] <= u'6') {
            static const char16_t* const kNames[] = {u"H1", u"H2", u"H3", u"H4", u"H5", u"H6"};
            const int level = m_text[name + 1] - u'1';
            tag = kNames[level];
            // A heading replaces an outer one instead of adding to it. H3 gives level 2 and so the
            // bit 0x400.
            inner.style = (inner.style & ~kHeadings) | (0x100u << level);
        } else if (At(name, u"B")) {
            // BASEFONT, BIG, BQ and BR have been tested by now. Placed before them, this test
            // would take them too, as At compares a prefix.
            tag = u"B";
            inner.style |= kBold;
        } else if (At(name, u"I")) {
            tag = u"I";
            inner.style |= kItalic;
        } else if (At(name, u"U")) {
            tag = u"U";
            inner.style |= kUnderline;
        } else if (isLink) {
            tag = u"A";
            HTMLLink link;
            link.internal = FindAttribute(name + 1, close, u"INT") != std::u16string::npos;
            const size_t n = FindAttribute(name + 1, close, u"NAME");
            if (n != std::u16string::npos)
                link.name = QuotedAfter(n, close);
            const size_t h = FindAttribute(name + 1, close, u"HREF");
            if (h != std::u16string::npos)
                link.href = QuotedAfter(h, close);
            // The index the link gets from the push_back below. An anchor without an address keeps
            // its number, so that its place is recorded, but not the link colour and underline.
            inner.link = static_cast<int>(links.size());
            if (!link.href.empty())
                inner.style |= kLinkStyle;
            links.push_back(std::move(link));
        } else {
            opens = false;
        }
        if (!opens) {
            runStart = i = close + 1;
            continue;
        }
        inner.name = tag;
        size_t start = close + 1;
        if (atClose) {
            // The '>' becomes a newline at the head of the inner text, so the block starts on a
            // line of its own: "<P>Hi</P>" yields the run newline, "Hi", newline.
            m_text[close] = u'\n';
            start = close;
        }
        const size_t stop = ParseBody(start, inner, depth + 1);
        if (m_ended || tag == std::u16string_view(u"BASEFONT"))
            return stop; // a base font takes the rest of its scope
        runStart = i = stop;
    }
    // The end of the text closes the scopes still open, each adding what is left since its last
    // tag.
    AddRun(runStart, m_text.size(), scope);
    return m_text.size();
}

// ---- layout ----

uint32_t HTMLDocument::EffectiveStyle(const HTMLRun& run) const { return run.style; }

// Selecting a style is skipped when it is already current, which holds just as long as m_selected
// matches the global state; hence the reset to 0xFFFFFFFF before each layout. The style stays
// selected afterwards, and Render relies on this for its glyphs.
int HTMLDocument::Width(char16_t c, uint32_t style) const
{
    if (m_selected != style) {
        UnicodePushStyle(style);
        m_selected = style;
    }
    return UnicodeCharWidth(c);
}

// Width from a position to the next place where the line may break, going on into later runs
// because a word can change style halfway. The last measure is kept: for "hello" measured from 0,
// asking from 2 subtracts the widths of h and e. Without this, a long word would be measured again
// from each of its letters. ForgetMeasures must be called before the text or the font state it was
// based on changes.
int HTMLDocument::WordWidth(size_t run, size_t pos) const
{
    const bool oneRun = (flags & kFirstRunOnly) != 0;
    // A position at the end of a run stands for the start of the next one.
    while (!oneRun && run + 1 < runs.size() && pos >= runs[run].text.size())
        ++run, pos = 0;
    auto before = [](size_t ra, size_t pa, size_t rb, size_t pb) { return ra < rb || (ra == rb && pa < pb); };
    WordRest& w = m_word;
    if (w.valid && !before(run, pos, w.run, w.pos) && before(run, pos, w.endRun, w.endPos)) {
        while (w.run != run || w.pos != pos) {
            if (w.pos >= runs[w.run].text.size()) {
                ++w.run, w.pos = 0;
                continue;
            }
            w.width -= Width(runs[w.run].text[w.pos], runs[w.run].style);
            ++w.pos;
        }
        return w.width;
    }
    w = WordRest{true, run, pos, run, pos, 0};
    for (size_t r = run; r < runs.size(); ++r, pos = 0) {
        const std::u16string& t = runs[r].text;
        w.endRun = r;
        for (size_t i = pos; i < t.size(); ++i) {
            const char16_t c = t[i];
            // The end is left at the space or newline itself, so asking at that position starts a
            // new measure and gives 0.
            w.endPos = i;
            if (c == u' ' || c == u'\n')
                return w.width;
            w.width += Width(c, runs[r].style);
            if (i + 1 < t.size() && UnicodeCanBreak(c, t[i + 1])) {
                w.endPos = i + 1;
                return w.width;
            }
        }
        w.endPos = t.size();
        if (oneRun)
            break;
    }
    return w.width;
}

// Measures up to three characters, stopping at a line end. Render starts the dots of an ellipsis
// when these would no longer fit.
int HTMLDocument::NextCharsWidth(size_t run, size_t pos) const
{
    int w = 0, n = 0;
    for (size_t r = run; r < runs.size() && n < 3; ++r, pos = 0)
        for (size_t i = pos; i < runs[r].text.size() && n < 3; ++i, ++n) {
            if (runs[r].text[i] == u'\n')
                return w;
            w += Width(runs[r].text[i], runs[r].style);
        }
    return w;
}

// Tests the run as one line, indent included and line ends ignored, and stops at the first
// character that reaches the width.
bool HTMLDocument::RunFits(const HTMLRun& run, uint32_t style, int width) const
{
    int w = run.indent;
    for (char16_t c : run.text) {
        if (c == u'\n')
            continue;
        w += Width(c, style);
        if (w >= width)
            return false;
    }
    return true;
}

// Gives the distance from the left margin at which a line starting here begins. Left-aligned text
// just takes its indent; right-aligned and centred text needs the line measured ahead, with the
// same limit Render wraps at. The sums are kept between calls, so a long paragraph is not measured
// again for each line.
int HTMLDocument::LineStartX(size_t run, size_t pos, int available) const
{
    if (run >= runs.size())
        return 0;
    const HTMLRun& first = runs[run];
    if (!(first.style & (kRight | kCentre)))
        return first.indent;
    pos = std::min(pos, first.text.size());
    auto before = [](size_t ra, size_t pa, size_t rb, size_t pb) { return ra < rb || (ra == rb && pa < pb); };
    LineRest& m = m_line;
    // A start at or before where the last measure stopped goes on from there:
    // what fitted from an earlier start fits from a later one.
    if (m.valid && m.indent == first.indent && !before(run, pos, m.run, m.pos) &&
        !before(m.endRun, m.endPos, run, pos)) {
        while (m.run != run || m.pos != pos) {
            if (m.pos >= runs[m.run].text.size()) {
                ++m.run, m.pos = 0;
                continue;
            }
            m.start += Width(runs[m.run].text[m.pos], runs[m.run].style);
            ++m.pos, ++m.startIndex;
        }
    } else {
        m = LineRest{true, first.indent, run, pos, run, pos};
    }
    const long long room = available - first.indent;
    long long width = 0;
    size_t r = m.endRun, i = m.endPos;
    for (;;) {
        // A line that runs on into left-aligned text is not shifted.
        if (r != run && !(runs[r].style & (kRight | kCentre))) {
            m.endRun = r, m.endPos = i;
            return first.indent;
        }
        const std::u16string& t = runs[r].text;
        bool stopped = false;
        for (; i < t.size(); ++i) {
            const char16_t c = t[i];
            // The stored sums count from where the measuring began, so the width of this line is a
            // difference.
            const long long sum = m.end - m.start; // the line before c
            if (c == u'\n') {
                width = sum;
                stopped = true;
                break;
            }
            const int cw = Width(c, runs[r].style);
            if (sum + cw >= room) {
                // A space ends the line before it; a word ends it at the last
                // space, or is the line when it is wider than the line.
                const bool spaced = c != u' ' && m.spaceIndex >= m.startIndex;
                width = c == u' ' ? sum : spaced ? m.afterSpace - m.start : 0;
                if (width == 0 && c != u' ')
                    width = spaced ? m.end + cw - m.afterSpace : sum + cw;
                stopped = true;
                break;
            }
            m.end += cw;
            if (c == u' ') {
                m.afterSpace = m.end;
                m.spaceIndex = m.endIndex;
            }
            ++m.endIndex;
        }
        m.endRun = r, m.endPos = i;
        if (stopped)
            break;
        if ((flags & kFirstRunOnly) || r + 1 >= runs.size()) {
            width = m.end - m.start;
            break;
        }
        ++r, i = 0;
    }
    // A width of 40 in 50 leaves 9 for right alignment and 4 for centring. A line too wide gives a
    // negative offset and starts at the indent.
    long long offset = available - first.indent - width - 1;
    if (!(first.style & kRight))
        offset /= 2;
    return offset < 0 ? first.indent : first.indent + static_cast<int>(offset);
}

// Paints the text that falls inside the clip, but lays out the whole document, since the result is
// the full height including both margins. width is also the number of pixels per row of the
// buffer. Link rectangles are rebuilt as a side effect, in the bitmap's coordinates at this scroll
// position.
int HTMLDocument::Render(uint16_t* pixels, int width, int height, const Rect* clipIn, int scroll, int caret,
                         int selectionEnd, bool fill)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    for (HTMLLink& l : links) {
        l.rects.clear();
        l.y = -1;
    }
    if (runs.empty())
        return 0;
    Rect clip = clipIn ? *clipIn : Rect{0, 0, width, height};
    clip.left = std::clamp(clip.left, 0, width);
    clip.right = std::clamp(clip.right, clip.left, width);
    clip.top = std::clamp(clip.top, 0, height);
    clip.bottom = std::clamp(clip.bottom, clip.top, height);
    if (fill)
        for (int y = clip.top; y < clip.bottom; ++y)
            std::fill(pixels + static_cast<size_t>(y) * width + clip.left,
                      pixels + static_cast<size_t>(y) * width + clip.right, static_cast<uint16_t>(backgroundColour));
    // The first box drawn may come before anything else asked for the fonts
    // (a font file that cannot be opened is fatal there).
    LoadUnicodeFont();
    StyleGuard guard;
    m_selected = 0xFFFFFFFF;
    ForgetMeasures();

    auto plot = [&](int x, int y, uint16_t colour) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            pixels[static_cast<size_t>(y) * width + x] = colour;
    };
    auto invert = [&](int x0, int y0, int w, int h) {
        for (int y = std::max(y0, clip.top); y < std::min(y0 + h, clip.bottom); ++y)
            for (int x = std::max(x0, clip.left); x < std::min(x0 + w, clip.right); ++x)
                pixels[static_cast<size_t>(y) * width + x] = InvertPixel16(pixels[static_cast<size_t>(y) * width + x]);
    };

    const int left = clip.left + leftMargin;
    const int rightLimit = clip.right - rightMargin;
    const int available = rightLimit - left;
    const int firstTop = clip.top + topMargin - scroll;
    int lineTop = firstTop;
    int pen = left;
    // Runs on across the runs and counts line ends too. It is raised before a character is
    // handled, so a selection from 2 to 5 covers k of 3, 4 and 5, which are the characters 2, 3
    // and 4.
    int k = 0; // characters so far
    bool skipping = false, caretDrawn = false;
    const int selLow = std::min(caret, selectionEnd), selHigh = std::max(caret, selectionEnd);
    const bool selection = caret != selectionEnd && caret >= 0 && selectionEnd >= 0;
    const bool compact = UnicodeGetCompactSpacing() != 0;

    const size_t runCount = (flags & kFirstRunOnly) ? std::min<size_t>(1, runs.size()) : runs.size();
    for (size_t r = 0; r < runCount; ++r) {
        HTMLRun& run = runs[r];
        uint32_t style = run.style;
        // A run too wide for one line loses the big font first; if that is not enough, it gets the
        // small one, whether or not it then fits.
        if ((flags & kShrinkToFit) && !RunFits(run, style, available)) {
            if ((style & kBig) && RunFits(run, style & ~kBig, available))
                style &= ~kBig;
            else
                style = (style & ~kBig) | kSmall;
        }
        Width(u' ', style);
        int colour = run.colour < 0 ? textColour : run.colour;
        HTMLLink* link = run.link >= 0 && run.link < static_cast<int>(links.size()) ? &links[run.link] : nullptr;
        if (style & kLinkStyle) {
            const bool visited = link && (link->visited || HtmlVisitedPages().Contains(link->href));
            colour = visited ? visitedLinkColour : linkColour;
        }
        // lineTop already has the scroll taken off, so adding it back gives a position that does
        // not depend on scrolling. Only the first run of a link sets it, and HitLink returns it
        // for jumps to an anchor.
        if (link && link->y == -1)
            link->y = scroll + lineTop;
        int pieceStart = pen;
        // A link that wraps gets one rectangle for each line it touches, so the empty space beside
        // it does not react to clicks.
        auto recordPiece = [&](int right) {
            if (link && link->rects.size() < static_cast<size_t>(kMaxLinkRects) && right > pieceStart)
                link->rects.push_back(Rect{pieceStart, lineTop, std::min(right, clip.right), lineTop + kLineHeight});
        };
        auto newLine = [&](size_t nextPos) {
            lineTop += kLineHeight;
            pen = left + LineStartX(r, nextPos, available);
            // LineStartX may have measured later runs, so this run's style has to be selected
            // again.
            Width(u' ', style);
            pieceStart = pen;
        };
        const uint16_t ink = static_cast<uint16_t>(colour);
        int dots = 0;
        for (size_t i = 0; i < run.text.size(); ++i) {
            const char16_t c = run.text[i];
            ++k;
            const int startX = pen;
            if (c == u'\n') {
                if (flags & kSingleLine)
                    continue;
                recordPiece(pen);
                // A line end as the very first character does not move down, so a document that
                // starts with a paragraph has no blank line on top.
                if (k != 1)
                    newLine(i + 1);
                else
                    pen = left + LineStartX(r, i + 1, available), Width(u' ', style), pieceStart = pen;
                // An ellipsis hides the rest of its line; the next one starts afresh.
                skipping = false;
                dots = 0;
                if (selection && k > selLow && k <= selHigh)
                    invert(startX, lineTop - kLineHeight, 8, kLineHeight);
                continue;
            }
            if (skipping)
                continue;
            char16_t shown = c;
            if ((flags & kEllipsis) && (dots > 0 || pen + NextCharsWidth(r, i) >= rightLimit)) {
                shown = u'.';
                if (++dots >= 3)
                    skipping = true;
            }
            int xo = 0, yo = 0, gw = 0, gh = 0;
            // The measuring above can leave another run's style selected, and the glyph is taken
            // from whichever is current.
            Width(u' ', style);
            const uint8_t* glyph = UnicodeGetGlyph(shown, &xo, &yo, &gw, &gh);
            const int advance = Width(shown, style);
            if (glyph) {
                // The whole word moves down when it would reach the right limit. The test on pen
                // keeps a word too wide for a full line from leaving an empty line behind.
                if (i > 0 && Wrapping() && UnicodeCanBreak(run.text[i - 1], c) && pen + WordWidth(r, i) >= rightLimit &&
                    pen > left) {
                    recordPiece(pen);
                    newLine(i);
                }
                // The masks combine several tags: 0x1048 is H5, EM and I; 0xB90 is H1, H2, H4,
                // STRONG and B. The underline mask 0x10120 further down is links, H1 and U.
                const bool italic = (style & 0x1048) != 0, bold = (style & 0xB90) != 0;
                const int rowBytes = (gw + 7) / 8;
                for (int row = 0; row < gh; ++row) {
                    // Slants the glyph by one pixel for every two rows above the bottom: in a
                    // glyph 10 rows high, the top row moves 4 pixels and the bottom one none.
                    const int shift = italic ? (gh - row - 1) / 2 : 0;
                    bool first = true;
                    for (int col = 0; col < gw; ++col) {
                        if (!(glyph[row * rowBytes + col / 8] & (0x80 >> (col % 8))))
                            continue;
                        const int px = pen + xo + col + shift, py = lineTop + yo + row;
                        // In compact spacing the first pixel of each row is drawn at half
                        // brightness. The shift halves the three 5-bit channels together and the
                        // mask removes the bits that slid into a neighbour, so 0x7FFF becomes
                        // 0x3DEF.
                        const uint16_t shade = compact && first ? static_cast<uint16_t>((ink >> 1) & 0x3DEF) : ink;
                        first = false;
                        plot(px, py, shade);
                        if (bold)
                            plot(px + 1, py, shade);
                    }
                }
                if (style & 0x10120)
                    for (int x = pen; x < pen + advance; ++x)
                        plot(x, lineTop + 14, ink);
                if (selection && k > selLow && k <= selHigh)
                    invert(pen, lineTop, advance, kLineHeight);
                else if (!caretDrawn && caret >= 0 && k == caret + 1 && !selection)
                    invert(pen, lineTop, 1, kLineHeight), caretDrawn = true;
                pen += advance;
            } else if (advance > 0) {
                // A character without a picture, such as a space, is swallowed when the word after
                // it does not fit, so the new line starts with the word.
                if (Wrapping() && pen + advance + WordWidth(r, i + 1) >= rightLimit) {
                    recordPiece(pen);
                    newLine(i + 1);
                    continue;
                }
                if (style & 0x10120)
                    for (int x = pen; x < pen + advance; ++x)
                        plot(x, lineTop + 14, ink);
                if (selection && k > selLow && k <= selHigh)
                    invert(pen, lineTop, advance, kLineHeight);
                else if (!caretDrawn && caret >= 0 && k == caret + 1 && !selection)
                    invert(pen, lineTop, 1, kLineHeight), caretDrawn = true;
                pen += advance;
            }
        }
        recordPiece(pen);
        // The loop marks the caret before a character, so a caret behind the last one, or in an
        // empty text, is drawn here.
        if (!caretDrawn && caret >= 0 && !selection && caret == k) {
            invert(pen, lineTop, 1, kLineHeight);
            caretDrawn = true;
        }
    }
    // The scroll cancels out in the difference. Three lines give two steps plus one line height
    // for the last, with the margins added.
    return bottomMargin + topMargin + (lineTop - firstTop) + kLineHeight;
}

// For an address, href is filled and the internal flag returned. For a "#name" link, href stays
// empty and the anchor's position is returned, or -1 when no name matches. -1 with an empty href
// means nothing to follow. A hit also marks the link as visited, which shows at the next Render.
int HTMLDocument::HitLink(int x, int y, std::u16string* href)
{
    if (href)
        href->clear();
    for (HTMLLink& l : links) {
        for (const Rect& r : l.rects) {
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
                continue;
            if (l.href.empty())
                return -1;
            l.visited = 1;
            if (l.href[0] != u'#') {
                if (href)
                    *href = l.href.substr(0, kMaxHref);
                HtmlVisitedPages().Add(l.href);
                return l.internal;
            }
            const std::u16string name = l.href.substr(1);
            for (const HTMLLink& a : links)
                if (EqualsNoCase(a.name, name))
                    return a.y;
            return -1;
        }
    }
    return -1;
}

template <typename Fn>
void HTMLDocument::WalkRunZero(int available, Fn&& fn) const
{
    // fn(index, x, line, width) for each character; a line end calls fn with width -1.
    const HTMLRun& run = runs[0];
    int x = 0, line = 0;
    for (size_t i = 0; i < run.text.size(); ++i) {
        const char16_t c = run.text[i];
        if (c == u'\n' && !(flags & kSingleLine)) {
            if (!fn(static_cast<int>(i), x, line, -1))
                return;
            x = 0;
            ++line;
            continue;
        }
        const int w = Width(c, run.style);
        // A space breaks the line when the word after it does not fit, a letter when its own word
        // does not. x > 0 prevents an endless row of empty lines for an overlong word.
        const bool breakHere = Wrapping() && i > 0 && x > 0 &&
                               (c == u' ' ? x + w + WordWidth(0, i + 1) >= available
                                          : UnicodeCanBreak(run.text[i - 1], c) && x + WordWidth(0, i) >= available);
        if (breakHere) {
            // A letter that wraps is reported twice, here as the end of the old line and below at
            // the start of the new one. A swallowed space gets this call alone.
            if (!fn(static_cast<int>(i), x, line, -1))
                return;
            x = 0;
            ++line;
            if (c == u' ')
                continue;
        }
        if (!fn(static_cast<int>(i), x, line, w))
            return;
        x += w;
    }
}

// Finds the character whose cell contains the point, by its line and then its x. With characters 8
// wide, an x of 20 falls in the third cell and gives 2. Right of a line's end gives the index
// where that line ends, and below the text gives its length. -1 means read-only, no text, or above
// the first line.
int HTMLDocument::CharIndexAt(int x, int y, const Rect* rect, int scroll) const
{
    if (runs.empty() || (flags & kReadOnly) || !rect)
        return -1;
    const int px = x - rect->left - leftMargin - runs[0].indent;
    const int py = y + scroll - rect->top - topMargin;
    if (py < 0)
        return -1;
    const int wanted = py / kLineHeight;
    StyleGuard guard;
    m_selected = 0xFFFFFFFF;
    ForgetMeasures();
    const int available = rect->right - rect->left - leftMargin - rightMargin;
    int result = static_cast<int>(runs[0].text.size());
    WalkRunZero(available, [&](int i, int cx, int line, int w) {
        if (line < wanted)
            return true;
        if (w < 0 || px < cx + std::max(w, 0) || px < 0) {
            result = i;
            return false;
        }
        return true;
    });
    return result;
}

// The reverse of CharIndexAt: the point where a caret before the given character stands, in the
// same coordinates and with the scroll taken off. It may therefore lie outside the rectangle,
// which is how ScrollToCaret knows that it must scroll.
bool HTMLDocument::CaretPosition(int index, int* x, int* y, const Rect* rect, int scroll) const
{
    if (runs.empty() || (flags & kReadOnly) || !rect)
        return false;
    StyleGuard guard;
    m_selected = 0xFFFFFFFF;
    ForgetMeasures();
    const int baseX = rect->left + leftMargin + runs[0].indent;
    int cx = 0, cl = 0;
    const int available = rect->right - rect->left - leftMargin - rightMargin;
    WalkRunZero(available, [&](int i, int px, int line, int w) {
        if (i >= index) {
            cx = px;
            cl = line;
            return false;
        }
        // Remembers the place after each character, so an index at or past the end of the text
        // gets the spot behind the last one. After a line end that is the start of the next line.
        cx = w < 0 ? 0 : px + w;
        cl = w < 0 ? line + 1 : line;
        return true;
    });
    if (x)
        *x = baseX + cx;
    if (y)
        *y = rect->top + topMargin - scroll + cl * kLineHeight;
    return true;
}
