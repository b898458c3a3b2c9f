/*
 * Builds the main menu with its account login panel, runs the login, and brings the program back
 * to the menu from a cancelled login or from the world. OpenMainMenu makes a MainMenu, whose
 * constructor makes the CAcctLoginGump as its child; the login button or Enter leads to
 * OnAccountLogin, which connects if needed and then sends the account. The screens are found
 * through the pointers in CGumpManager and the connection through CApp::pClientSock. Gumps can be
 * deleted by one another's handlers, so the free functions ask CGumpManager::IsLive before they
 * use a stored or passed gump.
 */
#include "frontend/mainmenu.h"

#include "frontend/credits.h"
#include "frontend/frontendlinks.h"
#include "frontend/webpages.h"
#include "gumps/button.h"
#include "gumps/frames.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mapgump.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "gumps/toggle.h"
#include "frontend/charchoices.h"
#include "wire/clientsock.h"
#include "wire/closing.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/exit_list.h"
#include "core/config.h"
#include "core/configfiles.h"
#include "frontend/intro.h"
#include "frontend/loginstate.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/drawmgr.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "services/gms.h"
#include "services/messenger.h"
#include "windows/party.h"
#include "windows/questarrow.h"
#include "core/app.h"
#include "frontend/waitingbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

int hwProfileSent = 0;

namespace {

constexpr const char kCouldNotConnect[] = "Couldn't connect to Kestrava.  Please try again in a few moments.";
constexpr const char kPasswordLocked[] =
    "Saving the password is switched off. To switch it on, set RememberAcctPW=on in ks.cfg.";

// A CClientSock can exist without an open socket, as the fresh one made by ResetToMainMenu may, so
// the pointer alone does not tell whether a login must connect first.
bool HasSocket(const CClientSock* c) { return c && c->m_sock != os::kNoSocket; }

CInputControlGump* Label(CGump* parent, int x, int y, int w, int h, int font, int hue, const char* text)
{
    auto* label = new CInputControlGump(x, y, nullptr, InputControlSize{w, h}, CInputControlGump::kText, 180, font,
                                        hue, 0, 0, 0);
    label->SetText(text);
    label->Redraw();
    label->AddGump(parent);
    return label;
}

CAcctLoginGump* Panel(CGump* g)
{
    // The liveness test must come before the type test, because asking a deleted gump for its type
    // would read freed memory.
    if (!g || !CGumpManager::IsLive(g) || !g->IsAcctLoginGump())
        return nullptr;
    return static_cast<CAcctLoginGump*>(g);
}

// The current connection goes: its record leaves the list and the socket is
// closed and retired (the next login makes a fresh one).
void DropCurrentConnection()
{
    CClientSock* c = CApp::pClientSock;
    if (!c)
        return;
    c->Close();
    // The record is looked up by the connection's pointer, so this has to happen before the object
    // is retired.
    if (ConnectionRecord* r = FindConnectionRecord(c)) {
        RemoveConnectionRecord(r);
        FreeConnectionRecord(r);
    }
    RetireClientSock(c);
}

// The connect of a login with its "Connecting... " box over the hidden
// screen; false (the refusal box shown, owned by the screen) when every
// login server refused.
bool ConnectShowingBox(CGump* screen)
{
    if (screen)
        screen->visible = 0;
    CloseWaitingBox();
    auto* box = new CWaitingGump(-1, -1, "Connecting... ", CGumpManager::mainMenuGump, 1, 0, kBoxConnectionGuard, 0);
    box->AddGump(nullptr);
    CGumpManager::waitingGump = box;
    // The box is drawn by hand because Connect gives its result before control returns to the main
    // loop; without this call the box might not be seen at all.
    CGumpManager::DrawAllGumps(Rect{0, 0, CApp::screenWidth, CApp::screenHeight}, 1);
    const int connected = frontend::Connect();
    CloseWaitingBox();
    if (!connected) {
        // The screen stays hidden on refusal. It is passed to the message box as owner, so the box
        // stands in for it.
        CGumpManager::waitingGump = CGumpManager::ShowMessageGump(kCouldNotConnect, screen, 1, 0, 0);
        return false;
    }
    return true;
}

// Why the "Save Password" box cannot be ticked, in a box over the hidden panel.
void ExplainPasswordLock(CGump* panel)
{
    if (!panel || !CGumpManager::IsLive(panel))
        return;
    CloseWaitingBox();
    panel->visible = 0;
    CGumpManager::waitingGump = CGumpManager::ShowMessageGump(kPasswordLocked, panel, 1, 0, 0);
}

void SaveRememberedPassword(bool remember)
{
    if (remember) {
        saveConfigDirective(ConfigDirectiveId::RememberAcctPW, "yes");
        // The configuration's password filter puts it in the protected store;
        // the file itself keeps no password.
        saveConfigDirective(ConfigDirectiveId::AcctPassword, CApp::acctPassword);
    } else {
        // Only the settings are cleared here. CApp::acctPassword stays in memory, since
        // ReconnectToLoginServer sends it again during the same run.
        CApp::rememberAcctPW = 0;
        saveConfigDirective(ConfigDirectiveId::RememberAcctPW, "no");
        saveConfigDirective(ConfigDirectiveId::AcctPassword, "");
    }
}

} // namespace

// Copies a name that may lack a terminator and refuses one with control characters. The output is
// emptied first, so a refusal leaves an empty string; a null source also gives an empty string but
// counts as success. False is returned too when there is no room even for the terminator.
bool CopyCleanName(const char* from, size_t fieldLength, size_t maxLength, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!from)
        return true;
    const size_t limit = std::min({fieldLength, maxLength, outSize - 1});
    size_t n = 0;
    // The whole field is checked up to its terminator, not just the part that will be copied, so a
    // tab beyond the limit still refuses the name. The unsigned cast lets bytes of 128 and above
    // pass instead of comparing as negative.
    for (; n < fieldLength && from[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(from[n]);
        if (c < 32 || c == 127)
            return false;
    }
    // A name that is too long is cut, not refused: 40 characters with a maxLength of 30 and a
    // 31-byte buffer give 30 characters and the terminator.
    n = std::min(n, limit);
    std::memcpy(out, from, n);
    out[n] = 0;
    return true;
}

// ---- side buttons ----

void AddMainMenuButtons(CGump* gump)
{
    if (!gump)
        return;
    AddPushButton(gump, 14, 268, 5516, 5518, 5517, 100003, OnGMWebToolButton)->disabled = 1;
    AddPushButton(gump, 14, 146, 5519, 5521, 5520, 100000, OnAccountPageButton);
    AddPushButton(gump, 555, 4, 5513, 5515, 5514, 100011, OnQuitButton);
    AddPushButton(gump, 14, 205, 5522, 5524, 5523, 100001, OnRegistrationPageButton);
    AddPushButton(gump, 14, 434, 5525, 5527, 5526, 100002, OnSupportPageButton);
    // The replay button goes only on the login panel; the other buttons are put on both the menu
    // and the panel.
    if (gump->IsAcctLoginGump())
        AddPushButton(gump, 14, 386, 5510, 5512, 5511, 100005, OnReplayIntro);
    AddPushButton(gump, 14, 410, 5507, 5509, 5508, 100006, OnCreditsButton);
}

// Leaves at once, without the desktop save and the world reset that ConfirmQuitProgram does first.
void OnQuitButton(CGump*) { os::Exit(0); }
void OnCreditsButton(CGump*)
{
    CreditsScreen credits;
    credits.Run();
}
void OnGMWebToolButton(CGump*) { OpenWebPage(WebPage::GMWebTool); }
void OnAccountPageButton(CGump*) { OpenWebPage(WebPage::Account); }
void OnRegistrationPageButton(CGump*) { OpenWebPage(WebPage::Registration); }
void OnSupportPageButton(CGump*) { OpenWebPage(WebPage::Support); }

void OnReplayIntro(CGump* gump)
{
    if (CClientSock* c = CApp::pClientSock) {
        // The notice has to be sent before DropCurrentConnection closes the socket.
        PacketBuf<5> notice;
        BuildDisconnectNoticePacket(notice);
        CClientSock::Send(c, notice);
        DropCurrentConnection();
    }
    CApp::inGame = 0;
    CApp::connectPending = 0;
    CGumpManager::frontEndActive = 1;
    hwProfileSent = 0;
    CApp::pClientSock = new CClientSock();
    // The menu pointer is read before the first delete, because the menu's destructor clears
    // mainMenuGump when it is the one deleted.
    CGump* old = CGumpManager::mainMenuGump;
    if (gump && CGumpManager::IsLive(gump))
        delete gump;
    // Asked again after the first delete: `gump` may have been the menu itself, and then `old` is
    // already gone and must not be deleted twice.
    if (old && CGumpManager::IsLive(old))
        delete old;
    CGumpManager::mainMenuGump = nullptr;
    PlayIntro();
    OpenMainMenu();
}

// ---- MainMenu ----

MainMenu::MainMenu() : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "MainMenu gump";
    artId = 5500;
    tooltipNumber = -1;
    CApp::inGame = 0;
    CApp::gameAreaX = CApp::gameAreaY = 0;
    // The size is set before the full-screen switches, the memory DC and the window placement
    // below, so that they all run with 640 by 480 in place.
    CApp::screenWidth = 640;
    CApp::screenHeight = 480;
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
    DrawManager::InvalidateScreen();
    if (CWinApp::fullScreen) {
        frontend::SwitchToWindowed();
        frontend::SwitchToFullScreen();
    }
    CGumpManager::RecreateMemoryDC();
    SetMainWindowPlacement(0, 0, 640, 480);
    DrawManager::InvalidateScreen();
    CWinApp::allowWindowResize = 0;

    // Without a frame the menu only lacks its background; the panel and the buttons are still
    // made. The order matters, as each drawing goes over the one before: the tiles, then the two
    // gumps.
    if (WindowBitmap* bmp = AllocFrame(0, 640, 480, "MainMenu frame0 pBMP")) {
        CApp::ClearGameArea();
        TileArt(3604, bmp);
        const Surface dest = WindowBitmapSurface(bmp);
        DrawGump(SpanCopyTransparent, 5500, 0, 0, dest);
        DrawGump(SpanCopyTransparent, 5536, 0, 4, dest);
    }

    auto* panel = new CAcctLoginGump();
    CGumpManager::acctLoginGump = panel;
    // One byte more than the field holds, for the terminator. A stored name with control
    // characters is left out and the field stays empty.
    char account[CAcctLoginGump::kFieldLength + 1];
    if (CApp::acctID[0] && CopyCleanName(CApp::acctID, sizeof CApp::acctID, CAcctLoginGump::kFieldLength, account,
                                         sizeof account)) {
        panel->accountField->SetText(account);
        panel->accountField->Redraw();
    }
    if (CApp::rememberAcctPW && !CApp::acctPassword[0]) {
        // The remembered password of this account and login server.
        const std::string kept = ConfigPasswordValue(ConfigDirectiveId::AcctPassword, "", PasswordDirection::FromFile);
        std::snprintf(CApp::acctPassword, sizeof CApp::acctPassword, "%s", kept.c_str());
    }
    // The password is filled in only when it is remembered. One typed for a single login may still
    // be in memory, and it is not put back into the field.
    if (CApp::rememberAcctPW && CApp::acctPassword[0]) {
        panel->passwordField->SetText(CApp::acctPassword);
        panel->passwordField->Redraw();
    }
    panel->AddGump(this);
    AddMainMenuButtons(this);
}

MainMenu::~MainMenu()
{
    // Clears the pointer only if it still names this menu, so that deleting an older menu cannot
    // wipe out a newer one.
    if (CGumpManager::mainMenuGump == this)
        CGumpManager::mainMenuGump = nullptr;
}

// Left and top edges count as inside, right and bottom do not: at 640 by 480 the last point that
// hits is (639, 479). A hidden menu takes no hits.
bool MainMenu::HitTest(int px, int py) { return visible && px >= 0 && py >= 0 && px < width && py < height; }

void MainMenu::OnLButtonDown(int, int) { MouseManager::SetCapture(this); }

void MainMenu::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void MainMenu::OnRButtonUp(int x_, int y_) { OnLButtonUp(x_, y_); }

void MainMenu::HandleMouseMove(int, int) { MouseManager::SetCursorKind(17); }

void MainMenu::Update()
{
    for (CGump* c = firstChild; c;) {
        // The next child is read before the update, as a child may remove itself while it runs.
        CGump* next = c->next;
        c->Update();
        c = next;
    }
}

void OpenMainMenu()
{
    // The old menu goes first, so its destructor clears the shared pointer before the new one is
    // stored. While the new menu is being constructed the pointer does not name it yet.
    if (CGump* old = CGumpManager::mainMenuGump; old && CGumpManager::IsLive(old))
        delete old;
    auto* menu = new MainMenu();
    CGumpManager::mainMenuGump = menu;
    menu->AddGump(nullptr);
}

// ---- CAcctLoginGump ----

CAcctLoginGump::CAcctLoginGump() : CGump(0, 0, nullptr, nullptr, 1, 640, 480)
{
    name = "AcctLogin gump";
    artId = 1040;
    tooltipNumber = -1;
    if (WindowBitmap* bmp = AllocFrame(0, 640, 480, "AcctLogin frame0 pBMP")) {
        DrawNinePieceFrameRect({128, 288, 451, 157, 5054, bmp, 0});
        DrawGump(SpanCopyTransparent, 1418, 286, 45, WindowBitmapSurface(bmp));
    }

    Label(this, 250, 303, 320, 30, 2, 847, "Log in to Kestrava");
    char version[64];
    std::snprintf(version, sizeof version, "KS Version %s.", CApp::clientVersion);
    Label(this, 283, 453, 360, 30, 9, 846, version);
    Label(this, 180, 343, 160, 30, 2, 847, "Account Name");
    accountField = new CFramedInputControlGump(328, 343, nullptr, InputControlSize{210, 30}, CInputControlGump::kText,
                                               kFieldLength, 5, 847, 1, 0, 0);
    accountField->leftMargin = 7;
    accountField->topMargin = 0;
    accountField->hoverHue = 696;
    accountField->focusHue = 35;
    accountField->tooltipNumber = 100009;
    accountField->AddGump(this);
    Label(this, 180, 383, 140, 30, 2, 847, "Password");
    passwordField = new CFramedInputControlGump(328, 383, nullptr, InputControlSize{210, 30},
                                                CInputControlGump::kText, kFieldLength, 5, 847, 1, 0, 0);
    passwordField->password = 1;
    passwordField->leftMargin = 7;
    passwordField->topMargin = 2;
    passwordField->hoverHue = 696;
    passwordField->focusHue = 35;
    passwordField->tooltipNumber = 100010;
    passwordField->AddGump(this);

    // Saving a password is switched on only in the configuration file, and
    // off from here.
    const bool locked = !CApp::rememberAcctPW;
    if (locked) {
        CApp::dontSavePassword = 1;
        CApp::rememberAcctPW = 0;
        saveGlobalConfigDirective(ConfigDirectiveId::RememberAcctPW, "no");
        saveGlobalConfigDirective(ConfigDirectiveId::AcctPassword, "");
        saveGlobalConfigDirective(ConfigDirectiveId::NumPassTries, "-1");
    } else {
        CApp::dontSavePassword = 0;
    }
    savePasswordLabel = Label(this, 348, 419, 320, 30, 9, locked ? 995 : 902, "Save Password");
    // The box starts ticked exactly when rememberAcctPW is set, which in the locked case is 0.
    savePasswordBox = new CToggleControlGump(328, 417, nullptr, 210, 211, 1, 902, "", CApp::rememberAcctPW, 210, 211);
    savePasswordBox->tooltipNumber = 1053;
    savePasswordBox->disabled = locked ? 1 : 0;
    savePasswordBox->Redraw();
    savePasswordBox->AddGump(this);
    if (locked) {
        // The locked box ignores its clicks; one on it or on its label says why.
        auto* why = new CButtonGump(328, 415, 450, 437, 0, CButtonGump::kPush, 0, ExplainPasswordLock, 0);
        why->tooltipNumber = 1053;
        why->AddGump(this);
    }

    loginButton = AddPushButton(this, 610, 445, 5540, 5542, 5541, 100008, OnAccountLogin);
    // Starts without flashing; Update sets the art once both fields have text.
    loginButton->flashArt = 0;
    loginButton->flashPeriod = 12;
    loginButton->flashLength = 6;
    AddMainMenuButtons(this);

    CGumpManager::KillFocusGump();
    // The cursor starts in the password field even when the account name is empty. The highlight
    // is set by hand here because no click went through OnChildClicked.
    CGumpManager::SetFocusGump(passwordField);
    passwordField->highlighted = 1;
    passwordField->Redraw();
}

CAcctLoginGump::~CAcctLoginGump()
{
    if (CGumpManager::acctLoginGump == this)
        CGumpManager::acctLoginGump = nullptr;
}

bool CAcctLoginGump::HitTest(int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; }

void CAcctLoginGump::OnLButtonDown(int, int) { MouseManager::SetCapture(this); }

void CAcctLoginGump::OnLButtonUp(int, int)
{
    if (MouseManager::GetCapture() == this)
        MouseManager::SetCapture(nullptr);
}

void CAcctLoginGump::OnRButtonUp(int x_, int y_) { OnLButtonUp(x_, y_); }

// Highlights the clicked field and takes the highlight from the other one. A child that is neither
// field clears both, and only a field whose state changes is redrawn.
void CAcctLoginGump::OnChildClicked(CGump* child)
{
    for (CFramedInputControlGump* f : {accountField, passwordField}) {
        const int want = f == child ? 1 : 0;
        if (f->highlighted != want) {
            f->highlighted = want;
            f->Redraw();
        }
    }
}

void CAcctLoginGump::OnTab()
{
    // The focus moves from the account field to the password field; from anywhere else, including
    // no focus at all, it goes to the account field.
    CFramedInputControlGump* to = CGumpManager::GetFocusGump() == accountField ? passwordField : accountField;
    CFramedInputControlGump* from = to == accountField ? passwordField : accountField;
    CGumpManager::KillFocusGump();
    CGumpManager::SetFocusGump(to);
    OnChildClicked(to);
    from->Redraw();
    to->Redraw();
}

void CAcctLoginGump::OnEnter() { OnAccountLogin(this); }

// This deletes the panel, so nothing of it may be touched after the call.
void CAcctLoginGump::OnEscape() { LeaveAccountLogin(this); }

void CAcctLoginGump::Update()
{
    // The button flashes only while both fields have text. This is worked out on every update, so
    // emptying a field stops the flashing without any event from it.
    loginButton->flashArt = accountField->TextLength() > 0 && passwordField->TextLength() > 0 ? 5541 : 0;
    for (CGump* c = firstChild; c;) {
        CGump* next = c->next;
        c->Update();
        c = next;
    }
}

// ---- the login and the ways back ----

void OnAccountLogin(CGump* gump)
{
    // Gives null for a deleted gump or one that is not the login panel, and the login is then
    // dropped without any change.
    CAcctLoginGump* panel = Panel(gump);
    if (!panel)
        return;
    CApp::acctLastName[0] = 0;
    const std::string_view account = panel->accountField->Text();
    if (!CopyCleanName(account.data(), account.size(), CAcctLoginGump::kFieldLength, CApp::acctID,
                       sizeof CApp::acctID))
        CApp::acctID[0] = 0;
    const std::string_view password = panel->passwordField->Text();
    // The password is cut to the buffer less one byte for the terminator. Unlike the account name
    // it is not checked for control characters.
    const size_t n = std::min(password.size(), sizeof CApp::acctPassword - 1);
    std::memcpy(CApp::acctPassword, password.data(), n);
    CApp::acctPassword[n] = 0;

    // Has to be worked out here, because the lines below overwrite dontSavePassword.
    const bool remember = !CApp::dontSavePassword && panel->savePasswordBox->checked;
    CApp::rememberAcctPW = remember ? 1 : 0;
    CApp::dontSavePassword = remember ? 0 : 1;
    CApp::globalQueue = 0;
    saveConfigDirective(ConfigDirectiveId::GlobalQueue, "off");

    // An open socket is used again. When every server refuses, the function ends here, so the
    // account name and password do not reach the settings.
    if (!HasSocket(CApp::pClientSock) && !ConnectShowingBox(panel))
        return;
    frontend::LoginAccount(CApp::acctID, CApp::acctPassword, CApp::nextLoginKey);
    saveConfigDirective(ConfigDirectiveId::AcctID, CApp::acctID);
    SaveRememberedPassword(remember);
    CApp::rememberAcctPW = panel->savePasswordBox->checked;
    // The panel is only hidden, so it still exists and keeps its fields while the login goes on.
    panel->visible = 0;
}

void ReconnectToLoginServer(CGump* gump)
{
    // The old connection is dropped first, so the connect below starts afresh. The account and
    // password are those still in memory from the last login, as no panel is read here.
    DropCurrentConnection();
    if (gump && !CGumpManager::IsLive(gump))
        gump = nullptr;
    if (!ConnectShowingBox(gump))
        return;
    frontend::LoginAccount(CApp::acctID, CApp::acctPassword, CApp::nextLoginKey);
}

void LeaveAccountLogin(CGump* gump)
{
    if (gump && CGumpManager::IsLive(gump))
        delete gump;
    // Must stay before OpenMainMenu, whose new panel stores itself in this pointer; clearing it
    // afterwards would lose that panel.
    CGumpManager::acctLoginGump = nullptr;
    OpenMainMenu();
    CApp::connectPending = 0;
    DropCurrentConnection();
    SetMainWindowTitle("");
}

void OnWaitingGumpCancel(CWaitingGump* box)
{
    if (!box || !CGumpManager::IsLive(box))
        return;
    // Owner and value are copied out before the box is closed, since the box must not be read
    // after that.
    const GumpRef<> owner = box->ownerGump;
    const int value = box->value;
    CloseWaitingGump(box);
    // A cancelled connect returns to the main menu, and a box of the shard list kind logs in again
    // to get back there. With other values the box is just closed.
    if (value == kBoxConnectionGuard)
        ResetToMainMenu();
    else if (value == kBoxBackToShardList)
        ReconnectToLoginServer(owner.Get());
}

void ConfirmLogout(CGump* prompt)
{
    if (prompt && CGumpManager::IsLive(prompt))
        delete prompt;
    ResetToMainMenu();
}

void ConfirmQuitProgram(CGump* prompt)
{
    if (prompt && CGumpManager::IsLive(prompt))
        delete prompt;
    // The desktop is saved while its gumps are still there; the two calls after it take the world
    // and the gumps away.
    CGumpManager::SaveDesktop();
    CApp::ResetWorld();
    CGumpManager::CloseAllButGameView();
    os::Exit(0);
}

void ResetToMainMenu()
{
    KSReport::trace("ResetToMainMenu: begin.\n");
    SaveConfigNow(); // leaving the world: the settings files are written now
    CApp::connectPending = 0;
    CApp::currentConnection = nullptr;
    // Each open connection is let go with its farewell, which the main loop's
    // poll sends; the way back to the main menu goes on at once.
    std::vector<CClientSock*> open;
    for (ConnectionRecord* r = CApp::connectionList; r; r = r->next)
        if (r->connection)
            open.push_back(r->connection);
    ClosingConnections::LetGo(open);
    // The loop reads the head of the list each time, so it ends only because
    // RemoveConnectionRecord takes that record out; freeing it without removing it would leave a
    // dangling head.
    while (ConnectionRecord* r = CApp::connectionList) { // records without a connection
        RemoveConnectionRecord(r);
        FreeConnectionRecord(r);
    }
    CApp::connectionCount = 0;
    CApp::currentConnection = nullptr;
    // The retired and the current connection can be the same object, which is deleted only once,
    // below. The pointer is cleared before the delete so that it does not name a dying object.
    if (CClientSock* c = CApp::pRetiredClientSock; c && c != CApp::pClientSock) {
        CApp::pRetiredClientSock = nullptr;
        delete c;
    }
    CApp::pRetiredClientSock = nullptr;
    delete CApp::pClientSock;

    CApp::inGame = 0;
    CApp::connectPending = 0;
    CApp::gameLoginSent = 0;
    CGumpManager::frontEndActive = 1;
    if (CQuestArrowGump* arrow = CGumpManager::QuestArrow())
        arrow->visible = 0;
    hwProfileSent = 0;
    characterSelection().open = false;

    // The deleted connection is replaced before the world reset and the new menu, so the pointer
    // is valid again for the code that follows.
    CApp::pClientSock = new CClientSock();
    CApp::ResetWorld();
    CGumpManager::CloseAllButGameView();
    if (GraphicManager::pMapGump)
        GraphicManager::pMapGump->visible = 0;
    SetMainWindowTitle("");
    CApp::shardName[0] = 0;
    CApp::playerName[0] = 0;

    delete gmsSocket;
    MessageStore::FreeAll();
    AddressStore::FreeAll();
    // A fresh object replaces the one deleted above, after the message and address stores have
    // been emptied, so nothing from the last session carries over in them.
    gmsSocket = new CGMSSock();
    messengerUserNumber = -1;
    if (!CWinApp::fullScreen)
        SetMainWindowPlacement(0, 0, 640, 480);
    CApp::ClearBackBuffer();
    // Comes after the gumps are closed and the connection is new, because the menu's constructor
    // sets the screen size and builds the login panel anew.
    OpenMainMenu();
    partyList.Clear();
}
