#pragma once
// The journal window: the journal's lines on a stretched parchment, newest
// at the bottom, refreshed as lines arrive. It moves by dragging, closes
// with a right click, minimises to a small picture and is resized in
// height. Its scroll thumb, arrows and hold toggle are not built yet: the
// window always follows the newest lines.
#include "gumps/gump.h"
#include "world/journal.h"

class CTextGump : public CGump, public JournalView {
public:
    static constexpr int kArt = 2080, kMinimizedArt = 2096, kMinimumHeight = 220;

    CTextGump(int x, int y);
    ~CTextGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnResize(int width, int height, int mode) override;
    int IsTextGump() override { return 1; }
    void OnJournalChanged() override;

    // The first shown line and offset so that the newest lines fill the text area.
    void RecalcFirstLine();
    // Repaints the window's picture.
    void DrawLines();
    // A line's height wrapped at the text width.
    int LineHeight(const JournalLine& line) const;

    int textLeft = 38, textTop = 68, textRight = 0, textBottom = 0;
    int offset = 0;
    int dragging = 0;

private:
    void Layout(int newHeight);
};
