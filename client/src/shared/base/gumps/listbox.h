#pragma once
// The pop-up list a choice field opens: up to 100 texts in 14-pixel rows.
// The creating window shows it and gives it the mouse capture; the release
// (the framed list: the press) writes the row under the pointer into the
// input control and the list deletes itself, chosen or not.
#include "gumps/gump.h"

#include <cstdint>

class CInputControlGump;

class CListBoxControlGump : public CGump {
public:
    static constexpr int kMaxItems = 100;
    static constexpr int kTextLength = 40;
    static constexpr int kRowHeight = 14;
    // The lowest a scrolling list reaches on the screen.
    static constexpr int kScrollingBottom = 460;

    // Width of art; height of art and its bottom piece (art + 4). Hidden
    // until the creator shows it; scrolling when visibleRows is not 0.
    CListBoxControlGump(int x, int y, int art, int ignored1, int ignored2, int font, int hue, int visibleRows);

    // Appends an item (ignored when 100 are held), grows the list and keeps
    // it on the screen.
    void AddItem(int key, const char* text);
    // -1 repaints everything, else that row only.
    virtual void Redraw(int row);

    bool HitTest(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;

    int Count() const { return count; }
    const char* ItemText(int i) const { return i >= 0 && i < count ? texts[i] : ""; }

    CInputControlGump* inputControl = nullptr;
    int scrolling = 0;
    int count = 0;
    int hotRow = -1;
    int visibleRows = 0;
    int firstShown = 0;
    int keys[kMaxItems] = {};
    char texts[kMaxItems][kTextLength + 1] = {};
    uint16_t font = 0, hue = 0;

protected:
    // An explicit-size list (the framed form).
    CListBoxControlGump(int x, int y, int art, int width, int height, int font, int hue, int visibleRows, bool framed);
    // Writes row `row` into the input control when its key differs or always.
    void Choose(bool onlyWhenDifferent);
    // Rows below the shown ones.
    bool RowsBelow() const;
    WindowBitmap* Bitmap();
    int listArt = 0;

private:
    int RowsTop() const;
    int BottomPieceHeight() const;
    void DrawRow(WindowBitmap* bmp, int row, int textX, int y0, int baseline);
};

// The list drawn on a nine-piece frame, without scrolling; the press chooses.
class CFramedListBoxControlGump : public CListBoxControlGump {
public:
    CFramedListBoxControlGump(int x, int y, int art, int width, int height, int ignored, int font, int hue,
                              int visibleRows);
    static constexpr int kHotHue = 33;

    void Redraw(int row) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
};
