#pragma once
// What the messenger's two list boxes share: the box placed in its page with
// an inner area inside the frame and a scroll bar at its right edge, rows of
// 18 pixels of which only the visible ones exist, and 18-pixel scrolling.
// The rows are plain pictures made when the box redraws.
#include "gumps/chatbase.h"

#include <string>

class ChatScrollBar;
class HTMLGump;
struct WindowBitmap;

class MessengerListBox : public ChatGumpBase {
public:
    static constexpr int kRowHeight = 18;

    // Draws the box and makes its visible rows anew.
    virtual void Redraw() = 0;

    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;
    void OnLButtonDown(int x, int y) override;
    void HandleKey(int key) override;

    HTMLGump* page;
    ChatScrollBar* scrollBar = nullptr;
    Rect inner{};
    int contentHeight = 1;
    int scrollOffset = 0;

protected:
    MessengerListBox(HTMLGump* page, const char* name);
    // Places the box {left, top, right, bottom} in its page: the inner area
    // and the scroll bar follow.
    void PlaceBox(const Rect& box);
    // The nine-piece frame of arts 3500 to 3508 over the whole box: corners,
    // edges repeated between them, the centre repeated inside.
    void DrawFrame(const Surface& s);
    // Deletes the rows (every child but the scroll bar).
    void DeleteRows();
    // The content height for that many lines of rows.
    void SetContentLines(int lines);
};

class MessengerRowGump : public ChatGumpBase {
public:
    int IsColorKeyed() override { return 1; }
    bool HitTest(int x, int y) override { return x >= 0 && y >= 0 && x < width && y < height; }

protected:
    MessengerRowGump(MessengerListBox* box, const char* name);
    // Takes the row's place {left, top, right, bottom} in its box and a new,
    // empty picture of that size (NULL when it cannot be had).
    WindowBitmap* PlaceRow(const Rect& row, const char* label);
};

// Renders one line of text in a document of the style into the bitmap at
// x, y, in a w x h box; the document's transparent pixels are left alone.
void RenderRowText(WindowBitmap* bmp, const std::u16string& text, int style, int x, int y, int w, int h);
