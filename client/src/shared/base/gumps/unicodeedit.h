#pragma once
// UTF-16 text fields: CUnicodeInputControlGump is the Unicode counterpart of
// the 8-bit text field (caret, scrolling, filters, notifications to its
// parent, drawn with the Unicode fonts); CUnicodeEditListGump stacks such
// fields into a scrollable list of editable lines that grows by itself: when
// the last line gets text an empty line is added below it, and a line that
// is emptied goes. Typed text comes from the platform's text-input events.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>
#include <string>

class CButtonGump;
class CUnicodeEditListGump;

class CUnicodeInputControlGump : public CGump {
public:
    enum Mode { kText = 0, kNumber = 1, kChoice = 2 };
    static constexpr int kTextCapacity = 182; // 181 characters and the terminator
    static constexpr int kCaretHue = 902;

    CUnicodeInputControlGump(int x, int y, CGump* ignoredParent, int width, int height, int mode, int maximum,
                             int font, int hue, int editable, int centred, int threePiece);
    ~CUnicodeInputControlGump() override;

    void Redraw();
    void ScrollToCaret();
    void SetText(const char16_t* text);
    const std::u16string& Text() const { return text; }

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseTick() override;
    void HandleKey(int key) override;
    int IsUnicodeInputControlGump() override { return 1; }

    ClickTracker click;
    int editable = 0;
    int password = 0;
    int locked = 0;
    int centred = 0;
    int alphanumericOnly = 0;
    int threePieceBackground = 0;
    int noBackground = 1;
    int wordWrap = 0;
    int fixedWidth = 0;
    int hover = 0;
    int highlighted = 0;
    uint16_t emptyArt = 0;
    uint16_t hoverArt = 0;
    uint16_t highlightArt = 0;
    uint8_t leftMargin = 3;
    uint8_t topMargin = 2;
    uint8_t mode = kText;
    int number = 0;
    std::u16string text;
    int lockedArt = 0;
    int maximum = 0;
    int caret = 0;
    int firstShown = 0;
    uint16_t font = 0;
    uint16_t hue = 0;
    int userValue = 0;
    // The list that holds this field as a row, or NULL.
    CUnicodeEditListGump* row = nullptr;

private:
    bool HasFocus() const;
    int ChosenArt() const;
    void NotifyChanged();
    void Insert(char16_t ch);
    // Backspace and delete in a text mode.
    void DeleteText(int key);
};

class CUnicodeEditListGump : public CGump {
public:
    static constexpr int kRowX = 10, kRowTop = 7, kRowWidth = 136, kRowHeight = 29;
    static constexpr uint16_t kRowHue = 902, kSelectedHue = 88;

    struct Row {
        CUnicodeInputControlGump* control = nullptr;
        Row* next = nullptr;
        Row* previous = nullptr;
    };

    // The two ignored arguments are not read.
    CUnicodeEditListGump(int x, int y, int ignored1, int ignored2, int backgroundArt, int maximumRows,
                         int maximumLength);
    ~CUnicodeEditListGump() override;

    void AddRow(const char16_t* text, int value);
    void AddRowAscii(const char* text, int value);
    void RemoveRow(Row* row);
    void ScrollUp();
    void ScrollDown();
    // The keyboard focus left the list: the selected row gets its hue back.
    void EndEdit();
    Row* FindRow(const CGump* control) const;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void OnChildChanged(CGump* child) override;
    void OnChildClicked(CGump* child) override;
    void HandleKey(int key) override;
    void OnTab() override;
    int IsUnicodeEditListGump() override { return 1; }

    CButtonGump* upButton = nullptr;
    CButtonGump* downButton = nullptr;
    ClickTracker click;
    int listFlag = 0;
    Row* firstRow = nullptr;
    Row* lastRow = nullptr;
    Row* firstVisibleRow = nullptr;
    Row* selectedRow = nullptr;
    int savedHue = 0;
    int16_t rowX = kRowX;
    int rowCount = 0;
    int maximumRows = 0;
    int firstVisibleIndex = 0;
    int maximumLength = 0;
    int backgroundArt = 0;

private:
    void DrawList();
    void PlaceRows();
    int RowPitch() const;
};
