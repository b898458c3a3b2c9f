#pragma once
// Typed text flowing through a run of lines: a line grown too wide breaks
// after its last space that fits, and what lies beyond goes in front of the
// next line, which breaks in turn. The book's pages and the board's message
// body both keep their typed text this way.
#include <string>

struct FlowRules {
    int font = 0;
    int width = 0;      // pixels a line may fill
    int maxChars = 0;   // characters a line holds
    int firstSpace = 1; // spaces before this index are no break points
};

// A caret in the run: line index and column.
struct FlowCaret {
    int line = 0, column = 0;
};

// The lines a flow runs over, by index from 0. Get reads "" for a line not
// made yet; Set makes it (and any before it) when needed.
class FlowLines {
public:
    virtual ~FlowLines() = default;
    // Lines the text may take at the most.
    virtual int Capacity() const = 0;
    virtual std::string Get(int line) const = 0;
    virtual void Set(int line, const std::string& text) = 0;
};

// Where a line breaks: after its last space that fits (the space stays on
// the line), else after its last fitting character, at least one; the
// text's length when it fits.
size_t FlowBreak(const FlowRules& rules, const std::string& text);

// Breaks the lines from line `from` on until nothing is carried. The caret
// follows its character. When the last line would need one more, that line
// is cut at its break point and the rest dropped; a caret in the dropped
// part goes to the cut line's end. Returns whether text was dropped.
bool Reflow(const FlowRules& rules, FlowLines& lines, int from, FlowCaret* caret);
