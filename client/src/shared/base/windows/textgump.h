#pragma once
// The journal window: the journal's lines on a stretched parchment, newest
// at the bottom, refreshed as lines arrive. A scroll thumb, up and down
// arrows and presses in the scroll column move through older lines and set
// the hold toggle, which keeps the view still as lines arrive; releasing the
// toggle returns to the newest lines. The window moves by dragging, closes
// with a right click, minimises to a small picture and is resized in height.
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "world/journal.h"

#include <cstdint>

class CButtonGump;
class CThumbGump;

class CTextGump : public CGump, public JournalView {
public:
    static constexpr int kArt = 2080, kMinimizedArt = 2096, kMinimumHeight = 220;
    static constexpr int kTitleArt = 2090, kRuleArt = 2091;
    static constexpr int kStep = 6, kTrackLines = 10;

    CTextGump(int x, int y);
    ~CTextGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void OnResize(int width, int height, int mode) override;
    int IsTextGump() override { return 1; }
    void OnJournalChanged() override;

    // The first shown line and offset so that the newest lines fill the text area.
    void RecalcFirstLine();
    // Repaints the window's picture.
    void DrawLines();
    // A line's height wrapped at the text width, in its own font: the one
    // measure of drawing, the arrows, the thumb and the track press.
    int LineHeight(const JournalLine& line) const;
    // Places the thumb for the pixels of the journal above the view.
    void PlaceThumb();
    // A press held in the scroll column: up to ten lines toward the point.
    void TrackPress(int x, int y);
    bool Held() const;
    void SetHeld();

    int textLeft = 38, textTop = 68, textRight = 0, textBottom = 0;
    int offset = 0;
    ClickTracker click;
    int tickCounter = 0;
    CThumbGump* thumb = nullptr;
    CButtonGump* holdButton = nullptr;

private:
    void Layout(int newHeight);
    bool InScrollColumn(int x, int y) const;
};

// The arrows' and the hold toggle's callbacks (the window is the parent).
void JournalScrollDown(CGump* window);
void JournalScrollUp(CGump* window);
void JournalHoldChanged(CGump* window);
