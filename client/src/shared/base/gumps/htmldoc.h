#pragma once
// A small subset of HTML in UTF-16 text from servers and pages: styled runs
// and links, laid out in 18-pixel lines with wrapping, alignment and indents,
// and drawn into a 16-bit bitmap with a selection, a caret and link areas.
// The text is data: tags only choose styles, colours and links, and every
// count (runs, links, rectangles, nesting) is capped.
#include "render/surface.h"
#include "core/bounds.h"

#include <cstdint>
#include <string>
#include <vector>

struct HTMLRun {
    std::u16string text;
    int colour = -1; // -1: the document's text colour
    uint32_t style = 0;
    int link = -1;
    int indent = 0;
};

struct HTMLLink {
    std::u16string name;
    std::u16string href;
    uint8_t internal = 0;
    uint8_t visited = 0;
    int y = -1;
    std::vector<Rect> rects; // at most kMaxLinkRects, made by every drawing
};

class HTMLDocument {
public:
    static constexpr int kMaxRuns = bounds::kHtmlRuns;
    static constexpr int kMaxLinks = bounds::kHtmlLinks;
    static constexpr int kMaxLinkRects = bounds::kHtmlLinkRects;
    static constexpr int kMaxHref = 256;
    static constexpr int kMaxTitle = 255;
    static constexpr int kMaxDepth = 64; // nested scopes; deeper tags are skipped
    static constexpr int kLineHeight = 18;

    // Document flags (the HTML box's style word).
    enum : int {
        kSingleLine = 0x1,
        kReadOnly = 0x2,
        kNoWrap = 0x8,
        kEllipsis = 0x10,
        kPlainText = 0x20,
        kNoLinks = 0x40,
        kShrinkToFit = 0x100,
        kFirstRunOnly = 0x400,
        kAllBold = 0x800,
        kAllItalic = 0x1000,
    };

    HTMLDocument(const char16_t* text, int flags, int defaultTextColour);

    // Lays out and draws; returns the content height (0 without pixels,
    // runs or fonts).
    int Render(uint16_t* pixels, int width, int height, const Rect* clip, int scroll, int caret, int selectionEnd,
               bool fill);
    // A click: -1 nothing; 0 or 1 (the internal flag) with *href set; an
    // anchor's y for a "#name" link.
    int HitLink(int x, int y, std::u16string* href);
    int CharIndexAt(int x, int y, const Rect* rect, int scroll) const;
    bool CaretPosition(int index, int* x, int* y, const Rect* rect, int scroll) const;

    int topMargin = 0, rightMargin = 0, bottomMargin = 0, leftMargin = 0;
    int textColour = 0;
    int backgroundColour = 0;
    int linkColour = 0x1F;
    int visitedLinkColour = 0x7C00;
    int flags = 0;
    std::u16string title = u"KESTRAVA";
    std::vector<HTMLRun> runs;
    std::vector<HTMLLink> links;

private:
    struct Scope {
        uint32_t style = 0;
        int colour = -1;
        int link = -1;
        int indent = 0;
        const char16_t* name = u"";
    };
    void ParseHead();
    size_t ParseBody(size_t pos, const Scope& scope, int depth);
    void AddRun(size_t from, size_t to, const Scope& scope);
    bool At(size_t pos, const char16_t* word) const;
    size_t TagEnd(size_t pos, bool quoted) const;
    int ColourAfter(size_t from, size_t to) const;
    int NumberAfter(size_t from, size_t to) const;
    size_t FindAttribute(size_t from, size_t to, const char16_t* name) const;
    std::u16string QuotedAfter(size_t from, size_t to) const;

    // Layout helpers (the current style is switched as needed).
    int Width(char16_t c, uint32_t style) const;
    // The word from a position: through following runs in their own styles,
    // up to a space or newline (not counted) or a permitted break (counted).
    // Each word is measured once: a later position in the word measured last
    // takes the rest of its width, so a walk of a line costs its length.
    int WordWidth(size_t run, size_t pos) const;
    // The pen x of a line that starts there: an aligned line is measured
    // from there to where it would reach the available width. A later line
    // goes on from where the one before stopped, so a walk costs its length.
    int LineStartX(size_t run, size_t pos, int available) const;
    // Before a walk: the widths carried along may have changed.
    void ForgetMeasures() const
    {
        m_word.valid = false;
        m_line.valid = false;
    }
    bool RunFits(const HTMLRun& run, uint32_t style, int width) const;
    int NextCharsWidth(size_t run, size_t pos) const;
    bool Wrapping() const { return !(flags & (kSingleLine | kNoWrap | kEllipsis)); }
    uint32_t EffectiveStyle(const HTMLRun& run) const;
    // Walks run 0 with the renderer's line breaking; see CharIndexAt.
    template <typename Fn>
    void WalkRunZero(int available, Fn&& fn) const;

    // The word WordWidth measured last: from (run, pos), the width of the
    // rest up to its end (endRun, endPos).
    struct WordRest {
        bool valid = false;
        size_t run = 0, pos = 0, endRun = 0, endPos = 0;
        int width = 0;
    };
    mutable WordRest m_word;
    // The line LineStartX measured last: its start, the widths before its
    // start and before the next character to look at (end), the width up to
    // and with its last space, and those characters' indices.
    struct LineRest {
        bool valid = false;
        int indent = 0;
        size_t run = 0, pos = 0, endRun = 0, endPos = 0;
        long long start = 0, end = 0, afterSpace = 0;
        long long startIndex = 0, endIndex = 0, spaceIndex = -1;
    };
    mutable LineRest m_line;

    std::u16string m_text; // the copy parsed, only during construction
    bool m_ended = false;
    mutable uint32_t m_selected = 0xFFFFFFFF;
};

// The process-wide ring of visited page addresses: every link clicked in any
// document is added, visited links are drawn in their own colour, and the web
// page window's Back walks it.
struct VisitedPages {
    static constexpr int kSize = 500;
    std::u16string entries[kSize];
    int count = 0; // addresses ever added
    int pos = -1;  // the entry Back asks for next; -1: none

    // Into slot count modulo kSize; pos becomes the entry before it.
    void Add(const std::u16string& address);
    // Among the entries held (case of A-Z ignored).
    bool Contains(const std::u16string& href) const;
    // Frees every address.
    void Clear();
};
VisitedPages& HtmlVisitedPages();
