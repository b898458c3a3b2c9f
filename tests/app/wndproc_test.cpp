/*
 * Checks how window messages, keys, menu commands, pasted text and window sizes are turned into
 * actions, first by pure functions and then by a real window on SDL. The first tests walk tables
 * through the routing functions in wndproc and need no window. The rest use a fixture that creates
 * the main window and an input double, then either call MainWndProc directly or post a message or
 * SDL event and drain the queue as the main loop does. Results are read from recording doubles and
 * from static state in CApp, CWinApp and CGumpManager. That state outlives a test, so tests and
 * TearDown put it back. A derived fixture adds the wired program and a temporary install to follow
 * the full-screen setting into its file.
 */
#include "app/wndproc.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputwin.h"
#include "gumps/mouse.h"
#include "os/clipboard.h"
#include "os/cursor.h"
#include "os/keys.h"
#include "os/message_box.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "core/options.h"
#include "core/display.h"
#include "render/graphic.h"
#include "app/mainloop.h"
#include "support/config_writer.h"
#include "support/net_app.h"
#include "support/temp_dir.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "core/app.h"
#include "session/desktop.h"
#include "session/macros.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using wndproc::CharAction;
using wndproc::Command;
using wndproc::KeyAction;

// The rows fix the order of the rules. With resizing allowed, the client size is rounded up (641
// by 482 becomes 644 by 484, the next multiples of 4), raised to the 640 by 480 minimum, and the
// whole window is held to the screen. With resizing off, the proposal is ignored and the window is
// the minimum client plus its frame, 648 by 508.
TEST(WindowSizing, ProposedWindowRule)
{
    // The sums are 4 + 4 = 8 for the two side borders and 4 + 4 + 20 = 28 for top, bottom and
    // caption.
    const os::FrameMetrics fm{4, 4, 20}; // window = client + 8 wide, + 28 high
    struct Case {
        int pw, ph;
        bool allow;
        int w, h;
    } cases[] = {
        {641 + 8, 482 + 28, true, 644 + 8, 484 + 28},
        {300, 200, true, 640 + 8, 480 + 28},
        {900, 700, true, 800, 600}, // cut to the 800 by 600 screen
        {900, 700, false, 648, 508},
        {300, 200, false, 648, 508},
    };
    for (const Case& c : cases) {
        os::WindowPos pos;
        pos.width = c.pw;
        pos.height = c.ph;
        wndproc::AdjustProposedWindow(pos, fm, 640, 480, 800, 600, c.allow);
        EXPECT_EQ(pos.width, c.w) << c.pw << "x" << c.ph << " allow " << c.allow;
        EXPECT_EQ(pos.height, c.h) << c.pw << "x" << c.ph << " allow " << c.allow;
    }
}

// The order of precedence is key field, macro, focused gump, speech line. Navigation keys reach a
// gump as 0xE000 plus the virtual key, so 0x25 becomes 0xE025 and cannot be mistaken for the
// character 0x25, which is a percent sign.
TEST(KeyRouting, KeyDownTable)
{
    struct Case {
        uint32_t vk;
        bool keyField, focus;
        // An index, with -1 for no macro. Index 0 is a real macro, so a test for non-zero would
        // lose the first one.
        int macro;
        KeyAction action;
        int value;
    } cases[] = {
        {'A', true, true, 0, KeyAction::CaptureKey, 0},      // the key field takes even macro keys
        {'A', false, true, 2, KeyAction::StartMacro, 2},     // a macro comes before the focused gump
        {'A', false, false, 0, KeyAction::StartMacro, 0},    // and before the speech line
        {0x25, false, true, -1, KeyAction::GumpKey, 0xE025}, // arrows to the gump
        {0x21, false, true, -1, KeyAction::GumpKey, 0xE021},
        {0x28, false, true, -1, KeyAction::GumpKey, 0xE028},
        {0x2D, false, true, -1, KeyAction::GumpKey, 0xE02D},
        {0x2E, false, true, -1, KeyAction::GumpKey, 0xE02E},
        {0x29, false, true, -1, KeyAction::GumpDefault, 0},  // not a navigation key
        {'A', false, true, -1, KeyAction::GumpDefault, 0},   // comes back as a character
        {0x25, false, false, -1, KeyAction::InputWindow, 0},
    };
    for (const Case& c : cases) {
        wndproc::KeyRoute r = wndproc::RouteKeyDown(c.vk, c.keyField, c.focus, c.macro);
        EXPECT_EQ(r.action, c.action) << std::hex << c.vk;
        EXPECT_EQ(r.value, c.value) << std::hex << c.vk;
    }
}

// Escape is tried against the prompt, then the target cursor, then the focused gump, and the first
// one present takes it. Tab without a focused gump does nothing, while an ordinary character goes
// to the speech line. The row for -9 marks the end of the walking range: -1 to -8 are steps, and
// -9 is passed on as a character.
TEST(KeyRouting, HandleKeyTable)
{
    struct Case {
        int key;
        bool prompt, target, focus;
        CharAction action;
        int value;
    } cases[] = {
        {27, true, true, true, CharAction::CancelPrompt, 0},
        {27, false, true, true, CharAction::CancelTarget, 0},
        {27, false, false, true, CharAction::GumpKey, 27}, // where Tab goes, as itself
        {27, false, false, false, CharAction::Nothing, 0},
        {9, false, false, true, CharAction::GumpKey, 9},
        {9, false, false, false, CharAction::Nothing, 0},
        {'a', false, false, true, CharAction::GumpKey, 'a'},
        {'a', false, false, false, CharAction::InputChar, 'a'},
        {0xE9, false, false, false, CharAction::InputChar, 0xE9},
        {-9, false, false, false, CharAction::InputChar, -9},
    };
    for (const Case& c : cases) {
        wndproc::CharRoute r = wndproc::RouteHandleKey(c.key, c.prompt, c.target, c.focus);
        EXPECT_EQ(r.action, c.action) << c.key;
        EXPECT_EQ(r.value, c.value) << c.key;
    }
    // Indexed by k - 1, so key -1 walks in direction 7, key -2 in direction 0 and key -8 in
    // direction 3. All three flags are set in the loop to show that a prompt, a target or a
    // focused gump does not stop a step.
    const int directions[8] = {7, 0, 1, 6, 2, 5, 4, 3};
    for (int k = 1; k <= 8; ++k) {
        wndproc::CharRoute r = wndproc::RouteHandleKey(-k, true, true, true); // walking ignores the rest
        EXPECT_EQ(r.action, CharAction::Walk);
        EXPECT_EQ(r.value, directions[k - 1]) << -k;
    }
}

// Requests are 1 for war, 0 for peace and -1 for a toggle; as a pending value, -1 means that no
// request is waiting. Since -1 is a valid answer, "do nothing" needs its own value, kNoRequest.
// Each row gives one state to both functions separately: the release is judged from the row's
// state, not from the result of the press.
TEST(KeyRouting, WarModeKeyTable)
{
    const int none = wndproc::kNoRequest;
    struct Case {
        bool hold, inGame, repeat;
        int pending;
        bool atWar;
        int down, up;
    } cases[] = {
        // Hold Tab: press enters war once, release returns to peace.
        {true, true, false, -1, false, 1, none},
        {true, true, true, 1, false, none, 0}, // repeats find the request pending
        {true, true, true, -1, true, none, 0}, // or war already set
        {true, true, false, 0, true, 1, none}, // a peace request pending is overridden
        {true, false, false, -1, false, none, none},
        // Toggle: each fresh press toggles, repeats do nothing, release nothing.
        {false, true, false, -1, false, -1, none},
        {false, true, true, -1, false, none, none},
        {false, true, false, 1, true, -1, none},
        {false, false, false, -1, false, none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wndproc::WarModeOnTabDown(c.hold, c.inGame, c.repeat, c.pending, c.atWar), c.down)
            << c.hold << c.inGame << c.repeat << c.pending << c.atWar;
        EXPECT_EQ(wndproc::WarModeOnTabUp(c.hold, c.inGame, c.pending, c.atWar), c.up)
            << c.hold << c.inGame << c.pending << c.atWar;
    }
}

// Several ids can share one action, as 40043 and 40089 both switch full screen. Commands that need
// a character in the world turn into Nothing outside it, whereas ids that are not handled give
// Default in both cases and go on to default processing.
TEST(Commands, Table)
{
    struct Case {
        int command;
        Command inWorld, outside;
    } cases[] = {
        {40001, Command::Close, Command::Close},
        {40004, Command::OpenOptions, Command::Nothing},
        {40125, Command::OpenOptions, Command::Nothing},
        {40043, Command::ToggleFullScreen, Command::ToggleFullScreen},
        {40089, Command::ToggleFullScreen, Command::ToggleFullScreen},
        {40073, Command::ToggleMusic, Command::ToggleMusic},
        {40074, Command::ToggleSound, Command::ToggleSound},
        {40115, Command::ToggleWarMode, Command::Nothing},
        {40116, Command::OpenSpellbook, Command::Nothing},
        {40120, Command::OpenRadar, Command::Nothing},
        {40124, Command::ToggleObscenityFilter, Command::ToggleObscenityFilter},
        {40140, Command::HelpRequest, Command::HelpRequest},
        {40143, Command::ToggleFootsteps, Command::ToggleFootsteps},
        {40114, Command::Default, Command::Default},
        {40117, Command::Default, Command::Default},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wndproc::ClassifyCommand(c.command, true), c.inWorld) << c.command;
        EXPECT_EQ(wndproc::ClassifyCommand(c.command, false), c.outside) << c.command;
    }
}

// Modifiers must match exactly: Ctrl+Z gives 40114, but Ctrl+Shift+Z gives 0, the answer for no
// match. The ids for Ctrl+Z and Alt+Z are ones that ClassifyCommand answers with Default.
TEST(Commands, AcceleratorTable)
{
    using os::kModAlt;
    using os::kModCtrl;
    using os::kModShift;
    struct Case {
        uint32_t vk, mods;
        int command;
    } cases[] = {
        {'F', kModCtrl | kModShift, 40143}, {os::vk::Return, kModAlt, 40089}, {'Z', kModCtrl, 40114},
        {'Z', kModAlt, 40117},              {'Z', kModCtrl | kModShift, 0},   {'F', kModCtrl, 0},
        {os::vk::Return, 0, 0},             {'Z', 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchAccelerator(c.vk, c.mods), c.command) << c.vk << " " << c.mods;
}

TEST(Paste, LimitsAndLineBreaks)
{
    using wndproc::PasteTarget;
    // Longer than the speech line's 240 and the single-line field's 80, so both cuts show; the
    // limit of 1000 for other gumps needs the longer text below.
    std::string long300(300, 'x');
    EXPECT_EQ(wndproc::PasteKeys(long300, PasteTarget::SpeechLine, false).size(), 240u);
    EXPECT_EQ(wndproc::PasteKeys(long300, PasteTarget::SingleLineField, false).size(), 80u);
    EXPECT_EQ(wndproc::PasteKeys(std::string(1500, 'x'), PasteTarget::OtherGump, false).size(), 1000u);

    // The speech line and single-line fields stop at the first line break, whether it is CR LF or
    // a bare LF. Other gumps keep the breaks, and a bare LF is widened to CR LF so that they see
    // one form.
    EXPECT_EQ(wndproc::PasteKeys("ab\r\ncd", PasteTarget::SpeechLine, false), (std::vector<int>{'a', 'b'}));
    EXPECT_EQ(wndproc::PasteKeys("ab\ncd", PasteTarget::SingleLineField, false), (std::vector<int>{'a', 'b'}));
    EXPECT_EQ(wndproc::PasteKeys("ab\r\ncd", PasteTarget::OtherGump, false),
              (std::vector<int>{'a', 'b', '\r', '\n', 'c', 'd'}));
    EXPECT_EQ(wndproc::PasteKeys("a\nb", PasteTarget::OtherGump, false), (std::vector<int>{'a', '\r', '\n', 'b'}));

    // Bytes above 127 stay positive characters, never walking steps.
    EXPECT_EQ(wndproc::PasteKeys("\xE9\xFF\x80", PasteTarget::SpeechLine, false), (std::vector<int>{0xE9, 0xFF, 0x80}));
    // With the last argument true, bytes are converted to Unicode: in the Western Windows code
    // page 0x80 is the euro sign, 0x20AC, while 0xE9 and 0xFF keep their values. In either mode a
    // sign-extended 0xFF would be -1, which RouteHandleKey takes as a step.
    EXPECT_EQ(wndproc::PasteKeys("\xE9\xFF\x80", PasteTarget::SpeechLine, true), (std::vector<int>{0xE9, 0xFF, 0x20AC}));
}

TEST(Title, Forms)
{
    // Null and empty differ: null leaves the bare name, while an empty string still brings the
    // separator.
    EXPECT_EQ(wndproc::BuildTitle(nullptr), "Kestrava");
    EXPECT_EQ(wndproc::BuildTitle(""), "Kestrava - ");
    EXPECT_EQ(wndproc::BuildTitle("Shard One"), "Kestrava - Shard One");
    // The limit covers the whole title: "Kestrava - " takes 11 characters, so 488 of the 600
    // remain.
    EXPECT_EQ(wndproc::BuildTitle(std::string(600, 'q').c_str()).size(), 499u);
}

// ---- the window procedure on a real (dummy-driver) window ----

struct RecordingGump : CGump {
    // The double notes what it is given and calls no base handler. The two flags let a test choose
    // the role in which the window procedure sees the gump: key capture field, single-line field
    // or, with both false, any other gump.
    std::vector<int> keys;
    std::vector<CGump*> changed;
    bool keyField = false, singleLine = false;
    void HandleKey(int key) override { keys.push_back(key); }
    void OnChildChanged(CGump* child) override { changed.push_back(child); }
    bool IsKeyCaptureField() const override { return keyField; }
    bool IsSingleLineTextField() const override { return singleLine; }
};

// Stands in for the speech line. The overrides record and return without calling the base class,
// so typed characters are not edited into a line and prompt replies are not sent.
struct RecordingInput : CInputWindow {
    std::vector<uint32_t> keyDowns;
    std::vector<int> chars;
    int OnKeyDown(uint32_t vk, uint32_t) override
    {
        keyDowns.push_back(vk);
        return 1;
    }
    void OnChar(int ch) override { chars.push_back(ch); }
    void SendPromptReply(int type, const char* text) override
    {
        // Joined as type, space, text, so one string comparison checks both.
        promptReplies.push_back(std::to_string(type) + " " + text);
    }
    std::vector<std::string> promptReplies;
};

// Gives each test a created main window with an empty queue. Tests may change the static state
// they need, but what neither SetUp nor TearDown resets, such as pendingWarMode or targetCursorUp,
// they must put back themselves.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        os::ResetMessagesForTesting();
        // Answers each box with its default so that no test waits for a person. The lambda
        // captures this fixture, which is why TearDown has to remove the hook before the fixture
        // goes.
        os::SetMessageBoxHook([this](const os::BoxRequest& r) {
            boxes.push_back(r.caption + ": " + r.text);
            return r.defaultAnswer;
        });
        MouseManager::startup();
        CGumpManager::startup();
        configSettings().mouseThread = 0;
        CWinApp::allowWindowResize = 1;
        CApp::unicodeSpeech = 1;
        CApp::quitting = 0;
        CApp::inGame = 0;
        CApp::macroList = nullptr;
        // A failure here skips the test body but still runs TearDown, which copes with it: input
        // is still null, and the window is destroyed only if it exists.
        ASSERT_TRUE(CreateMainWindow(0, 1));
        input = new RecordingInput;
        // Clears the messages left by creating the window, so a test sees just those it causes.
        drain();
    }
    void TearDown() override
    {
        delete input;
        // Tests focus gumps that live on their own stack. Those are gone by now, so the pointer
        // must be cleared before the window's destruction or the manager's shutdown could follow
        // it.
        CGumpManager::focusGump = nullptr;
        if (os::MainWindowExists()) {
            CWinApp::fullScreenSwitching = 1; // leave without quitting
            os::DestroyMainWindow();
            CWinApp::fullScreenSwitching = 0;
        }
        // From here the parts are stopped after the window is gone, with the gump manager and
        // mouse in the reverse order of their start.
        KillCursorTimer();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        os::ShutdownVideo();
        os::ResetSystemCursor();
        os::ResetMessagesForTesting();
        os::SetMessageBoxHook(nullptr);
        CWinApp::fullScreen = CWinApp::fullScreenOption = 0;
        configSettings().mouseThread = 1;
        CApp::screenWidth = 640;
        CApp::screenHeight = 480;
        CApp::quitting = 0;
        CApp::acctID[0] = CApp::acctLastName[0] = 0;
    }
    // Runs the queue as the main loop does; returns the quit code or -1.
    int drain()
    {
        // Stays -1 when the queue empties without a quit message, which keeps that case apart from
        // a quit with code 0.
        int code = -1;
        DrainMessageQueue(&code, nullptr);
        return code;
    }
    // Builds a key message in the Win32 layout: the low word of lParam holds the repeat count,
    // here 1, and a repeat also sets the previous-state bit. The scan code bits stay zero.
    // Modifiers travel in the message itself, so no keyboard state has to be faked.
    static os::Message Key(uint32_t id, uint32_t vk, uint32_t mods = 0, bool repeat = false)
    {
        os::Message m;
        m.id = id;
        m.wParam = vk;
        m.lParam = repeat ? os::kKeyRepeatBit | 1 : 1;
        m.mods = mods;
        return m;
    }
    kstest::TempDir runtime;
    RecordingInput* input = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(MainWindowTest, CreationTitlesSizesAndMarksTheWindow)
{
    EXPECT_TRUE(MainWindowClassExists());
    EXPECT_NE(CWinApp::hWnd, nullptr);
    EXPECT_EQ(os::GetWindowTitle8(), "Kestrava");
    EXPECT_EQ(CApp::screenWidth, 640);
    EXPECT_EQ(BackBufferPixelCount(), 640u * 480u);

    // The second creation reads these to build the title. The 0xE9 byte checks that 8-bit names
    // come through unchanged.
    std::strcpy(CApp::acctID, "acct");
    std::strcpy(CApp::acctLastName, "Smith\xE9");
    ASSERT_TRUE(CreateMainWindow(1, 1)); // reuse: only title, showing, full screen
    EXPECT_EQ(os::GetWindowTitle8(), "Kestrava - acct Smith\xE9");

    os::Message size;
    size.id = os::msg::Size;
    size.lParam = os::MakeLParam(641, 482);
    MainWndProc(size);
    // The frame keeps the game area's size; the window shows it scaled.
    EXPECT_EQ(CApp::screenWidth, 640);
    EXPECT_EQ(CApp::screenHeight, 480);
    EXPECT_EQ(BackBufferPixelCount(), 640u * 480u);

    // With resizing off, the same message also has to put the game area back at the left edge; 30
    // is planted so that the reset to 0 can be seen.
    CWinApp::allowWindowResize = 0;
    CApp::gameAreaX = 30;
    MainWndProc(size);
    EXPECT_EQ(CApp::screenWidth, 640);
    EXPECT_EQ(CApp::gameAreaX, 0);
}

TEST_F(MainWindowTest, KeysReachTheFocusedGumpTheKeyFieldOrTheSpeechLine)
{
    RecordingGump owner, field, gump;
    field.parent = &owner;
    field.keyField = true;

    CGumpManager::focusGump = &field;
    // Ctrl is held, yet capturedKey must be the plain virtual key. The field does not handle the
    // key itself: its parent is told through OnChildChanged.
    os::Message k = Key(os::msg::KeyDown, 'Q', os::kModCtrl);
    MainWndProc(k);
    EXPECT_EQ(CWinApp::capturedKey, static_cast<uint32_t>('Q'));
    EXPECT_EQ(owner.changed, std::vector<CGump*>{&field});

    CGumpManager::focusGump = &gump;
    os::Message left = Key(os::msg::KeyDown, os::vk::Left);
    MainWndProc(left);
    os::Message a = Key(os::msg::KeyDown, 'A');
    MainWndProc(a); // no call: the character follows
    os::Message ch;
    ch.id = os::msg::Char;
    ch.wParam = 0xE9;
    MainWndProc(ch);
    // Two entries for three messages: Left arrives as 0xE000 + 0x25, the key-down of A adds
    // nothing, and the character follows as it is.
    EXPECT_EQ(gump.keys, (std::vector<int>{0xE025, 0xE9}));

    // A macro on the key comes first.
    MacroRecord macro;
    macro.virtualKey = os::vk::Left;
    // The list points at a macro on the stack, so it has to be cleared again before the test
    // returns. While it is set, Left must leave the gump's two recorded keys as they were.
    CApp::macroList = &macro;
    MainWndProc(left);
    EXPECT_EQ(gump.keys.size(), 2u);
    CApp::macroList = nullptr;

    CGumpManager::focusGump = nullptr;
    MainWndProc(left);
    MainWndProc(ch);
    // The speech line gets the raw virtual key through OnKeyDown; the 0xE000 offset is used just
    // for gumps.
    EXPECT_EQ(input->keyDowns, std::vector<uint32_t>{os::vk::Left});
    EXPECT_EQ(input->chars, std::vector<int>{0xE9});

    // The 8-bit window: units become code-page bytes; others are dropped.
    CApp::unicodeSpeech = 0;
    // The euro sign has a byte, 0x80, so it is kept. The next unit, 0x4E2D, has none, so the two
    // messages add one entry to chars.
    ch.wParam = 0x20AC;
    MainWndProc(ch);
    ch.wParam = 0x4E2D;
    MainWndProc(ch);
    EXPECT_EQ(input->chars, (std::vector<int>{0xE9, 0x80}));
}

TEST_F(MainWindowTest, EscapeCancelsThePromptFirst)
{
    CApp::promptActive = 1;
    CApp::HandleKey(27);
    EXPECT_EQ(input->promptReplies, std::vector<std::string>{"0 "}); // the cancel
    EXPECT_TRUE(input->chars.empty());
    // Must be cleared first, or the next Escape would go to the prompt again and not reach the
    // target.
    CApp::promptActive = 0;
    // Static, so that the lambda can count without a capture.
    static int cancels = 0;
    windowLinks.sendTargetCancel = [] { ++cancels; };
    CApp::targetCursorUp = 1;
    CApp::HandleKey(27);
    EXPECT_EQ(cancels, 1);
    CApp::targetCursorUp = 0;
    windowLinks.sendTargetCancel = nullptr;
}

TEST_F(MainWindowTest, TabInTheWorldRequestsWarMode)
{
    CApp::inGame = 1;
    CApp::pendingWarMode = -1;
    configSettings().holdTabForCombat = 0;
    // The repeat is sent before the fresh press: pendingWarMode is still -1 then, so a repeat
    // wrongly taken as a press would show.
    os::Message tab = Key(os::msg::KeyDown, os::vk::Tab, 0, true);
    MainWndProc(tab); // auto-repeat: nothing
    EXPECT_EQ(CApp::pendingWarMode, -1);
    tab = Key(os::msg::KeyDown, os::vk::Tab);
    MainWndProc(tab);
    // WarModeOnTabDown answers -1 for a toggle, but what is left pending is the resolved request,
    // 1 for war.
    EXPECT_EQ(CApp::pendingWarMode, 1);
    CApp::inGame = 0;
    CApp::pendingWarMode = -1;
}

TEST_F(MainWindowTest, CommandsOutsideTheWorldDoNothingAndTogglesToggle)
{
    int filter = CApp::obscenityFilter;
    // SendMessage runs the window procedure before it returns, so the result can be checked
    // without draining the queue.
    os::SendMessage(os::msg::Command, 40124);
    EXPECT_EQ(CApp::obscenityFilter, !filter);
    CApp::pendingWarMode = -1;
    os::SendMessage(os::msg::Command, 40115); // outside the world
    EXPECT_EQ(CApp::pendingWarMode, -1);
    os::SendMessage(os::msg::Command, 40114); // not in the table: default processing
    EXPECT_TRUE(os::MainWindowExists());
    CApp::obscenityFilter = static_cast<uint8_t>(filter);
}

TEST_F(MainWindowTest, DestroyQuitsUnlessSwitching)
{
    // A full-screen switch may destroy the window and make another, so while this flag is set
    // Destroy must neither mark the program as quitting nor post a quit message; drain therefore
    // gives -1.
    CWinApp::fullScreenSwitching = 1;
    os::Message destroy;
    destroy.id = os::msg::Destroy;
    MainWndProc(destroy);
    EXPECT_EQ(CApp::quitting, 0);
    EXPECT_EQ(drain(), -1);
    CWinApp::fullScreenSwitching = 0;

    // Without the flag, the close runs all the way: the window is destroyed, the quit code 0 is
    // posted and the window class is removed as well.
    os::PostMessage(os::msg::Close); // the user closes the window
    EXPECT_EQ(drain(), 0);
    EXPECT_EQ(CApp::quitting, 1);
    EXPECT_FALSE(os::MainWindowExists());
    EXPECT_FALSE(MainWindowClassExists());
}

// A terminal's Ctrl+C or a kill closes the window as the user's close does:
// the character's desktop is saved and the program quits.
TEST_F(MainWindowTest, TerminalSignalsCloseTheWindowAsTheUserDoes)
{
    kstest::TempDir install;
    kstest::UseEmptyInstall(install);
    // Undone however the test ends, before the install goes.
    struct Undo {
        // Putting the default handlers back keeps a later Ctrl+C working on the test program
        // itself.
        ~Undo()
        {
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            CApp::loggedIn = 0;
            kstest::DropEmptyInstall();
        }
    } undo;
    // Declared after undo and so destroyed before it, while the empty install is still in use. The
    // desktop path below is asked for once this character is chosen.
    const kstest::ChosenCharacter chosen("acct", "Harbour", "Hero");
    CApp::loggedIn = 1;
    const std::string desktop = Desktop::DesktopPath();
    os::InstallQuitSignals();
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // The first signal uses the window from SetUp. That signal destroys it, so the second pass
        // needs a new one.
        if (!os::MainWindowExists()) {
            ASSERT_TRUE(CreateMainWindow(0, 1));
        }
        drain();
        // Removes the file saved by the pass before, so that finding it later proves that this
        // signal saved it.
        std::remove(desktop.c_str());
        CApp::quitting = 0;
        // The handler has run by the time raise returns; the closing itself happens in the drain
        // that follows.
        std::raise(sig);
        EXPECT_EQ(drain(), 0);
        EXPECT_EQ(CApp::quitting, 1);
        EXPECT_FALSE(os::MainWindowExists());
        EXPECT_TRUE(std::filesystem::exists(desktop)) << "the desktop was saved";
    }
}

TEST_F(MainWindowTest, NativeEventsBecomeMessages)
{
    std::vector<os::Message> got;
    // A lambda without captures cannot reach the local vector, so it goes through this static
    // pointer, which is set again on each run.
    static std::vector<os::Message>* sink;
    sink = &got;
    os::SetWindowProc([](os::Message& m) -> intptr_t {
        sink->push_back(m);
        return 0;
    });
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(os::MainNativeWindow());
    e.key.keysym.scancode = SDL_SCANCODE_TAB;
    e.key.keysym.sym = SDLK_TAB;
    e.key.repeat = 1;
    // SDL copies the event into its queue, so the same variable can be changed and pushed again.
    SDL_PushEvent(&e);
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    e.key.keysym.sym = SDLK_q;
    e.key.keysym.mod = KMOD_LALT;
    e.key.repeat = 0;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // UTF-8 for U+00E9 and U+20AC: one text event of five bytes that must become two character
    // messages.
    std::strcpy(t.text.text, "\xC3\xA9\xE2\x82\xAC");
    SDL_PushEvent(&t);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.x = 17;
    b.button.y = 300;
    SDL_PushEvent(&b);
    drain();

    // Fatal on failure, because the checks below index the first entries directly.
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[0].id, os::msg::KeyDown);
    EXPECT_EQ(got[0].wParam, os::vk::Tab);
    EXPECT_TRUE(got[0].lParam & os::kKeyRepeatBit);
    // The PC scan code for Tab sits in bits 16 to 23. SDL numbers the key differently (its Tab is
    // 43), so the value has to be translated.
    EXPECT_EQ(got[0].lParam >> 16 & 0xFF, 0x0Fu); // scan code
    EXPECT_EQ(got[2].id, os::msg::SysKeyDown);     // with Alt
    EXPECT_EQ(got[2].wParam, static_cast<uint32_t>('Q'));
    EXPECT_TRUE(got[2].lParam & os::kKeyAltDownBit);
    // The Tab's character, made by the key translation, comes right after
    // its key, ahead of the text read after it.
    ASSERT_EQ(got[1].id, os::msg::Char);
    EXPECT_EQ(got[1].wParam, 9u);
    // Starts after the Tab key, its character and the Alt key, so the Tab's 9 is not collected
    // with the text.
    size_t i = 3;
    std::vector<uint32_t> chars;
    for (; i < got.size(); ++i)
        if (got[i].id == os::msg::Char)
            chars.push_back(got[i].wParam);
    EXPECT_EQ(chars, (std::vector<uint32_t>{0xE9, 0x20AC}));
    bool button = false;
    for (const os::Message& m : got)
        if (m.id == os::msg::RButtonDown) {
            button = true;
            EXPECT_EQ(os::SignedLoWord(m.lParam), 17);
            EXPECT_EQ(os::SignedHiWord(m.lParam), 300);
        }
    EXPECT_TRUE(button);
    // TearDown destroys the window through its procedure, so the real one has to be back by then.
    os::SetWindowProc(MainWndProc);
}

// The wheel: each turn a message of its notches, away from the player
// positive (a flipped wheel turned back), at the pointer's place.
TEST_F(MainWindowTest, TheWheelBecomesMessagesOfItsNotchesAtThePointer)
{
    std::vector<os::Message> got;
    static std::vector<os::Message>* sink;
    sink = &got;
    os::SetWindowProc([](os::Message& m) -> intptr_t {
        if (m.id == os::msg::MouseWheel)
            sink->push_back(m);
        return 0;
    });
    // Goes first because the wheel messages are expected to carry the pointer's last place, 40,
    // 250.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 40;
    move.motion.y = 250;
    SDL_PushEvent(&move);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    SDL_PushEvent(&w);
    w.wheel.y = -1;
    SDL_PushEvent(&w);
    w.wheel.y = 3;
    // Flipped, a turn of 3 must arrive as -3. The direction stays set for the sideways event,
    // whose y of 0 must give no message at all.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&w);
    w.wheel.y = 0; // sideways only
    w.wheel.x = 1;
    SDL_PushEvent(&w);
    drain();
    std::vector<int> notches;
    for (const os::Message& m : got) {
        // wParam is unsigned, so a turn of -1 has to be cast back to a signed value before it is
        // compared.
        notches.push_back(static_cast<int32_t>(m.wParam));
        EXPECT_EQ(os::SignedLoWord(m.lParam), 40);
        EXPECT_EQ(os::SignedHiWord(m.lParam), 250);
    }
    EXPECT_EQ(notches, (std::vector<int>{2, -1, -3}));
    os::SetWindowProc(MainWndProc);
}

// The keypad: without Num Lock its digits and point are the navigation keys
// (which walk), with it the digit keys.
TEST_F(MainWindowTest, KeypadKeysAreNavigationKeysWithoutNumLock)
{
    std::vector<os::Message> got;
    static std::vector<os::Message>* sink;
    sink = &got;
    os::SetWindowProc([](os::Message& m) -> intptr_t {
        if (m.id == os::msg::KeyDown)
            sink->push_back(m);
        return 0;
    });
    const struct {
        SDL_Scancode key;
        bool numLock;
        uint32_t vk;
    } cases[] = {
        {SDL_SCANCODE_KP_8, false, os::vk::Up},      {SDL_SCANCODE_KP_9, false, os::vk::Prior},
        {SDL_SCANCODE_KP_6, false, os::vk::Right},   {SDL_SCANCODE_KP_3, false, os::vk::Next},
        {SDL_SCANCODE_KP_2, false, os::vk::Down},    {SDL_SCANCODE_KP_1, false, os::vk::End},
        {SDL_SCANCODE_KP_4, false, os::vk::Left},    {SDL_SCANCODE_KP_7, false, os::vk::Home},
        {SDL_SCANCODE_KP_5, false, os::vk::Clear},   {SDL_SCANCODE_KP_0, false, os::vk::Insert},
        {SDL_SCANCODE_KP_PERIOD, false, os::vk::Delete}, {SDL_SCANCODE_KP_8, true, os::vk::Numpad0 + 8},
        {SDL_SCANCODE_KP_PERIOD, true, os::vk::Decimal},
    };
    // All events are pushed before one drain, so entry i of got belongs to row i of the table.
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(os::MainNativeWindow());
        e.key.keysym.scancode = c.key;
        e.key.keysym.mod = c.numLock ? KMOD_NUM : KMOD_NONE;
        SDL_PushEvent(&e);
    }
    drain();
    // Put back before the fatal check below: if that ended the test early, the recording lambda
    // would keep a pointer to a vector that no longer exists.
    os::SetWindowProc(MainWndProc);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].wParam, cases[i].vk) << i;
        // In the Win32 layout this bit marks the separate arrow and editing keys. Clear, it still
        // tells keypad 8 from the Up key although both give the same virtual key.
        EXPECT_EQ(got[i].lParam & os::kKeyExtendedBit, 0u) << i; // the keypad's own scan codes
    }
}

TEST_F(MainWindowTest, AltEnterSwitchesToFullScreenAndBack)
{
    // Posted, not handed to MainWndProc, so that it passes through the queue, where Alt+Enter
    // stands for command 40089.
    os::PostMessage(Key(os::msg::SysKeyDown, os::vk::Return, os::kModAlt));
    drain();
    EXPECT_EQ(CWinApp::fullScreen, 1);
    EXPECT_EQ(CWinApp::fullScreenOption, 1);
    // The window's client width is kept when full screen begins, for the way back.
    EXPECT_EQ(CWinApp::savedClientWidth, 640);
    EXPECT_TRUE(MainWindowClassExists());
    LeaveFullScreen();
    drain();
    EXPECT_EQ(CWinApp::fullScreen, 0);
    EXPECT_EQ(CWinApp::fullScreenOption, 0);
    EXPECT_EQ(CApp::screenWidth, 640);
    EXPECT_EQ(BackBufferPixelCount(), 640u * 480u);
    SetFullScreen(false); // already windowed: nothing
    EXPECT_EQ(CWinApp::fullScreen, 0);
}

// A window with the base pointer handlers.
struct PlainWindow : CGump {
    PlainWindow(int x, int y, int w, int h) : CGump(x, y, nullptr, nullptr, 0, w, h) { AddGump(nullptr); }
    int IsColorKeyed() override { return 0; }
};

TEST_F(MainWindowTest, TheWalkCursorComesBackWhenThePointerLeavesAWindow)
{
    CApp::inGame = 1;
    PlainWindow win(0, 0, 100, 100);
    CGumpManager::RecreateMemoryDC();
    MouseManager::EnableSoftwareCursor(true);
    // One pass of the main loop: the native motion, then the frame's cursor and mouse update.
    auto moveTo = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(os::MainNativeWindow());
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        drain();
        // The cursor is drawn and the back buffer restored before Update handles the new position,
        // the order in which a frame does it.
        MouseManager::DrawCursorIntoBackBuffer();
        MouseManager::RestoreBackBuffer();
        MouseManager::Update();
        return MouseManager::CurrentCursorIndex();
    };
    // (400, 300) of the 640 x 480 gameplay window: direction 3 inside the walk ellipse, peace.
    const int walk = 23 + 3 + 8, arrow = 23 + 17;
    // The expected numbers are 23 + 3 + 8 = 34 for walking and 23 + 17 = 40 for the arrow.
    EXPECT_EQ(moveTo(400, 300), walk);
    // The pass that enters the window is not checked. The cursor is judged one pixel further on,
    // in the next pass; leaving the window is tested the same way.
    moveTo(50, 50);
    EXPECT_EQ(moveTo(51, 50), arrow);
    moveTo(400, 300);
    EXPECT_EQ(moveTo(401, 300), walk);
    MouseManager::EnableSoftwareCursor(false);
    CApp::inGame = 0;
}

// The switch as the player makes it, with the program's wiring and an
// install whose "ks.cfg" the next start reads.
class FullScreenSavingTest : public MainWindowTest {
protected:
    // The order matters: the install, its settings file and the environment variable must exist
    // before the program is wired and FileManager starts, and the window comes last. The file
    // begins with full screen off, so the first switch has something to change.
    void SetUp() override
    {
        std::filesystem::create_directories(tmp.path() / "hd");
        const std::string settings = tmp.write("settings", "ExePath=" + (tmp.path() / "hd").string() + "/client\n");
        settingsFile.Set(settings);
        kstest::ConfigWriter().set("PlayerName", "Bob").set("FullScreen", "off").writeTo(tmp, "hd/ks.cfg");
        ResetOptionsForTesting();
        wired.emplace();
        FileManager::startup();
        MainWindowTest::SetUp();
    }
    // Undoes SetUp backwards: the window goes while files and wiring still work, then the file
    // manager, then the wiring. The options are reset last so that the next test does not inherit
    // them.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        FileManager::shutdown();
        wired.reset();
        ResetOptionsForTesting();
    }
    // Reads the file from disk on each call, so a test sees what was really saved and not a value
    // in memory.
    std::string ksCfg() const
    {
        const std::vector<uint8_t> bytes = kstest::ReadFileBytes((tmp.path() / "hd/ks.cfg").string());
        return std::string(bytes.begin(), bytes.end());
    }
    kstest::TempDir tmp;
    kstest::ScopedEnv settingsFile{"KS_SETTINGS_FILE"};
    // Optional, so that the wiring is made in SetUp after the install is written and ended in
    // TearDown before the options are reset, not along with the fixture object.
    std::optional<kstest::WiredProgram> wired;
};

TEST_F(FullScreenSavingTest, AltEnterSavesTheModeTheNextStartReads)
{
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "to full screen" : "back to a window");
        os::PostMessage(Key(os::msg::SysKeyDown, os::vk::Return, os::kModAlt));
        drain();
        ASSERT_EQ(CWinApp::fullScreen, full ? 1 : 0);
        const std::string text = ksCfg();
        // rfind with position 0 can match at the start only, so this checks that the file still
        // begins with the player's name and the separator line.
        EXPECT_EQ(text.rfind("PlayerName=Bob\r\n;------------------------------\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(full ? "\r\nFullScreen=on\r\n" : "\r\nFullScreen=off\r\n"), std::string::npos) << text;
        // The old value must be gone: the line is replaced, not added a second time.
        EXPECT_EQ(text.find(full ? "FullScreen=off" : "FullScreen=on"), std::string::npos) << text;
        // The next start takes the mode from the file.
        CWinApp::fullScreenOption = full ? 0 : 1;
        // The option was just set to the opposite value, so it can be right afterwards only if the
        // file was read.
        CApp::readConfig("ks.cfg", true);
        EXPECT_EQ(CWinApp::fullScreenOption, full ? 1 : 0);
    }
}

// Full screen entered at the login screen's size and left in the world,
// whose game area has grown meanwhile: the window takes the game area
// whole, and a window already larger keeps its size while it may.
TEST_F(FullScreenSavingTest, LeavingFullScreenInALargerGameAreaShowsAllOfIt)
{
    struct Case {
        const char* what;
        // A kept window of 640 by 480 cannot show an 800 by 600 game area whole, so it grows. One
        // of 1000 by 700 can, and it keeps its size if resizing is allowed; if not, it is cut to
        // 800 by 600.
        int keptW, keptH; // the window before full screen
        bool allowResize;
        int w, h; // the window after
    } cases[] = {
        {"the login screen's window", 640, 480, true, 800, 600},
        {"resizing off", 640, 480, false, 800, 600},
        {"a window larger than the game area", 1000, 700, true, 1000, 700},
        {"a larger window, resizing off", 1000, 700, false, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the login state, since the one before leaves a game area of
        // 800 by 600. Resizing is allowed while the kept size is set, whatever the case tests
        // later.
        CApp::inGame = 0;
        CWinApp::allowWindowResize = 1;
        GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
        os::SetClientSize(c.keptW, c.keptH);
        drain();
        os::PostMessage(Key(os::msg::SysKeyDown, os::vk::Return, os::kModAlt));
        drain();
        ASSERT_EQ(CWinApp::fullScreen, 1);
        // The world: a character's game area of 800 x 600.
        CApp::inGame = 1;
        CWinApp::allowWindowResize = c.allowResize ? 1 : 0;
        GraphicManager::setGameplayWindowPixelWidthAndHeight(800, 600);
        os::PostMessage(Key(os::msg::SysKeyDown, os::vk::Return, os::kModAlt));
        drain();
        ASSERT_EQ(CWinApp::fullScreen, 0);
        int w = 0, h = 0;
        os::GetClientSize(&w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Holds also where the window is 1000 by 700: the frame and back buffer follow the game
        // area, not the window.
        EXPECT_EQ(CApp::screenWidth, 800) << "the frame holds the game area";
        EXPECT_EQ(CApp::screenHeight, 600);
        EXPECT_EQ(BackBufferPixelCount(), 800u * 600u);
    }
    CApp::inGame = 0;
    CWinApp::allowWindowResize = 1;
    GraphicManager::setGameplayWindowPixelWidthAndHeight(640, 480);
}

TEST_F(MainWindowTest, PasteTypesTheClipboard)
{
    // No gump has the focus, so the text is meant for the speech line, and its limit cuts 300
    // characters to 240.
    ASSERT_TRUE(os::SetClipboardText8(std::string(300, 'y')));
    PasteClipboardText();
    EXPECT_EQ(input->chars.size(), 240u);

    input->chars.clear();
    RecordingGump field;
    field.singleLine = true;
    CGumpManager::focusGump = &field;
    // Checks both rules through the real clipboard: the text ends at the line break, and 0xE9
    // arrives as a positive key.
    ASSERT_TRUE(os::SetClipboardText8("n\xE9w\r\nline"));
    PasteClipboardText();
    EXPECT_EQ(field.keys, (std::vector<int>{'n', 0xE9, 'w'}));
    CGumpManager::focusGump = nullptr;
}

TEST_F(MainWindowTest, SystemCursorHidesOverTheFocusedGame)
{
    // Hiding needs both the focus and a pointer inside the game, so the focus is set first.
    FocusMainWindow();
    os::Message paint;
    paint.id = os::msg::Paint;
    MainWndProc(paint); // the pointer is at 0,0: over the game
    EXPECT_EQ(CWinApp::systemCursorShown, 0);
    // As with ShowCursor in Win32, the cursor is hidden while the count is below zero and visible
    // from zero up.
    EXPECT_LT(os::SystemCursorCount(), 0);
    // With a width of 0, even x = 0 lies outside.
    CApp::screenWidth = 0; // the pointer is no longer inside
    MainWndProc(paint);
    EXPECT_EQ(CWinApp::systemCursorShown, 1);
    EXPECT_EQ(os::SystemCursorCount(), 0);
    CApp::screenWidth = 640;
}

TEST_F(MainWindowTest, ResetMouseCursorCodes)
{
    CApp::inGame = 1;
    // The ends of the two ranges, 1 to 8 and 31 to 38, which give kind 0. The second loop takes
    // the codes just outside them, 0, 9, 30 and 39, which give kind 17, so a bound that is off by
    // one fails here.
    for (int code : {1, 8, 31, 38}) {
        ResetMouseCursor(code);
        EXPECT_EQ(MouseManager::GetCursorKind(), 0) << code;
    }
    for (int code : {0, 9, 30, 39}) {
        ResetMouseCursor(code);
        EXPECT_EQ(MouseManager::GetCursorKind(), 17) << code;
    }
    CApp::inGame = 0;
}

} // namespace
