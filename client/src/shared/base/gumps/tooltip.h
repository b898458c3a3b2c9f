#pragma once
// Tooltip boxes, the resize outline and the grid of minimised gumps.
#include "gumps/gump.h"

#include <cstdint>

// The text seam of tooltips: the Unicode font is not wired here yet. All
// three may be null; then text is measured as 8 x 12 cells and not drawn.
struct TooltipTextRenderer {
    // Width of one character in the font.
    int (*charWidth)(int font, uint16_t code) = nullptr;
    // Size of text wrapped at wrapWidth.
    void (*measure)(int font, const uint16_t* text, int wrapWidth, int* w, int* h) = nullptr;
    // Draws text wrapped at wrapWidth into a buffer of bw x bh pixels at (x, y).
    void (*draw)(int font, const uint16_t* text, int wrapWidth, uint16_t colour, uint16_t* buf, int bw, int bh, int x,
                 int y) = nullptr;
};
void SetTooltipTextRenderer(const TooltipTextRenderer& r);

// Wrap width for the text: grows from the text's widest character by 16
// until the box is more than 1.6 times as wide as high, or the text no
// longer wraps.
int TooltipWrapWidth(int font, const uint16_t* text, int* w, int* h);

class ToolTipGump : public CGump {
public:
    // Builds the framed box for text and links itself at the top.
    ToolTipGump(int x, int y, const uint16_t* text);
    ~ToolTipGump() override;

    void OnLButtonDown(int x, int y) override;
    void HandleMouseMoveAway() override;
    int IsToolTipGump() override { return 1; }

    int textWidth = 0, textHeight = 0;
};

class ResizeOutlineGump : public CGump {
public:
    ResizeOutlineGump(int x, int y, int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight,
                      CGump* target, int mode);
    ~ResizeOutlineGump() override;

    bool HitTest(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    int ClosesWithAll() override { return 0; }

    int curWidth = 0, curHeight = 0, prevWidth = 0, prevHeight = 0;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // The window resized on release, while it lives: the server may close
    // it while the button is held, and a new window may take its memory.
    GumpRef<CGump> target;
    int mode = 0;
    CGump* edges[4] = {}; // top, right, bottom, left

private:
    void Layout();
};

// Resize-handle press handlers: each opens an outline over its window.
void BeginResizeSkillWindow(CGump* window);
void BeginResizeTextWindow(CGump* window);
void BeginResizeBBMessage(CGump* window);
void BeginResizeHTMLWindow(CGump* window);
void BeginResizeChatWindow(CGump* window);
void BeginResizeGMChatWindow(CGump* window);

// The grid of minimised pictures: cells at x = 16 + 96i, y = 16 + 64j.
void FindFreeMinimizedCell(int* x, int* y);
// Takes the cell (x, y) when no gump holds it; false when one does.
bool TakeMinimizedCell(int x, int y);
void ReleaseMinimizedCell(int x, int y);
void ResetMinimizedGrid();
int MinimizedCellCount();
