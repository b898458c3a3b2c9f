#pragma once
// The chat-style gumps: a second family of windows and controls (the chat
// and GM chat windows, party chat, the messenger pages, popup help) that talk
// to their parent through eight extra operations. Here: the base with those
// operations, the border strips, the scroll bar and the pop-up menu, and the
// GM chat window's copies of the border and the scroll bar. Their bitmaps
// are copied whole (not colour-keyed).
#include "gumps/gump.h"
#include "gumps/scrolltrack.h"

#include <cstdint>

class CButtonGump;
class CThumbGump;
class ChatTextBox;

class ChatGumpBase : public CGump {
public:
    using CGump::CGump;

    // A value climbing the tree: by default handed to the parent with this
    // gump as the sender.
    virtual void OnChildNotify(const char16_t* value, CGump* sender);
    virtual void OnScrollRange(int scrollOffset, int range, int boxId);
    // Non-zero: the sending text box clears its edit line.
    virtual int OnTextSubmit(const char16_t* text, CGump* sender);
    virtual void OnScrollBarMoved(int position, int extent, CGump* bar);
    virtual void OnScrollStep(int direction, CGump* bar);
    virtual void OnDialogCancelled(CGump* dialog);
    virtual void OnDialogAccepted(CGump* dialog, const char16_t* text1, const char16_t* text2);
    // The gump manager took the keyboard focus away.
    virtual void OnKillFocus();

    int IsColorKeyed() override { return 0; }
    int IsChatStyleGump() override { return 1; }
};

// The chat-style parent of g (NULL when the parent is none or of another kind).
ChatGumpBase* ChatParentOf(CGump* g);

// Mouse bodies that hand an event to the parent, the point converted from
// g's coordinates to the parent's.
void ForwardLButtonDownToParent(CGump* g, int x, int y);
void ForwardLButtonUpToParent(CGump* g, int x, int y);
void ForwardRButtonUpToParent(CGump* g, int x, int y);
void ForwardCapturedMoveToParent(CGump* g, int x, int y);
void ForwardMouseTickToParent(CGump* g);

// A strip of border art repeated along a length; presses drag the window.
class ChatBorder : public ChatGumpBase {
public:
    explicit ChatBorder(CGump* parent);
    // Moves the strip and rebuilds it: art repeated along length from 0.
    void Place(int vertical, int art, int x, int y, int length);

    void OnLButtonDown(int x, int y) override { ForwardLButtonDownToParent(this, x, y); }
    void OnLButtonUp(int x, int y) override { ForwardLButtonUpToParent(this, x, y); }
    void OnRButtonUp(int x, int y) override { ForwardRButtonUpToParent(this, x, y); }
    void HandleMouseMoveCaptured(int x, int y) override { ForwardCapturedMoveToParent(this, x, y); }
    void HandleMouseTick() override { ForwardMouseTickToParent(this); }
};

class GMChatBorder : public ChatBorder {
public:
    using ChatBorder::ChatBorder;
    int IsChatStyleGump() override { return 0; }
    int IsGMChatControl() override { return 1; }
};

struct ChatScrollRect {
    int x, y, height;
};

// A vertical scroll bar: arrow buttons (ids 0 up, 1 down), a track and a thumb.
class ChatScrollBar : public ChatGumpBase {
public:
    static constexpr int kArtUp = 250, kArtUpDown = 251, kArtDown = 252, kArtDownDown = 253;
    static constexpr int kArtThumb = 254, kArtTrack = 256;

    explicit ChatScrollBar(CGump* parent);
    virtual void Resize(const ChatScrollRect& r);
    // The thumb at index of count (count 0 counts as 1).
    void SetPosition(int index, int count);

    void HandleButtonPress(CGump* button) override;
    void OnScroll(int position, int extent, CGump* thumb) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseTick() override;
    void OnRButtonUp(int x, int y) override { ForwardRButtonUpToParent(this, x, y); }
    void HandleMouseMoveCaptured(int x, int y) override { ForwardCapturedMoveToParent(this, x, y); }

    CButtonGump* upButton = nullptr;
    CButtonGump* downButton = nullptr;
    CThumbGump* thumb = nullptr;
    ScrollBarTrack track;

protected:
    void Build(int extraWidth, const ChatScrollRect& r);
};

// The GM chat window's bar: 2 pixels wider than its track art.
class GMChatScrollBar : public ChatScrollBar {
public:
    using ChatScrollBar::ChatScrollBar;
    void Resize(const ChatScrollRect& r) override;
    int IsChatStyleGump() override { return 0; }
    int IsGMChatControl() override { return 1; }
};

class ChatMenu;

// A window that keeps pointers to the menus it opened: a menu tells it
// from its destructor that it is gone.
class ChatMenuOwner {
public:
    virtual void OnMenuDestroyed(ChatMenu* menu) = 0;

protected:
    ~ChatMenuOwner() = default;
};

struct ChatMenuItem {
    const char16_t* text;
    int id;
};

// A pop-up list of items in borders with a scroll bar; a chosen item reaches
// the parent as OnChildNotify (item text, menu).
class ChatMenu : public ChatGumpBase {
public:
    static constexpr int kMaxShown = 11;

    ChatMenu(CGump* parent, const ChatMenuItem* items, int count, int background);
    ~ChatMenu() override;
    // Shrinks to the parent when it became smaller.
    void FitToParent();

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override { ForwardLButtonDownToParent(this, x, y); }
    void OnLButtonUp(int x, int y) override { ForwardLButtonUpToParent(this, x, y); }
    void HandleMouseMoveCaptured(int x, int y) override { ForwardCapturedMoveToParent(this, x, y); }
    void HandleMouseTick() override { ForwardMouseTickToParent(this); }
    void OnRButtonUp(int x, int y) override;
    void OnScrollRange(int scrollOffset, int range, int boxId) override;
    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;

    ChatBorder* top = nullptr;
    ChatBorder* bottom = nullptr;
    ChatBorder* left = nullptr;
    ChatBorder* right = nullptr;
    ChatTextBox* textBox = nullptr;
    ChatScrollBar* scrollBar = nullptr;

private:
    void Layout();
};
