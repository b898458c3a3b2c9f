#pragma once
// The chat's prompt: a message, one or two labelled inputs, OK and cancel.
// It reports from its destructor: to its chat window (accepted or
// cancelled), or, without a window, it sends the typed chat name (0xB5).
#include "gumps/chatbase.h"

class CButtonGump;
class ChatTextBox;

class ChatDialog : public ChatGumpBase {
public:
    static constexpr int kWidth = 200, kRowHeight = 18;
    static constexpr int kMessageColour = 0x7C1F, kLabelColour = 0x7FE0, kInputColour = 0x7FFF;

    // Centred on the parent (a 640 x 480 screen without one), with the
    // keyboard focus on input 1; a second input only with label2.
    ChatDialog(CGump* parent, int value, const char16_t* message, const char16_t* label1, const char16_t* label2);
    ~ChatDialog() override;

    void HandleButtonPress(CGump* button) override;
    int OnTextSubmit(const char16_t* text, CGump* sender) override;
    void OnKillFocus() override;
    void HandleKey(int key) override;
    void OnLButtonUp(int x, int y) override;
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;

    int value = -1;
    int cancelled = 1;
    ChatTextBox* message = nullptr;
    ChatTextBox* label1 = nullptr;
    ChatTextBox* input1 = nullptr;
    ChatTextBox* label2 = nullptr;
    ChatTextBox* input2 = nullptr;
    ChatTextBox* focused = nullptr;
    ChatBorder* borders[7] = {};
    CButtonGump* cancelButton = nullptr;
    CButtonGump* okButton = nullptr;

private:
    void Focus(ChatTextBox* box);
};
