#pragma once
// The 8-bit text field of the windows: text, number or choice field on a
// gump-art background. A click takes the keyboard focus; keys edit the text
// (characters as their code, editing keys as 0xE000 plus the virtual key);
// the parent hears about clicks, double clicks and every change.
//
// Typed text comes from the platform's text-input events as 16-bit units;
// units outside the 8-bit range are taken in their code-page byte, and
// units the code page lacks are dropped.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>
#include <string_view>

class CObj;

// The explicit size of a field without background art.
struct InputControlSize {
    int width = 0, height = 0;
};

// Calls into modules the control does not own; the application wires them.
struct InputControlLinks {
    // Sends the mobile-name request (0x98) for a picked mobile.
    void (*sendNameRequest)(uint32_t serial) = nullptr;
};
void SetInputControlLinks(const InputControlLinks& links);

// The text input control waiting for a mobile's name (0x98), or none.
extern CGump* pendingNameControl;

class CInputControlGump : public CGump {
public:
    enum Mode { kText = 0, kNumber = 1, kChoice = 2 };
    static constexpr int kTextCapacity = 184; // 183 characters and the terminator
    static constexpr int kCaretHue = 902;

    // Explicit size, no background art (cleared instead).
    CInputControlGump(int x, int y, CGump* ignoredParent, InputControlSize size, int mode, int maximum, int font,
                      int hue, int editable, int centred, int threePiece);
    // Size of the background art, one pixel higher; a non-zero widthOr0
    // replaces the width and paints the art as a three-piece bar.
    CInputControlGump(int x, int y, CGump* ignoredParent, int backgroundArt, int alternateArt, int mode, int maximum,
                      int font, int hue, int editable, int centred, int widthOr0);
    // A plain text field of one line (width x 20, font 1, hue 902).
    CInputControlGump(CGump* ignoredParent, int x, int y, int width);
    ~CInputControlGump() override;

    // Repaints the bitmap.
    virtual void Redraw();

    void SetText(const char* text);
    std::string_view Text() const { return text; }
    int TextLength() const;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseTick() override;
    void HandleKey(int key) override;
    int IsInputControlGump() override { return 1; }

    // Keeps the caret in view after inserting and by End and Right.
    void ScrollToCaret();

    ClickTracker click;
    int editable = 0;
    int password = 0;
    int locked = 0;
    int centred = 0;
    int alphanumericOnly = 0;
    int nameCharactersOnly = 0;
    int threePieceBackground = 0;
    int noBackground = 0;
    int wordWrap = 0;
    int fixedWidth = 0;
    int mobilePick = 0;
    int hover = 0;
    int highlighted = 0;
    uint16_t emptyArt = 0;
    uint16_t hoverArt = 0;
    uint16_t highlightArt = 0;
    uint8_t leftMargin = 3;
    uint8_t topMargin = 2;
    uint8_t mode = kText;
    int number = 0;
    char text[kTextCapacity] = {};
    int alternateArt = 0;
    int maximum = 0;
    int caret = 0;
    int firstShown = 0;
    uint16_t font = 0;
    uint16_t hue = 0;
    int userValue = 0;
    // Repaints since construction (observed by tests and tools).
    int redrawCount = 0;

protected:
    // The background art by the hover, highlight, empty and locked rules.
    int ChosenArt() const;
    virtual void DrawBackground(WindowBitmap* bmp);
    virtual int TextHue() const { return hue; }
    virtual void DrawExtras(WindowBitmap*) {}
    bool HasFocus() const;
    // A hover change that repaints.
    virtual bool HoverRedraws() const { return hoverArt != 0; }

private:
    void Init(int mode, int maximum, int font, int hue, int editable, int centred);
    void DeleteBeforeCaret();
    void Insert(int ch);
    void NotifyChanged();
};

// A text field drawn on the nine-piece frame of art 3000, with hover and
// focus hues and an optional icon at the right.
class CFramedInputControlGump : public CInputControlGump {
public:
    CFramedInputControlGump(int x, int y, CGump* ignoredParent, InputControlSize size, int mode, int maximum,
                            int font, int hue, int editable, int centred, int threePiece);

    int iconArt = -1;
    uint16_t hoverHue = 0;
    uint16_t focusHue = 0;

protected:
    void DrawBackground(WindowBitmap* bmp) override;
    int TextHue() const override;
    void DrawExtras(WindowBitmap* bmp) override;
    bool HoverRedraws() const override { return hoverArt != 0 || hoverHue != 0; }
};

// The target answer of a mobile pick: a mobile fills the pending control
// with its serial and "(mobile)" and asks for its name; anything else
// shows "Not a mobile.". The target cursor comes down either way.
void PickMobileForInputControl(CObj* picked);
