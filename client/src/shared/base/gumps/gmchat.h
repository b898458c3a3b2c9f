#pragma once
// The GM chat window: a private conversation with a staff member over the
// GM-services connection. A title line, the history and an input line; it
// announces its opening, each typed line and its closing to GM services.
#include "gumps/chatbase.h"

#include <cstdint>
#include <string>

class CButtonGump;
class GMChatBorder;
class GMChatScrollBar;
class GMChatTextBox;

class GMChatGump : public ChatGumpBase {
public:
    static constexpr int kInputHeight = 120;
    static constexpr size_t kMaxGmName = 255;

    // Adds itself as a top-level gump and sends the opening line.
    GMChatGump(int x, int y, int width, int height, uint32_t session, const char16_t* gmName);
    ~GMChatGump() override;

    // A history line in the colours of a chat speaker class.
    void AddMessage(const char16_t* text, int speakerClass, int nameStart, int nameEnd, const char* language);
    void OnResize(int width, int height);

    int OnTextSubmit(const char16_t* text, CGump* sender) override;
    void OnChildNotify(const char16_t* value, CGump* sender) override;
    void OnKillFocus() override;
    void HandleKey(int key) override;
    void HandleButtonPress(CGump*) override {}
    void OnLButtonUp(int x, int y) override;
    void Draw(const Rect&) override {}
    bool HitTest(int x, int y) override { return x >= 0 && y >= 0 && x < width && y < height; }
    int IsGMChatGump() override { return 1; }

    uint32_t session = 0;
    std::u16string gmName;
    GMChatTextBox* title = nullptr;
    GMChatTextBox* history = nullptr;
    GMChatTextBox* input = nullptr;
    GMChatScrollBar* scrollBar = nullptr;

private:
    void Layout();
    std::u16string SessionAndName() const;

    CButtonGump* closeButton = nullptr;
    CButtonGump* minimizeButton = nullptr;
    GMChatBorder* borders[7] = {};
};

// Opens the GM chat window for a session (only raises it when one is open).
void OpenGMChatWindow(uint32_t session, const char16_t* gmName);
// The window, when open.
GMChatGump* CurrentGMChatWindow();
