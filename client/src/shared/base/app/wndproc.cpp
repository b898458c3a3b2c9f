/*
 * Runs the main window: creates it, answers its messages and moves it between windowed and
 * full-screen mode. MainWndProc hands keys, characters and commands to helpers, which ask the
 * rules in namespace wndproc for a decision and then carry it out; the rules take their state as
 * arguments. Typed and pasted characters share CApp::HandleKey, while shortcuts matched by
 * TranslateMainAccelerator return as Command messages. Mode changes hold the display lock and set
 * fullScreenSwitching, which keeps the Size and Destroy handlers from treating the switch as a
 * user's resize or a quit.
 */
#include "app/wndproc.h"

#include "gumps/drag.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "media/music.h"
#include "media/sound.h"
#include "os/clipboard.h"
#include "os/codepage.h"
#include "os/cursor.h"
#include "os/exit_list.h"
#include "os/instance_lock.h"
#include "os/keys.h"
#include "os/message_box.h"
#include "core/display.h"
#include "core/config.h"
#include "core/memory.h"
#include "report/report.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/objmgr.h"
#include "world/walk.h"

#include <algorithm>
#include <cstring>

namespace {

// Held while the main window lives, so a second client sees it.
os::InstanceMarker g_windowMarker;

// One shortcut: a key, the exact set of modifiers it needs and the command number sent for it.
struct Accelerator {
    uint32_t virtualKey;
    uint32_t mods;
    int command;
};
// The commands return through OnCommand: Alt+Enter, for example, sends 40089, which
// ClassifyCommand turns into ToggleFullScreen.
constexpr Accelerator kAccelerators[] = {
    {'F', os::kModCtrl | os::kModShift, 40143},
    {os::vk::Return, os::kModAlt, 40089},
    {'Z', os::kModCtrl, 40114},
    {'Z', os::kModAlt, 40117},
};

// Presets 640 by 480, so both outputs hold a size even while no link is set.
void GameplaySize(int* w, int* h)
{
    *w = 640;
    *h = 480;
    if (windowLinks.gameplaySize)
        windowLinks.gameplaySize(w, h);
}

// The focused gump, when its pointer is still good.
CGump* FocusGump()
{
    CGump* g = CGumpManager::focusGump;
    if (g && !KS_VALID_POINTER(g)) {
        KSReport::error("MainWndProc: the focused gump is not valid; dropping the focus.\n");
        // Clearing the shared pointer makes later callers see no focus instead of meeting the same
        // bad pointer again.
        CGumpManager::focusGump = nullptr;
        return nullptr;
    }
    return g;
}

// Derives the screen size from the gameplay size, not from the window's client area, and rebuilds
// the memory DC last, when the new size is already stored.
void ApplySizeRule()
{
    int gw, gh;
    GameplaySize(&gw, &gh);
    const wndproc::ScreenSize s = wndproc::ScreenSizeForClient(gw, gh);
    CApp::gameAreaX = 0;
    CApp::gameAreaY = 0;
    CApp::screenWidth = s.width;
    CApp::screenHeight = s.height;
    CGumpManager::RecreateMemoryDC();
}

// Hides the system cursor while the pointer is over the game and the window has the keyboard
// focus, and shows it otherwise. The systemCursorShown flag limits the calls to real changes,
// although this runs for nearly every message.
void UpdateSystemCursor()
{
    int x, y;
    os::GetPointerPos(&x, &y);
    // The far edges are exclusive: at a screen width of 640, x = 639 is inside and 640 is outside.
    bool overGame = CWinApp::fullScreen || (x >= 0 && y >= 0 && x < CApp::screenWidth && y < CApp::screenHeight);
    if (overGame && os::HasKeyboardFocus()) {
        if (CWinApp::systemCursorShown) {
            os::ShowSystemCursor(false);
            CWinApp::systemCursorShown = 0;
        }
    } else if (!CWinApp::systemCursorShown) {
        os::ShowSystemCursor(true);
        CWinApp::systemCursorShown = 1;
    }
}

// Updates the modifier state, looks for a macro and lets RouteKeyDown pick the receiver. Returns 0
// when the key was taken, otherwise the default procedure's result.
intptr_t OnKeyDown(os::Message& m)
{
    const uint32_t vk = m.wParam, flags = m.lParam;
    if (vk == os::vk::Tab) {
        // A war mode request does not use the key up; Tab still passes through the routing below.
        int req = wndproc::WarModeOnTabDown(configSettings().holdTabForCombat != 0, CApp::inGame != 0,
                                            (flags & os::kKeyRepeatBit) != 0, CApp::pendingWarMode,
                                            CApp::IsPlayerInWarMode());
        if (req != wndproc::kNoRequest)
            CApp::RequestWarMode(req);
    }
    CGump* focus = FocusGump();
    const bool keyField = focus && focus->IsKeyCaptureField();
    // A key capture field records a combination without running it, so the modifier flags stay as
    // they were and no macro is looked up.
    if (!keyField) {
        CWinApp::keyCtrl = (m.mods & os::kModCtrl) != 0;
        CWinApp::keyShift = (m.mods & os::kModShift) != 0;
        CWinApp::keyAlt = (m.mods & os::kModAlt) != 0;
    }
    const int macro = keyField ? -1
                               : FindMacroForKey(CApp::macroList, static_cast<int>(vk), CWinApp::keyCtrl,
                                                 CWinApp::keyAlt, CWinApp::keyShift);
    wndproc::KeyRoute route = wndproc::RouteKeyDown(vk, keyField, focus != nullptr, macro);
    switch (route.action) {
    case wndproc::KeyAction::CaptureKey:
        // Stored before the parent is told, so that OnChildChanged can already read the new key
        // and its flags.
        CWinApp::capturedKey = vk;
        CWinApp::capturedKeyFlags = flags;
        if (focus->parent && KS_VALID_POINTER(focus->parent))
            focus->parent->OnChildChanged(focus);
        return 0;
    case wndproc::KeyAction::StartMacro:
        CApp::StartMacro(route.value);
        return 0;
    case wndproc::KeyAction::GumpKey:
        focus->HandleKey(route.value);
        return 0;
    case wndproc::KeyAction::GumpDefault:
        return os::DefWindowProc(m);
    case wndproc::KeyAction::InputWindow:
        // The input window may decline the key by returning false; it then gets the default
        // handling.
        if (CInputWindow::instance && CInputWindow::instance->OnKeyDown(vk, flags))
            return 0;
        return os::DefWindowProc(m);
    }
    return os::DefWindowProc(m);
}

void OnKeyUp(const os::Message& m)
{
    if (m.wParam != os::vk::Tab)
        return;
    int req = wndproc::WarModeOnTabUp(configSettings().holdTabForCombat != 0, CApp::inGame != 0, CApp::pendingWarMode,
                                      CApp::IsPlayerInWarMode());
    if (req != wndproc::kNoRequest)
        CApp::RequestWarMode(req);
}

void OnChar(const os::Message& m)
{
    const uint16_t unit = static_cast<uint16_t>(m.wParam);
    // In Unicode mode the UTF-16 unit goes on unchanged, without the code page step.
    if (CApp::unicodeSpeech) {
        CApp::HandleKey(unit);
        return;
    }
    // The 8-bit window: characters in the code page; others are dropped.
    int byte = os::Utf16ToCp1252(unit);
    if (byte >= 0)
        CApp::HandleKey(byte);
}

intptr_t OnCommand(os::Message& m)
{
    using wndproc::Command;
    // The in-game condition is settled by ClassifyCommand, so the cases below need not test it
    // again.
    switch (wndproc::ClassifyCommand(os::LoWord(m.wParam), CApp::inGame != 0)) {
    case Command::Close:
        // Quitting itself happens in the Destroy handler, which saves the desktop and posts the
        // quit message.
        os::DestroyMainWindow();
        return 0;
    case Command::OpenOptions:
        CGumpManager::OpenGump(nullptr, 5000, nullptr, 0, 0);
        return 0;
    case Command::ToggleFullScreen:
        if (CWinApp::fullScreen)
            SwitchToWindowed();
        else
            SwitchToFullScreen();
        return 0;
    case Command::ToggleMusic:
        MusicManager::Enable(!MusicManager::IsEnabled());
        return 0;
    case Command::ToggleSound:
        SoundManager::Enable(!SoundManager::IsEnabled());
        return 0;
    case Command::ToggleWarMode:
        // -1 asks for a toggle, the same request Tab makes when it need not be held.
        CApp::RequestWarMode(-1);
        return 0;
    case Command::OpenSpellbook:
        CApp::OpenSpellbook();
        return 0;
    case Command::OpenRadar:
        CGumpManager::OpenGump(nullptr, 5010, nullptr, 0, 0);
        return 0;
    case Command::ToggleObscenityFilter:
        CApp::obscenityFilter = !CApp::obscenityFilter;
        return 0;
    case Command::HelpRequest:
        SendHelpRequest();
        return 0;
    case Command::ToggleFootsteps:
        configSettings().footsteps = !configSettings().footsteps;
        return 0;
    case Command::Nothing:
        return 0;
    case Command::Default:
        break;
    }
    return os::DefWindowProc(m);
}

} // namespace

// ---- the rules ----

namespace wndproc {

// Returns 1 to ask for war mode, -1 to toggle it, or kNoRequest. A pendingWarMode of -1 means no
// request is waiting; otherwise it is the mode already asked for and outweighs atWar.
int WarModeOnTabDown(bool holdTab, bool inGame, bool autoRepeat, int pendingWarMode, bool atWar)
{
    if (!inGame)
        return kNoRequest;
    // Holding Tab asks just once: with pendingWarMode at 1, repeated key messages give no request.
    // If peace (0) is still pending, war is asked for even when atWar is true.
    if (holdTab)
        return (pendingWarMode == -1 && !atWar) || pendingWarMode == 0 ? 1 : kNoRequest;
    // Repeats are ignored here, or a held key would flip the mode back and forth.
    return autoRepeat ? kNoRequest : -1;
}

// The counterpart for releasing a held Tab: asks for peace (0). After a quick tap the war request
// may still be pending, so atWar is false but pendingWarMode is 1, and peace is requested all the
// same.
int WarModeOnTabUp(bool holdTab, bool inGame, int pendingWarMode, bool atWar)
{
    if (!holdTab || !inGame)
        return kNoRequest;
    return (pendingWarMode == -1 && atWar) || pendingWarMode == 1 ? 0 : kNoRequest;
}

bool IsGumpNavigationKey(uint32_t vk)
{
    // The range test needs the codes from Prior to Down to be consecutive, as in the Windows key
    // numbering, where they are the paging keys, End, Home and the arrows.
    return (vk >= os::vk::Prior && vk <= os::vk::Down) || vk == os::vk::Insert || vk == os::vk::Delete;
}

// The order of the tests is the priority: key capture field, macro, focused gump, input window. A
// macro therefore wins over a gump that has the focus.
KeyRoute RouteKeyDown(uint32_t vk, bool focusIsKeyField, bool gumpHasFocus, int macroPosition)
{
    if (focusIsKeyField)
        return {KeyAction::CaptureKey, 0};
    if (macroPosition >= 0)
        return {KeyAction::StartMacro, macroPosition};
    if (gumpHasFocus)
        return IsGumpNavigationKey(vk) ? KeyRoute{KeyAction::GumpKey, static_cast<int>(0xE000 + vk)}
                                       : KeyRoute{KeyAction::GumpDefault, 0};
    return {KeyAction::InputWindow, 0};
}

// Decides where a character goes, without acting on it. HandleKey relies on GumpKey being returned
// only with gumpHasFocus and GiveBackDrag only with dragHeld, because it uses those pointers
// unchecked.
CharRoute RouteHandleKey(int key, bool promptActive, bool targetCursorUp, bool gumpHasFocus, bool dragHeld)
{
    // Screen directions, which KeyWalk takes as the map direction + 1.
    static constexpr int kWalkDirection[8] = {7, 0, 1, 6, 2, 5, 4, 3};
    // One press of Escape undoes one thing, tried in this order: prompt, target cursor, held drag.
    if (key == 27) {
        if (promptActive)
            return {CharAction::CancelPrompt, 0};
        if (targetCursorUp)
            return {CharAction::CancelTarget, 0};
        if (dragHeld)
            return {CharAction::GiveBackDrag, 0};
    }
    // Escape otherwise goes where Tab goes, as itself: the focused gump
    // closes or leaves on it, and without a focus nothing takes it.
    if (key == 9 || key == 27)
        return gumpHasFocus ? CharRoute{CharAction::GumpKey, key} : CharRoute{CharAction::Nothing, 0};
    // Codes -1 to -8 map to table indexes 0 to 7, so -1 gives 7, -4 gives 6 and -8 gives 3. The
    // test stands before the focus check, so these codes walk even while a gump has the focus.
    if (key >= -8 && key <= -1)
        return {CharAction::Walk, kWalkDirection[-key - 1]};
    return gumpHasFocus ? CharRoute{CharAction::GumpKey, key} : CharRoute{CharAction::InputChar, key};
}

// Nothing means the command is known but does not apply now, and OnCommand swallows it; Default
// passes an unknown number to the default procedure.
Command ClassifyCommand(int command, bool inGame)
{
    switch (command) {
    case 40001:
        return Command::Close;
    case 40004:
    case 40125:
        return inGame ? Command::OpenOptions : Command::Nothing;
    case 40043:
    case 40089:
        return Command::ToggleFullScreen;
    case 40073:
        return Command::ToggleMusic;
    case 40074:
        return Command::ToggleSound;
    case 40115:
        return inGame ? Command::ToggleWarMode : Command::Nothing;
    case 40116:
        return inGame ? Command::OpenSpellbook : Command::Nothing;
    case 40120:
        return inGame ? Command::OpenRadar : Command::Nothing;
    case 40124:
        return Command::ToggleObscenityFilter;
    case 40140:
        return Command::HelpRequest;
    case 40143:
        return Command::ToggleFootsteps;
    default:
        return Command::Default;
    }
}


// Changes only the proposed size, not the position. Gameplay sizes are client sizes, while pos
// holds the outer size, so the frame is taken off before comparing and put back afterwards.
void AdjustProposedWindow(os::WindowPos& pos, const os::FrameMetrics& fm, int gameplayWidth, int gameplayHeight,
                          int desktopWidth, int desktopHeight, bool allowResize)
{
    const int addW = 2 * fm.frameWidth, addH = fm.captionHeight + 2 * fm.frameHeight;
    // With resizing off the proposed size is ignored and the window fits the gameplay area
    // exactly.
    if (!allowResize) {
        pos.width = gameplayWidth + addW;
        pos.height = gameplayHeight + addH;
        return;
    }
    // With 8 pixels of frame and a gameplay width of 640, a proposed 650 leaves 642, which rounds
    // up to 644 and gives 652.
    int w = RoundUpTo4(std::max(pos.width - addW, gameplayWidth)) + addW;
    int h = RoundUpTo4(std::max(pos.height - addH, gameplayHeight)) + addH;
    // The desktop limit comes last and so outweighs both the minimum and the rounding; a size of 0
    // or less sets no limit.
    if (desktopWidth > 0)
        w = std::min(w, desktopWidth);
    if (desktopHeight > 0)
        h = std::min(h, desktopHeight);
    pos.width = w;
    pos.height = h;
}

// Turns code page text into the keys HandleKey expects, as UTF-16 units or as plain bytes. The
// limits of 80, 240 and 1000 count keys produced, not bytes read.
std::vector<int> PasteKeys(const std::string& text8, PasteTarget target, bool utf16)
{
    const size_t limit = target == PasteTarget::SingleLineField ? 80 : target == PasteTarget::SpeechLine ? 240 : 1000;
    // A single-line field and the speech line take the text up to the first line break:
    // "hi\r\nthere" gives just h and i.
    const bool stopAtBreak = target != PasteTarget::OtherGump;
    std::vector<int> keys;
    auto push = [&](unsigned char b) {
        // Checked here as well as in the loop, because a lone line feed pushes two keys: with 999
        // present, the '\r' still fits and the '\n' is dropped.
        if (keys.size() < limit)
            keys.push_back(utf16 ? os::Cp1252ToUtf16(b) : b);
    };
    for (size_t i = 0; i < text8.size() && keys.size() < limit; ++i) {
        unsigned char b = static_cast<unsigned char>(text8[i]);
        // A line feed without a '\r' before it gets one added, so "a\nb" and "a\r\nb" yield the
        // same keys.
        bool loneLf = b == '\n' && (i == 0 || text8[i - 1] != '\r');
        if ((b == '\r' || loneLf) && stopAtBreak)
            break;
        if (loneLf)
            push('\r');
        push(b);
    }
    return keys;
}

} // namespace wndproc

// ---- CApp::HandleKey ----

void CApp::HandleKey(int key)
{
    // Fetched anew for each key, because the key before may have closed the gump or moved the
    // focus.
    CGump* focus = FocusGump();
    CGump* drag = CObjectManager::pDragGump;
    // The live check comes first, so that IsDragGump is not called on a window already gone. A
    // held gump of another kind counts as no drag.
    if (drag && (!CGumpManager::IsLive(drag) || !drag->IsDragGump()))
        drag = nullptr;
    wndproc::CharRoute r =
        wndproc::RouteHandleKey(key, CApp::promptActive != 0, CApp::targetCursorUp != 0, focus, drag != nullptr);
    switch (r.action) {
    case wndproc::CharAction::GiveBackDrag:
        static_cast<CDragGump*>(drag)->GiveBack();
        break;
    case wndproc::CharAction::CancelPrompt:
        // Without an input window there is no one to answer the prompt, and the key has no effect.
        if (CInputWindow::instance)
            CInputWindow::instance->SendPromptReply(0, "");
        break;
    case wndproc::CharAction::CancelTarget:
        if (windowLinks.sendTargetCancel)
            windowLinks.sendTargetCancel();
        break;
    case wndproc::CharAction::GumpKey:
        focus->HandleKey(r.value);
        break;
    case wndproc::CharAction::Walk:
        Walker::KeyWalk(r.value, 0);
        break;
    case wndproc::CharAction::InputChar:
        if (CInputWindow::instance)
            CInputWindow::instance->OnChar(r.value);
        break;
    case wndproc::CharAction::Nothing:
        break;
    }
}

// ---- the window procedure ----

intptr_t MainWndProc(os::Message& m)
{
    // The intro leaves the system cursor alone.
    if (!CWinApp::introPlaying)
        UpdateSystemCursor();

    switch (m.id) {
    case os::msg::Create:
        if (configSettings().mouseThread)
            StartCursorTimer(25);
        return 0;
    case os::msg::Destroy:
        // A Destroy during a mode switch is not a quit, so the desktop is not saved and no quit
        // message is posted; the handle and the marker are let go either way.
        if (!CWinApp::fullScreenSwitching) {
            CGumpManager::SaveDesktop();
            CApp::quitting = 1;
            os::PostQuitMessage(0);
        }
        CWinApp::hWnd = nullptr;
        g_windowMarker.Close();
        return 0;
    case os::msg::Size: {
        // Size can arrive while CreateMainWindow is still at work and has not stored the handle
        // yet.
        if (!CWinApp::hWnd)
            CWinApp::hWnd = os::MainNativeWindow();
        const int w = os::LoWord(m.lParam), h = os::HiWord(m.lParam);
        // In full screen the frame keeps the mode's size; only windowed sizes count.
        if (w != 0 && h != 0 && !CWinApp::fullScreen && !CWinApp::fullScreenSwitching)
            ApplySizeRule();
        return 0;
    }
    case os::msg::Activate:
        if (m.wParam && CApp::targetCursorUp)
            MouseManager::SetCursorKind(19); // the target is still up: keep showing it
        return os::DefWindowProc(m);
    case os::msg::Paint:
        PresentNextFrameAgain(); // the game frame draws; the window needs it shown again
        return 0;
    case os::msg::PositionChanging:
        if (CWinApp::introPlaying) {
            // The window can neither move nor change size while the intro plays.
            m.pos.flags |= os::kPosNoSize | os::kPosNoMove;
        } else if (!(m.pos.flags & os::kPosNoSize) && !CWinApp::fullScreen) {
            int gw, gh;
            GameplaySize(&gw, &gh);
            os::DesktopInfo d = os::GetDesktopInfo();
            wndproc::AdjustProposedWindow(m.pos, os::GetFrameMetrics(), gw, gh, d.width, d.height,
                                          CWinApp::allowWindowResize != 0);
        }
        return 0;
    case os::msg::KeyDown:
    case os::msg::SysKeyDown:
        return OnKeyDown(m);
    case os::msg::KeyUp:
        OnKeyUp(m);
        return 0;
    case os::msg::Char:
        OnChar(m);
        return 0;
    case os::msg::Command:
        return OnCommand(m);
    case os::msg::LButtonDown:
    case os::msg::RButtonDown:
        // With the mouse captured, the button release reaches this window even if the pointer has
        // left it by then.
        os::SetMouseCapture(true);
        FocusMainWindow();
        if (m.id == os::msg::LButtonDown)
            MouseManager::OnLButtonDown(static_cast<int16_t>(os::SignedLoWord(m.lParam)),
                                        static_cast<int16_t>(os::SignedHiWord(m.lParam)));
        else
            MouseManager::OnRButtonDown(static_cast<int16_t>(os::SignedLoWord(m.lParam)),
                                        static_cast<int16_t>(os::SignedHiWord(m.lParam)));
        return 0;
    case os::msg::LButtonUp:
    case os::msg::RButtonUp:
        os::SetMouseCapture(false);
        // Coordinates are signed: during a capture the pointer can be left of or above the window,
        // where a low word of 0xFFFF means x = -1.
        if (m.id == os::msg::LButtonUp)
            MouseManager::OnLButtonUp(static_cast<int16_t>(os::SignedLoWord(m.lParam)),
                                      static_cast<int16_t>(os::SignedHiWord(m.lParam)));
        else
            MouseManager::OnRButtonUp(static_cast<int16_t>(os::SignedLoWord(m.lParam)),
                                      static_cast<int16_t>(os::SignedHiWord(m.lParam)));
        return 0;
    case os::msg::MouseWheel:
        // The wheel amount travels in wParam and is read as signed, since its sign gives the
        // direction.
        MouseManager::OnMouseWheel(static_cast<int16_t>(os::SignedLoWord(m.lParam)),
                                   static_cast<int16_t>(os::SignedHiWord(m.lParam)), static_cast<int32_t>(m.wParam));
        return 0;
    case os::msg::MusicNotify:
        MusicManager::PlayNextSong();
        return 0;
    default:
        return os::DefWindowProc(m);
    }
}

// ---- the window ----

bool MainWindowClassExists() { return os::InstanceMarker::Exists(kProductName); }

// With reuse set and a window present, creation is skipped and only the title, the visibility and
// the mode are brought up to date. Returns false when video or the window cannot be started.
bool CreateMainWindow(int reuse, int show)
{
    if (!reuse || !os::MainWindowExists()) {
        if (!os::InitVideo()) {
            KSReport::error("CreateMainWindow: no video: %s\n", "SDL video did not start");
            return false;
        }
        os::DesktopInfo d = os::GetDesktopInfo();
        // A desktop smaller than 640 by 480 shrinks the first size; an unknown one, reported as 0,
        // leaves it as it is.
        const int cw = d.width > 0 ? std::min(640, d.width) : 640;
        const int ch = d.height > 0 ? std::min(480, d.height) : 480;
        CWinApp::platform = 1;
        // The marker is set before the window exists, so another client can notice this one early.
        // A failure is only logged, and the start goes on.
        if (g_windowMarker.Create(kProductName) == os::InstanceMarker::Result::Failed)
            KSReport::warning("CreateMainWindow: cannot create the window marker in '%s'.\n", os::RuntimeDir().c_str());
        bool made = os::CreateMainWindow(kProductName, cw, ch, MainWndProc);
        // A failed creation is tried once more with Unicode speech turned off, after telling the
        // user; from then on characters take the code page path in OnChar.
        if (!made && CApp::unicodeSpeech) {
            os::ShowMessageBox("CreateWindow?() returned a NULL window handle, Unicode speech disabled, trying "
                               "CreateWindow()",
                               "Unicode Speech Error");
            CApp::unicodeSpeech = 0;
            made = os::CreateMainWindow(kProductName, cw, ch, MainWndProc);
        }
        if (!made) {
            // Without a window the marker must not stay, or MainWindowClassExists would go on
            // reporting one.
            g_windowMarker.Close();
            KSReport::error("CreateMainWindow: no window.\n");
            return false;
        }
        CWinApp::hWnd = os::MainNativeWindow();
    }
    // The names go into the title only when both are filled in.
    if (CApp::acctID[0] && CApp::acctLastName[0]) {
        std::string names = std::string(CApp::acctID) + " " + CApp::acctLastName;
        SetMainWindowTitle(names.c_str());
    } else {
        SetMainWindowTitle(nullptr);
    }
    os::ShowMainWindow(show != 0);
    os::SendMessage(os::msg::Paint);
    // 40089 is a toggle, so the saved option leads to full screen from the windowed state.
    if (CWinApp::fullScreenOption)
        os::SendMessage(os::msg::Command, 40089);
    return true;
}

// The mode changes themselves, under the display lock; the option and the
// settings file are the callers'.
static void EnterFullScreenMode()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    // While this is set, Size messages caused by the change do not run ApplySizeRule.
    CWinApp::fullScreenSwitching = 1;
    // Saved only when coming from a window; otherwise a second entry would replace the windowed
    // size with the full-screen one.
    if (!CWinApp::fullScreen)
        os::GetClientSize(&CWinApp::savedClientWidth, &CWinApp::savedClientHeight);
    os::SetWindowDecorated(false);
    // If the display cannot be set up, the window gets its frame back.
    if (!InitFullScreenDisplay())
        os::SetWindowDecorated(true);
    CWinApp::fullScreenSwitching = 0;
}

static void LeaveFullScreenMode()
{
    os::CriticalSectionGuard g(MouseManager::displayLock);
    CWinApp::fullScreenSwitching = 1;
    os::SetWindowDecorated(true);
    ReleaseFullScreenDisplay();
    int w = CWinApp::savedClientWidth, h = CWinApp::savedClientHeight;
    // Without a saved size, the gameplay size serves as the client size.
    if (w <= 0 || h <= 0)
        GameplaySize(&w, &h);
    // The size kept from before is held to the size rule as any other: the
    // world may have grown the game area beyond it meanwhile.
    SizeMainWindow(w, h);
    CWinApp::fullScreenSwitching = 0;
    // The Size handler skipped this during the switch, so it is run here, once the flag is
    // cleared.
    ApplySizeRule();
    if (windowLinks.invalidateScreen)
        windowLinks.invalidateScreen();
}

void SwitchToFullScreen()
{
    EnterFullScreenMode();
    CWinApp::fullScreenOption = 1;
    if (windowLinks.saveConfigOptions)
        windowLinks.saveConfigOptions();
}

void SwitchToWindowed()
{
    // The mode changes first and the option is saved after it, outside the display lock.
    LeaveFullScreenMode();
    CWinApp::fullScreenOption = 0;
    if (windowLinks.saveConfigOptions)
        windowLinks.saveConfigOptions();
}

// Leaves full screen, runs between in windowed mode and enters it again. The display lock is free
// while between runs, and neither the option nor the settings file is touched.
void ReenterFullScreen(void (*between)())
{
    LeaveFullScreenMode();
    if (between)
        between();
    EnterFullScreenMode();
}

void PasteClipboardText()
{
    std::string text = os::GetClipboardText8();
    CGump* focus = FocusGump();
    // The target is fixed once from the current focus and sets the length limit and the treatment
    // of line breaks for the whole text.
    wndproc::PasteTarget target = !focus                          ? wndproc::PasteTarget::SpeechLine
                                  : focus->IsSingleLineTextField() ? wndproc::PasteTarget::SingleLineField
                                                                   : wndproc::PasteTarget::OtherGump;
    for (int key : wndproc::PasteKeys(text, target, CApp::unicodeSpeech != 0))
        CApp::HandleKey(key);
}

// Returns 0 when nothing matches. Only Ctrl, Shift and Alt count, but they must match exactly:
// Ctrl+Shift+F gives 40143, while Ctrl+F or Ctrl+Shift+Alt+F gives 0.
int MatchAccelerator(uint32_t virtualKey, uint32_t mods)
{
    for (const Accelerator& a : kAccelerators)
        if (a.virtualKey == virtualKey && a.mods == (mods & (os::kModCtrl | os::kModShift | os::kModAlt)))
            return a.command;
    return 0;
}

// True means the key has been turned into a command and needs no further handling as a key press.
bool TranslateMainAccelerator(const os::Message& m)
{
    if (m.id != os::msg::KeyDown && m.id != os::msg::SysKeyDown)
        return false;
    int command = MatchAccelerator(m.wParam, m.mods);
    if (!command || !os::MainWindowExists())
        return false;
    // The command numbers fit in 16 bits, so OnCommand gets them back whole from the low word.
    os::SendMessage(os::msg::Command, static_cast<uint32_t>(command));
    return true;
}
