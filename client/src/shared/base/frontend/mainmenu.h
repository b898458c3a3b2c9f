#pragma once
// The main menu and its account login panel, the side buttons every
// front-end screen carries, and the routes that leave the network and come
// back here (the reset, leaving the login, the reconnect of the back buttons,
// the cancel of the front end's wait boxes).
#include "gumps/gump.h"

#include <cstddef>

class CButtonGump;
class CFramedInputControlGump;
class CInputControlGump;
class CToggleControlGump;
class CWaitingGump;

class MainMenu : public CGump {
public:
    MainMenu();
    ~MainMenu() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void Update() override;
    int ClosesWithAll() override { return 0; }
};

class CAcctLoginGump : public CGump {
public:
    static constexpr int kFieldLength = 16;

    CAcctLoginGump();
    ~CAcctLoginGump() override;

    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void OnTab() override;
    void OnEnter() override;
    void OnEscape() override;
    void OnChildClicked(CGump* child) override;
    void Update() override;
    int IsAcctLoginGump() override { return 1; }
    int IsColorKeyed() override { return 1; }
    int ClosesWithAll() override { return 0; }

    CButtonGump* loginButton = nullptr;
    CFramedInputControlGump* accountField = nullptr;
    CFramedInputControlGump* passwordField = nullptr;
    CToggleControlGump* savePasswordBox = nullptr;
    CInputControlGump* savePasswordLabel = nullptr;
};

// Adds the side buttons (quit, credits, web pages; the intro only on the
// login panel) to a front-end screen.
void AddMainMenuButtons(CGump* gump);

// Makes a fresh main menu the top-level CGumpManager::mainMenuGump, deleting
// the one there was.
void OpenMainMenu();

// Button callbacks; each receives the button's parent.
void OnAccountLogin(CGump* panel);
void LeaveAccountLogin(CGump* panel);
void ReconnectToLoginServer(CGump* gump);
void OnReplayIntro(CGump* gump);
void OnCreditsButton(CGump* gump);
void OnQuitButton(CGump* gump);
void OnGMWebToolButton(CGump* gump);
void OnAccountPageButton(CGump* gump);
void OnRegistrationPageButton(CGump* gump);
void OnSupportPageButton(CGump* gump);
// The yes-answer of the log-out prompt.
void ConfirmLogout(CGump* prompt);
// The yes-answer of the quit question: the desktop saved, the world reset,
// every gump but the world view closed, and the program ends with code 0.
[[noreturn]] void ConfirmQuitProgram(CGump* prompt);

// Every connection closed, the world and the gumps cleared, a fresh main menu.
void ResetToMainMenu();
// The button or Enter of a front-end wait or message box.
void OnWaitingGumpCancel(CWaitingGump* box);

// A name from outside (a packet, the configuration) made fit to show and
// keep: at most maxLength characters up to the first NUL; a name with a
// control character is refused (empty result, false).
bool CopyCleanName(const char* from, size_t fieldLength, size_t maxLength, char* out, size_t outSize);
