#pragma once
// The text area of the chat-style windows: UTF-16 lines drawn bottom-up,
// each with its colour, a coloured character range and a language tag,
// word-wrapped or not, scrolled in pixels. In highlight mode the line under
// the pointer is inverted and clicks report it; in edit use the last line is
// edited with a caret. Scroll changes go to the parent as OnScrollRange,
// chosen lines as OnChildNotify and entered lines as OnTextSubmit.
#include "gumps/chatbase.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class ChatTextBox : public ChatGumpBase {
public:
    static constexpr int kMinLineHeight = 18;
    static constexpr int kMaxEditLength = 1023;

    struct Line {
        std::u16string text;
        int colour = 0;
        int rangeColour = 0;
        int rangeStart = -1, rangeEnd = -1;
        int height = kMinLineHeight;
        Line* next = nullptr;     // newer
        Line* previous = nullptr; // older
        char language[4] = {};
    };

    // Background: 0 or more a 15-bit colour; below 0 gump art -background, tiled.
    ChatTextBox(CGump* parent, int wordWrap, int highlightMode, int maxLines, int id, int background);
    ~ChatTextBox() override;

    void Resize(int x, int y, int width, int height);
    void AddText(const char16_t* text, int colour, int rangeColour, int rangeStart, int rangeEnd,
                 const char* language);
    void SetEntry(const char16_t* text, int colour, int rangeColour, int rangeStart, int rangeEnd,
                  const char* language);
    void RemoveEntry(const char16_t* text);
    // A list of names (the chat window's users): its lines are found by their
    // text, each text at most once (AddText of a text already listed sets
    // that entry instead); such a box's lines are never edited.
    void KeyEntriesByText();
    void Clear();
    void SetScrollOffset(int offset);
    void ScrollToThumb(int position, int extent);
    // Direction 1 down (later lines), 0 up.
    void ScrollLine(int direction);
    void Rewrap();
    void RemeasureLastLine();
    // Asks for the picture to be laid out again; it is, once, before the box
    // is next drawn (a window that adds many lines lays out once).
    void Relayout();
    void Draw(const Rect& clip) override;
    // The line under the pointer and its top in the box, or NULL.
    Line* LineAtCursor(int* top);

    // The edit line (the last line).
    std::u16string GetText() const;
    void SetText(const char16_t* text);
    void AppendText(const char16_t* text);
    void MoveCaretToEnd();
    int GetFirstLineHeight() const;
    int GetTextWidth();

    void HandleKey(int key) override;
    void OnKillFocus() override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnRButtonUp(int x, int y) override { ForwardRButtonUpToParent(this, x, y); }
    void HandleMouseTick() override { ForwardMouseTickToParent(this); }

    int id = 0;
    int wordWrap = 0;
    int highlightMode = 0;
    int maxLines = 1;
    int lineCount = 0;
    int range = 0;
    int scrollOffset = 0;
    int caret = -1;
    int background = 0;
    Line* lastLine = nullptr;
    Line* firstLine = nullptr;

    // Set by the popup help around its calls: only its font is used.
    static bool useHelpFont;
    // Where AddChatLineCallback builds its lines.
    static std::u16string lineBuffer;

protected:
    // Saves the Unicode text settings and sets the box's own; the
    // destructor puts the saved ones back.
    struct TextSettings {
        explicit TextSettings(const ChatTextBox& box);
        ~TextSettings();
        int font, spaceWidth;
        uint8_t compact;
    };
    virtual int SpaceWidth() const;
    virtual uint8_t CompactSpacing() const;
    int Measure(const std::u16string& text) const;
    void ReportScroll();
    void ApplyDollarRule(std::u16string& text, bool* submit);

private:
    void LayOutNow();
    // The first line of each text while the lines are keyed by text.
    Line* FindEntry(const std::u16string& text);
    void Forget(Line* l);
    bool m_keyed = false;
    std::unordered_map<std::u16string, Line*> m_byText;
    bool layoutPending = false;
    bool layoutInHelpFont = false; // the font asked for with the layout
};

// The GM chat window's box: fixed spacing (space width 6, no compact spacing).
class GMChatTextBox : public ChatTextBox {
public:
    using ChatTextBox::ChatTextBox;
    int IsChatStyleGump() override { return 0; }
    int IsGMChatControl() override { return 1; }

    static std::u16string lineBuffer;

protected:
    int SpaceWidth() const override { return 6; }
    uint8_t CompactSpacing() const override { return 0; }
};

// Appends "name: text" (or just the one that is not empty) in ChatColorText
// with the user's language; nothing without a box or with both empty.
void AddChatLineCallback(ChatTextBox* box, int ignored, const char16_t* name, const char16_t* text);
void AddGMChatLineCallback(GMChatTextBox* box, int ignored, const char16_t* name, const char16_t* text);

// 15-bit colour in the back buffer's format.
uint16_t ChatColour(int colour);
