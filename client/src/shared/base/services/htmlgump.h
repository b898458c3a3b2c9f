#pragma once
// The common window of the in-game web page and the messenger pages: a
// framed window with a title, an optional wrapped text, up to four header
// lines, a content area (an HTML box or a messenger list box), a bottom row
// of up to fifteen command buttons and a minimised picture that tells
// whether unread mail is waiting. Pages derive from it, choose their
// content and buttons, and answer HandlePageCommand and UpdateButtonStates.
#include "gumps/chatbase.h"
#include "gumps/controlbase.h"

#include <cstdint>
#include <string>

class CButtonGump;
class HTMLBox;
class AddressListBox;
class MessageListBox;

class HTMLGump : public ChatGumpBase {
public:
    static constexpr int kButtons = 15;
    static constexpr int kMaxText = 256;
    // The page commands.
    enum : int {
        kResize = 0, kMinimize = 1, kClose = 2, kYes = 3, kNo = 4, kBack = 5, kSend = 6, kReply = 7,
        kDelete = 8, kDeleteCard = 9, kForward = 10, kEditDescription = 11, kNew = 12, kAddresses = 13,
        kQuoteToggle = 14, kDeleteRange = 47, kDeleteCardRange = 48, kRead = 49, kRecipient = 50, kGMChat = 51,
    };
    static constexpr int kMinimizedArt = 4001, kUnreadArt = 4000;

    HTMLGump();
    ~HTMLGump() override;

    void AddCommandButton(int number, int placement);
    void Resize(int width, int height);
    void Redraw();
    void Layout();
    // Enables or disables command button number (when it exists).
    void EnableButton(int number, bool enabled);

    // Answers of the small pages this page opened: 0 when the page deleted itself.
    virtual int HandlePageCommand(int command, const char16_t* text, int value);
    virtual void UpdateButtonStates();

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMoveCaptured(int x, int y) override;
    void HandleMouseTick() override;
    void HandleKey(int key) override;
    void OnResize(int width, int height, int mode) override;
    int IsHTMLGump() override { return 1; }
    int ClosesWithAll() override { return 1; }

    // Sets a text field, cut to its limit.
    static void SetText(std::u16string& field, const std::u16string& text);

    CButtonGump* buttons[kButtons] = {};
    int placements[kButtons] = {};
    uint8_t titleCentred = 0;
    uint8_t bodyLower = 0;
    std::u16string title, topText;
    uint8_t showTo = 0, showFrom = 0, showDate = 0, showSubject = 0;
    std::u16string toText, fromText, dateText, subjectText;
    std::u16string statusText;
    AddressListBox* addressList = nullptr;
    MessageListBox* messageList = nullptr;
    HTMLBox* toBox = nullptr;
    HTMLBox* subjectBox = nullptr;
    HTMLBox* bodyBox = nullptr;
    int minWidth = 320, minHeight = 160;
    ClickTracker click;
    int pageValue = 0;

protected:
    // Allocates frame 1 with the minimised picture (art 4001's size).
    void MakeMinimizedFrame();
    // Places the list box of a list page in the content area {left, top, right, bottom}.
    virtual void LayoutList(const Rect&) {}
    // The y of the header line after the ones shown before it.
    int HeaderBottom() const;
};
