#pragma once
// The macro editors of the options window: the key field that records the
// next key pressed, the step list and its rows (an action drop-down and its
// argument: a text field or a drop-down of windows, directions, skills,
// spells or hands).
#include "gumps/controlbase.h"
#include "gumps/gump.h"
#include "gumps/inputcontrol.h"

#include <vector>

// Takes the key pressed while it has the focus (the window procedure
// stores it in CWinApp::capturedKey and tells the parent).
class CMacroKeyField : public CInputControlGump {
public:
    CMacroKeyField(int x, int y);
    bool IsKeyCaptureField() const override { return true; }
    // Its text is the key's name; typed characters do not change it.
    void HandleKey(int) override {}
};

class CMacroCmdGump : public CGump {
public:
    static constexpr int kWidth = 270, kHeight = 26;
    static constexpr int kNoneKey = 99;
    CMacroCmdGump(int x, int y, int kind, int argument, const char* text);
    int IsMacroCmdGump() override { return 1; }
    bool HitTest(int x, int y) override;
    void Draw(const Rect& clip) override;
    void OnChildChanged(CGump* child) override;
    void OnChoiceFieldClicked(int which) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;

    void BuildArgument();
    int Kind() const;
    // The choice field's value (0 without one) and the text field's text (null without one).
    int ChoiceValue() const;
    const char* ArgumentText() const;

    CInputControlGump* actionField = nullptr;
    CInputControlGump* choiceField = nullptr;
    CInputControlGump* textField = nullptr;
    int pressed = 0;
};

class CMacroListGump : public CGump {
public:
    static constexpr int kRowStep = 26, kFirstRowY = 14;
    CMacroListGump(int x, int y, int width, int height, int art, int maximumRows);
    bool HitTest(int x, int y) override;
    void OnChildChanged(CGump* child) override;
    // A press raises the options window, not the list.
    void OnLButtonDown(int x, int y) override { ListPress(this, click, parent, x, y); }
    void OnLButtonUp(int, int) override { ListRelease(this, click); }
    void HandleMouseMoveCaptured(int x, int y) override { ListPressMove(this, click, x, y); }
    void HandleMouseTick() override { click.Tick(); }

    void AddRow(int kind, int argument, const char* text);
    void RemoveRow(CMacroCmdGump* row);
    void RemoveAllRows();
    void ScrollUp();
    void ScrollDown();
    // Rows from top to bottom.
    std::vector<CMacroCmdGump*> Rows() const;

    int maximumRows = 10;
    CGump* upButton = nullptr;
    CGump* downButton = nullptr;
    ClickTracker click;
};

// The names the drop-downs show.
const char* MacroWindowName(int window);
bool MacroWindowMinimizable(int window);
const char* MacroWalkChoiceName(int direction);
