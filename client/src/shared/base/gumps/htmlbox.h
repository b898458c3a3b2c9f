#pragma once
// The control that shows an HTMLDocument: a framed or transparent box with
// an optional scroll bar, 18-pixel scrolling, clickable links and, unless
// read-only, a caret, a selection and plain editing of the first run. Its
// style word is also the document's flags.
#include "gumps/chatbase.h"
#include "gumps/htmldoc.h"
#include "gumps/redrawmark.h"

#include <memory>
#include <string>

class ChatScrollBar;

struct HTMLBoxPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

class HTMLBox : public ChatGumpBase {
public:
    enum : int {
        kSingleLine = 0x1,
        kReadOnly = 0x2,
        kNoScrollBar = 0x4,
        kPlainText = 0x20,
        kNoLinks = 0x40,
        kNoFrame = 0x80,
        kReportPress = 0x200,
        kSmallFrame = 0x2000,
    };
    static constexpr int kMaxSingleLine = 100;
    static constexpr int kMaxText = 30000;

    HTMLBox(CGump* parent, int id, int style, int tabToParent, int addToParent);
    ~HTMLBox() override;

    void SetText(const char16_t* text, int defaultTextColour);
    // Both lay the text out when the box is next updated, drawn or used, so
    // that a burst of texts from a server is laid out once.
    void Resize(const HTMLBoxPlace& place);
    // Lays out and paints now.
    void Redraw();
    void BeginEdit();
    void ScrollToCaret();
    void DeleteSelection(bool copy);
    void DeleteCharAtCaret();
    void InsertText(const std::u16string& text);

    void Draw(const Rect& clip) override;
    void Update() override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override { ForwardRButtonUpToParent(this, x, y); }
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override { ForwardMouseTickToParent(this); }
    void HandleKey(int key) override;
    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;
    int ClosesWithAll() override { return 1; }

    HTMLDocument* Document() const { return m_document.get(); }
    const Rect& TextRect() const { return m_textRect; }

    int id = 0;
    int tabToParent = 0;
    uint8_t placeholder = 1;
    uint8_t moveOnDrag = 0;
    uint8_t resizeWithShift = 0; // a press with Shift held resizes the box
    uint8_t resizing = 0;
    int pressX = 0, pressY = 0;
    int scrollRange = 100;
    int scrollOffset = 0;
    int caret = -1;
    int selectionEnd = -1;
    int frameArts[9] = {};
    int style = 0;
    ChatScrollBar* scrollBar = nullptr;
    uint8_t moving = 0;
    // A press passed to a chat-style parent: the box keeps the capture, so
    // that its release can follow a link, and passes the drag on. Where the
    // box was on the screen at the press tells a click from a drag.
    uint8_t parentPressed = 0;
    int pressScreenX = 0, pressScreenY = 0;

    // The text last cut with Shift+Delete.
    static std::u16string clipboard;
    // The size a Shift-drag last gave a box, and where a drag move last left one.
    struct Size {
        int width = 0, height = 0;
    };
    struct Position {
        int x = 0, y = 0;
    };
    static Size lastSize;
    static Position lastPosition;
    static constexpr int kMinResize = 30;

private:
    bool Editable() const { return !(style & kReadOnly); }
    bool InText(int x, int y) const;
    std::u16string* RunZero();
    void EmptyPlaceholder();
    void TakeFocus();
    void OpenLink(const std::u16string& href, int internal);
    void PaintIfMarked();

    std::unique_ptr<HTMLDocument> m_document;
    Rect m_textRect{};
    RedrawMark m_paintMark; // a new text or size waits for its layout
};
