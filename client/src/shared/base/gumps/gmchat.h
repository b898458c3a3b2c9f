#pragma once
// The GM chat window: a private conversation with a staff member over the
// GM-services connection. A title line, the history and an input line; it
// announces its opening, each typed line and its closing to GM services.
#include "gumps/chatbase.h"
#include "gumps/pagegeometry.h"
#include "gumps/controlbase.h"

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

    static constexpr int kMinimizedArt = 2642;
    static constexpr int kResizeArt = 2703;

    // A history line in the colours of a chat speaker class.
    void AddMessage(const char16_t* text, int speakerClass, int nameStart, int nameEnd, const char* language);
    // Sets the size and lays the window out again.
    void OnResize(int width, int height, int mode) override;

    int OnTextSubmit(const char16_t* text, CGump* sender) override;
    void OnChildNotify(const char16_t* value, CGump* sender) override;
    void OnKillFocus() override;
    void HandleKey(int key) override;
    void HandleButtonPress(CGump*) override {}

    // A press grabs the window (captured moves move it); on the minimized
    // picture two presses before the double-click time restore it.
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseTick() override;
    void HandleMouseMoveCaptured(int x, int y) override;

    // Open, only the children are drawn and hit; minimized, only the picture.
    CGump* GetGumpAt(int x, int y, CGump* excluded) override;
    void SaveBackground(const Rect& clip) override;
    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    int IsGMChatGump() override { return 1; }

    uint32_t session = 0;
    std::u16string gmName;
    GMChatTextBox* title = nullptr;
    GMChatTextBox* history = nullptr;
    GMChatTextBox* input = nullptr;
    GMChatScrollBar* scrollBar = nullptr;

    ClickTracker click;
    int marked = 0; // the new-message mark

private:
    void Layout();
    // Restores the minimized window, its mark cleared.
    void RestoreWindow();
    std::u16string SessionAndName() const;
    // Asks for the translation of the history line under the pointer.
    void TranslateLineAtCursor();

    CButtonGump* closeButton = nullptr;
    CButtonGump* minimizeButton = nullptr;
    CButtonGump* resizeHandle = nullptr;
    GMChatBorder* borders[7] = {};
};

// The GM services and the saved desktop, above the gump framework; the
// program wires them. Unset, a call reports once that it is not available:
// nothing is sent and the window opens at its default place.
struct GMChatLinks {
    void (*sendOpened)(const char16_t* sessionAndName) = nullptr;
    void (*sendClosed)(const char16_t* sessionAndName) = nullptr;
    void (*sendLine)(const char16_t* sessionNameAndText) = nullptr;
    Desktop::PageGeometry& (*savedGeometry)() = nullptr;
};
GMChatLinks& gmChatLinks();

// Opens the GM chat window for a session (only raises it when one is open).
void OpenGMChatWindow(uint32_t session, const char16_t* gmName);
// The window, when open.
GMChatGump* CurrentGMChatWindow();
