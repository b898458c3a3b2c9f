#pragma once
// The party chat window: a small resizable window of party lines with a
// scroll bar, borders and a resize handle.
#include "gumps/chatbase.h"
#include "core/bounds.h"

class CButtonGump;

class PartyChatGump : public ChatGumpBase {
public:
    static constexpr int kMaxLines = bounds::kPartyChatLines;

    PartyChatGump(int x, int y, int width, int height);
    ~PartyChatGump() override;

    // Appends a line in the party message hue.
    void AddLine(const char16_t* text);

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnResize(int width, int height, int mode) override;
    void OnScrollRange(int scrollOffset, int range, int boxId) override;
    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;

    ChatTextBox* textBox = nullptr;
    ChatScrollBar* scrollBar = nullptr;
    ChatBorder* borders[4] = {}; // top, bottom, left, right
    CButtonGump* resizeHandle = nullptr;
    int grabbed = 0;
    int grabX = 0, grabY = 0;

private:
    void Layout();
};

// Raises the open party chat window, or opens one while the player is in
// the party; none otherwise.
PartyChatGump* OpenPartyChatGump();
