#pragma once
// The popup help window: a frameless box at the cursor showing the server's
// short help text about an object, in borders with a scroll bar. It can be
// dragged; where it was left is remembered for PopupHelpSticky.
#include "gumps/chatbase.h"

#include <cstdint>

class ChatTextBox;

class CHelpTextGump : public ChatGumpBase {
public:
    static constexpr int kWidth = 160, kHeight = 100;

    CHelpTextGump(int x, int y, int width, int height, const char16_t* text);
    ~CHelpTextGump() override;

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void OnScrollRange(int scrollOffset, int range, int boxId) override;
    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;

    ChatTextBox* textBox = nullptr;
    ChatScrollBar* scrollBar = nullptr;
    ChatBorder* top = nullptr;
    ChatBorder* bottom = nullptr;
    ChatBorder* left = nullptr;
    ChatBorder* right = nullptr;
    uint8_t grabbed = 0;
    int grabX = 0, grabY = 0;

    // Where the popup was last left (saved with the desktop).
    static int rememberedX, rememberedY;
};

// Decides once per run whether popup help is on when the configuration did
// not say: on exactly when the user's language is not English.
void CheckHelpTextLanguage();
// Forgets the decision (a new run, for tests).
void ResetHelpTextLanguageCheck();

// The help text handler's opening: keeps an open popup under
// PopupHelpPersistant, else replaces it with a new one at the cursor.
void OpenHelpTextPopup(const char16_t* text);
