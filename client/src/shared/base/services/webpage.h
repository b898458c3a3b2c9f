#pragma once
// The in-game web page window, with its history of visited addresses and a
// Back button, and the three small pages that ask a question, show a notice
// or edit one line for the page that opened them.
#include "gumps/htmldoc.h"
#include "services/htmlgump.h"

#include <string>

class WebPageGump : public HTMLGump {
public:
    static constexpr int kHistory = VisitedPages::kSize;

    WebPageGump(int x, int y, int width, int height);
    ~WebPageGump() override;

    // The page text arrived.
    void SetPage(const char16_t* text);
    void HandleButtonPress(CGump* button) override;
    void UpdateButtonStates() override;

    // Adds an address the player went to; Back asks for the one before it.
    static void AddToHistory(const std::u16string& address);
    // Frees every address; Back has none to ask for.
    static void ResetHistory();
    // The in-game start page ("http://" host "/default.htm"; the host is the
    // setting "WebPageHost").
    static std::u16string StartPage();
    // The visited pages of every HTML document (gumps/htmldoc.h).
    static std::u16string (&history)[kHistory];
    static int& historyCount;
    static int& historyPos;
};

// Opens the web page window (or raises the open one) and asks for its start page.
void OpenWebPageWindow(int x, int y, int width, int height);
// The same where the desktop last saved it (0, 0, 640 x 480 when never),
// minimised when it was saved so.
void OpenWebPageWindow();

// A yes/no question; yes reports the question number to the opener.
class QuestionPageGump : public HTMLGump {
public:
    QuestionPageGump(CGump* opener, int x, int y, int width, int height, int number, const char16_t* question);
    void HandleButtonPress(CGump* button) override;
    CGump* opener = nullptr;
};

// A notice with one button.
class NoticePageGump : public HTMLGump {
public:
    NoticePageGump(CGump* opener, int x, int y, int width, int height, int number, const char16_t* notice);
    void HandleButtonPress(CGump* button) override;
    CGump* opener = nullptr;
};

// One line of text to edit; accept reports it to the opener.
class EditDescriptionGump : public HTMLGump {
public:
    EditDescriptionGump(CGump* opener, int x, int y, int width, int height, int number, const char16_t* label,
                        const char16_t* text);
    void HandleButtonPress(CGump* button) override;
    CGump* opener = nullptr;
};

// The page's command of the pressed button (-1 for none).
int PageCommandOf(CGump* button);
