#pragma once
// The conference chat window: the conversation, an input line, the user
// list, the conference label with its pop-up conference menu and the
// command label with its pop-up command menu. What the user types goes to
// the server as command letters in 0xB3; what the server relays arrives
// through the chat packet handlers (services/chatpackets.h).
#include "gumps/chatbase.h"
#include "core/bounds.h"
#include "gumps/controlbase.h"
#include "services/conferences.h"

#include <string>
#include <utility>
#include <vector>

class CButtonGump;
class ChatTextBox;

class ChatGump : public ChatGumpBase, public ChatMenuOwner {
public:
    static constexpr int kDefaultSidePanel = 200, kDefaultLowerPanel = 120;
    static constexpr int kMinSplit = 34, kMinTop = 90;
    static constexpr int kTextLines = bounds::kChatLines, kUserListEntries = bounds::kChatUsers;
    static constexpr int kCommandItems = 10;
    // Arts: the minimised picture and its new-message mark.
    static constexpr int kMinimizedArt = 2642, kMarkArt = 2643;

    // Adds itself as a top-level gump and becomes CGumpManager::chatGump.
    ChatGump(int x, int y, int width, int height, const char16_t* ownName, int sidePanel = kDefaultSidePanel,
             int lowerPanel = kDefaultLowerPanel);
    ~ChatGump() override;

    // A line of the conversation in the colours of a speaker class, the
    // name range in the name colour.
    void AddMessage(const char16_t* text, int speakerClass, int nameStart, int nameEnd, const char* language);
    // A line in the system colour.
    void AddSystemLine(const std::u16string& text);
    void AddConference(const char16_t* name, int protectedFlag);
    void RemoveConference(const char16_t* name);
    // Draws the new-message mark over the minimised picture (once).
    void MarkNewMessage();

    void OnMenuDestroyed(ChatMenu* menu) override;
    void OnChildNotify(const char16_t* value, CGump* sender) override;
    void OnScrollRange(int scrollOffset, int range, int boxId) override;
    int OnTextSubmit(const char16_t* text, CGump* sender) override;
    void OnScrollBarMoved(int position, int extent, CGump* bar) override;
    void OnScrollStep(int direction, CGump* bar) override;
    void OnDialogAccepted(CGump* dialog, const char16_t* text1, const char16_t* text2) override;
    void OnKillFocus() override;
    void HandleKey(int key) override;
    void HandleButtonPress(CGump* button) override;
    // Mode 0: the window's new size; mode 1: the new size of the text area.
    void OnResize(int width, int height, int mode) override;

    CGump* GetGumpAt(int x, int y, CGump* excluded) override;
    bool HitTest(int x, int y) override;
    void Draw(const Rect& clip) override;
    void SaveBackground(const Rect& clip) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void HandleMouseTick() override;
    void HandleMouseMoveCaptured(int x, int y) override;
    int IsChatGump() override { return 1; }

    // Where the pane handle divides the window.
    int Split() const;
    int Top() const;

    std::u16string ownName;
    int sidePanelWidth = kDefaultSidePanel;
    int lowerPanelHeight = kDefaultLowerPanel;
    // {conference name, command line}; item 0 opens the new-conference dialog.
    ConferenceList conferences;
    // {label, command word}, fixed for the window's life.
    std::vector<std::pair<std::u16string, std::u16string>> commands;
    ChatMenu* conferenceMenu = nullptr;
    ChatMenu* commandMenu = nullptr;
    ClickTracker click;
    int marked = 0;

    CButtonGump* minimizeButton = nullptr;
    CButtonGump* closeButton = nullptr;
    CButtonGump* conferenceButton = nullptr;
    CButtonGump* commandButton = nullptr;
    CButtonGump* resizeHandle = nullptr;
    CButtonGump* paneHandle = nullptr;
    ChatTextBox* conferenceLabel = nullptr;
    ChatTextBox* commandLabel = nullptr;
    ChatTextBox* textArea = nullptr;
    ChatTextBox* input = nullptr;
    ChatTextBox* userList = nullptr;
    ChatScrollBar* textScroll = nullptr;
    ChatScrollBar* userScroll = nullptr;
    ChatBorder* borders[9] = {};

private:
    void Layout();
    void DrawMinimizedPicture();
    void ToggleConferenceMenu();
    void ToggleCommandMenu();
    void TakeFocus();
    void AskLineTranslation();
};

// The open chat window, or none.
ChatGump* CurrentChatWindow();

// The resize handle of the chat window's panes: an outline from the
// window's corner whose size becomes the text area's (mode 1).
void BeginResizeChatPanes(CGump* window);

// Asks the translation client for name and text when it takes the language
// as its target; the translated line goes into the chat window open when it
// comes back. False when none was asked for (the caller shows the line).
bool RequestChatTranslation(const char* language, const char16_t* name, const char16_t* text);

// The chat button and the "Open Chat" macro: raises the open chat window
// (kept on the screen when keepOnScreen), or asks the server for the chat
// with an empty name.
void RaiseOrRequestChatWindow(bool keepOnScreen);
