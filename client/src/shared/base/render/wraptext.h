#pragma once
// The line breaker shared by FontManager's word-wrapped 8-bit text
// operations (declared in render/font.h), so that what is measured is what
// is drawn.
//
// Rule: walk the characters summing glyph widths; a space at index i > 1
// makes i - 1 the candidate break. When the sum first exceeds the width at
// index i the line ends at the candidate, else at i - 1; a first character
// wider than the width, or a rest that fits, is the last line. The next line
// starts after the line, skipping one space. Continuation lines carry
// `indent` leading spaces, and every line takes at least one character of
// the text, so the layout always ends.
#include "render/font.h"

// The length of a text the 8-bit text operations read: its own, or
// FontManager::kMaxTextLength for a longer one, which is logged as an
// overflow of the named operation.
int FontCutLength(const char* text, const char* operation);

class FontWrapCursor {
public:
    static constexpr int kMaxIndent = 256;
    static constexpr int kLineBufferSize = FontManager::kMaxTextLength + kMaxIndent + 2;

    struct Line {
        char text[kLineBufferSize]; // indent spaces, then the line's characters; terminated
        int length = 0;             // characters in text
        int indent = 0;             // leading indent spaces in text
        int start = 0;              // index in the whole text of the first character after the indent
        bool last = false;
        bool skippedSpace = false;  // the space at start + length - indent was dropped after this line
    };

    // text holds length characters (at most kMaxTextLength). indent is cut
    // to 0..kMaxIndent.
    FontWrapCursor(const CFont& font, const char* text, int length, int wrapWidth, int indent);

    // The next line; false once the last line has been handed out.
    bool next(Line& line);

    // Index of the last character of the first line of a text of length
    // characters, at the rule's break; -1 when the whole text is one line.
    static int BreakIndex(const CFont& font, const char* text, int length, int wrapWidth);

private:
    const CFont& m_font;
    const char* m_text;
    int m_length;
    int m_width;
    int m_indent;
    int m_pos = 0;
    bool m_first = true;
    bool m_done = false;
};
