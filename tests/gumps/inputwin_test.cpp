/*
 * Feeds characters and keys to the text input window and checks what it sends, shows and
 * remembers. In the first fixture the window's links are replaced by lambdas that write each
 * outgoing call as one line of text into an Outbox, so a test types, presses Enter and compares
 * the list of calls. Those tests run twice, for 8-bit and for Unicode speech. Two further fixtures
 * keep the program's own links: one compares drawn frames pixel by pixel, the other reads the
 * bytes that party commands leave in the client socket.
 */
#include "gumps/inputwin.h"

#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "os/keys.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/surface.h"
#include "support/fonts_writer.h"
#include "support/frame_picture.h"
#include "support/report_capture.h"
#include "support/wired_program.h"
#include "windows/party.h"
#include "core/app.h"

#include "wire/clientsock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What left the input line, one text per outgoing call.
struct Outbox {
    // Each entry starts with a short word for the link that was called, followed by its arguments,
    // so order and content are compared together.
    std::vector<std::string> calls;
    bool unicodePrompt = false;
    bool promptSends = true; // false: the connection refuses the reply
    bool party = false;
    bool invited = false;
    // The value the playerBody link returns; command mode opens only when it is 987.
    int body = 400;
    std::vector<std::string> members = {"Ann", "Bo", "Cy"};
    // Zero makes every text zero pixels wide, which switches the width limit off for tests that
    // are not about it.
    int widthPerChar = 0;
};
// The link lambdas capture nothing and reach the running test's outbox through this pointer. It is
// set only between SetUp and TearDown.
Outbox* g_out = nullptr;

// Turns UTF-16 units into a plain string for comparing. A negative n reads up to the closing zero;
// otherwise exactly n units are taken, zeros included. A unit from 0x80 up becomes '?', so 0x263A
// shows as "?".
std::string Narrow(const uint16_t* t, int n = -1)
{
    std::string s;
    for (int i = 0; n < 0 ? t[i] != 0 : i < n; ++i)
        s.push_back(t[i] < 0x80 ? static_cast<char>(t[i]) : '?');
    return s;
}
void Add(const std::string& s) { g_out->calls.push_back(s); }

// Builds the recording links. Those that ask for state answer from the outbox, so a test changes
// the surroundings by setting a field there.
InputWindowLinks Links()
{
    InputWindowLinks l;
    l.sayText = [](const char* t, int mode) { Add("say8 " + std::to_string(mode) + " " + t); };
    l.sayUnicodeText = [](const uint16_t* t, int mode) { Add("say16 " + std::to_string(mode) + " " + Narrow(t)); };
    l.sendPromptReply = [](int type, const char* t) {
        Add("prompt8 " + std::to_string(type) + " " + t);
        // False stands for a connection that refuses the reply, which the window must take as not
        // answered.
        return g_out->promptSends;
    };
    l.sendUnicodePromptReply = [](int type, const uint16_t* t, int n) {
        Add("prompt16 " + std::to_string(type) + " " + std::to_string(n) + " " + Narrow(t, n));
        return g_out->promptSends;
    };
    l.promptUnicode = [] { return g_out->unicodePrompt; };
    l.connectToShardByName = [](const char* n) { Add(std::string("con ") + n); };
    l.switchServer = [] { Add("sw"); };
    l.closeShardConnection = [] { Add("dis"); };
    l.sendTextCommand = [](int id, const char* a) { Add("cmd " + std::to_string(id) + " " + a); };
    l.inParty = [] { return g_out->party; };
    l.partyInvitationPending = [] { return g_out->invited; };
    l.clearPartyInvitation = [] { g_out->invited = false; };
    l.partyMemberSerial = [](int slot) {
        // Slots count from 0 and the serials start at 0x100, so the third member has 0x102, or
        // 258. A slot past the list gives 0, the sign of an empty one.
        return slot >= 0 && slot < static_cast<int>(g_out->members.size()) ? 0x100u + static_cast<uint32_t>(slot) : 0u;
    };
    l.partyMemberName = [](int slot) {
        return slot >= 0 && slot < static_cast<int>(g_out->members.size()) ? g_out->members[slot].c_str() : nullptr;
    };
    l.sendPartyAddMember = [](uint32_t s) { Add("add " + std::to_string(s)); };
    l.sendPartyRemoveMember = [](uint32_t s) { Add("remove " + std::to_string(s)); };
    l.sendPartyAccept = [] { Add("accept"); };
    l.sendPartyDecline = [] { Add("decline"); };
    l.sendPartyMessage = [](const uint16_t* t, int n) { Add("party " + Narrow(t, n)); };
    l.sendPartyPrivateMessage = [](uint32_t s, const uint16_t* t, int n) {
        Add("tell " + std::to_string(s) + " " + Narrow(t, n));
    };
    l.playerBody = [] { return g_out->body; };
    l.showBark = [](const char* t) { Add(std::string("bark ") + t); };
    l.keyWalk = [](int d, uint32_t) { Add("walk " + std::to_string(d)); };
    l.hasGlyph = [](int, uint16_t ch, bool) { return ch != '~'; }; // the font lacks '~'
    l.textWidth = [](int, const uint16_t*, int n, bool) { return n * g_out->widthPerChar; };
    return l;
}

// The parameter chooses the speech kind: false for 8-bit text, true for Unicode. Each test body
// runs once for each, and say() supplies the call expected for the current one.
class InputWindowTest : public ::testing::TestWithParam<bool> {
protected:
    Outbox out;
    CInputWindow* line = nullptr;
    kstest::ReportCapture system;

    void SetUp() override
    {
        g_out = &out;
        KSReport::resetForTesting();
        MouseManager::startup();
        CGumpManager::startup();
        SetInputWindowLinks(Links());
        CApp::inGame = 1;
        CApp::promptActive = 0;
        CApp::targetCursorUp = 0;
        // The speech kind is set before the window is made below, so the line is of the right kind
        // from the start.
        CApp::unicodeSpeech = GetParam() ? 1 : 0;
        CApp::playerSerial = 0x77;
        CWinApp::keyCtrl = CWinApp::keyAlt = 0;
        line = new CInputWindow;
    }
    void TearDown() override
    {
        delete line;
        // The recording links are taken out before g_out is cleared, so no link can run with a
        // null outbox.
        SetInputWindowLinks(InputWindowLinks{});
        CGumpManager::shutdown();
        MouseManager::shutdown();
        CApp::inGame = 0;
        CApp::unicodeSpeech = 0;
        KSReport::resetForTesting();
        g_out = nullptr;
    }
    // Hands the characters straight to the window, without the window procedure. Unsigned char
    // keeps values from 128 up from turning into large UTF-16 units.
    void type(const std::string& s)
    {
        for (unsigned char c : s)
            line->OnChar(c);
    }
    // The text as stored, without the mode prefix and the caret; shown() gives the line as the
    // player sees it.
    std::string typed() const { return Narrow(line->Text(), line->Length()); }
    std::string shown() const
    {
        std::string s;
        for (char16_t c : line->DisplayText())
            s.push_back(static_cast<char>(c));
        return s;
    }
    std::string say(int mode, const std::string& text) const
    {
        return (GetParam() ? "say16 " : "say8 ") + std::to_string(mode) + " " + text;
    }
};

TEST_P(InputWindowTest, TypedSpeechInEachMode)
{
    struct Case {
        const char* keys;
        // The number the say link receives for the speech mode; 0 is normal speech.
        int mode;
        const char* prefix;
        const char* text;
    } cases[] = {
        {"hello there", 0, "", "hello there"},
        {"! help", 9, "Yell: ", "help"},
        {": waves", 2, "Emote: ", "waves"},
        {"; psst", 8, "Whisper: ", "psst"},
        {"' plain", 0, "", "plain"},
        {"!! two", 0, "", "!! two"},  // a prefix counts only alone before the space
        {"a!b ~x", 0, "", "a!b x"},   // the font has no '~'
    };
    // The cases share one window, so each also relies on Enter having emptied the line and put the
    // mode back to normal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        out.calls.clear();
        type(c.keys);
        // The mode key and its space are taken out of the text and a readable prefix stands in
        // their place: "! help" shows as "Yell: help_".
        EXPECT_EQ(shown(), std::string(c.prefix) + c.text + "_");
        line->OnChar('\r');
        EXPECT_EQ(out.calls, (std::vector<std::string>{say(c.mode, c.text)}));
        EXPECT_EQ(line->Length(), 0);
        EXPECT_EQ(line->SpeechMode(), 0);
    }
    // Broadcast is set directly here, and the line is then redrawn to bring the shown text up to
    // date.
    line->SetSpeechMode(kSpeechBroadcast);
    line->Redraw();
    EXPECT_EQ(shown(), "Broadcast: _");
    EXPECT_EQ(line->DisplayHue(), 995);
}

TEST_P(InputWindowTest, TheCaretLeavesTheLineWhileAGumpHasTheKeysAndComesBack)
{
    type("hi");
    EXPECT_EQ(shown(), "hi_");
    auto* window = new CGump(0, 0, nullptr, nullptr, 1, 10, 10);
    window->AddGump(nullptr);
    CGumpManager::SetFocusGump(window);
    // Nothing calls Redraw here: the change of focus itself must bring the line up to date.
    EXPECT_EQ(shown(), "hi");
    CGumpManager::KillFocusGump();
    EXPECT_EQ(shown(), "hi_");
    CGumpManager::SetFocusGump(window);
    // The window is deleted while it still has the focus, so the caret must come back without a
    // KillFocusGump call.
    delete window; // the focus goes with it, and the caret comes back
    EXPECT_EQ(shown(), "hi_");
}

TEST_P(InputWindowTest, EditingRulesAndLimits)
{
    // ": " gives emote with an empty line; Backspace there keeps the mode.
    type(": ");
    EXPECT_EQ(line->SpeechMode(), kSpeechEmote);
    line->OnChar('\b');
    EXPECT_EQ(line->SpeechMode(), kSpeechEmote);
    type("ab");
    line->OnChar('\b');
    EXPECT_EQ(line->SpeechMode(), kSpeechEmote);
    // It is deleting the last character that ends the mode. The Backspace on the already empty
    // line above had nothing to delete and left the mode alone.
    line->OnChar('\b'); // empty again: back to normal
    EXPECT_EQ(line->SpeechMode(), kSpeechNormal);
    line->OnChar('\r'); // an empty line sends nothing
    EXPECT_TRUE(out.calls.empty());

    // 128 characters at most.
    type(std::string(200, 'x'));
    EXPECT_EQ(line->Length(), 128);
    while (line->Length())
        line->OnChar('\b');
    // Narrower than 600 pixels: at 10 pixels a character, 59 fit.
    out.widthPerChar = 10;
    type(std::string(70, 'y'));
    // 59 characters are 590 pixels wide; the 60th would make 600, which is no longer under the
    // limit.
    EXPECT_EQ(line->Length(), 59);
    while (line->Length())
        line->OnChar('\b');
    out.widthPerChar = 0;

    // Swallowed '+' and '-'.
    line->swallowCount = 2;
    type("+-+-");
    // The count of 2 uses up the first '+' and '-', and the second pair is typed as usual.
    EXPECT_EQ(typed(), "+-");
    EXPECT_EQ(line->swallowCount, 0);
    while (line->Length())
        line->OnChar('\b');

    // Command mode only with body 987.
    type(".x");
    EXPECT_EQ(typed(), ".x");
    while (line->Length())
        line->OnChar('\b');
    out.body = 987;
    type("=x");
    EXPECT_EQ(line->SpeechMode(), kSpeechCommand);
    // Unlike the speech modes, command mode needs no space after its key: "=x" is enough.
    EXPECT_EQ(shown(), "C: x_");

    // Outside the world nothing is taken.
    CApp::inGame = 0;
    type("zz");
    // The x typed before is kept; only the new characters are refused.
    EXPECT_EQ(typed(), "x");
}

// The first word is matched without regard to case, while its argument keeps the case it was typed
// in: "CON Shard Two" connects to "Shard Two".
TEST_P(InputWindowTest, CommandModeShardCommands)
{
    out.body = 987;
    struct Case {
        const char* line;
        std::string call;
    } cases[] = {
        {"CON Shard Two", "con Shard Two"},
        {"sw", "sw"},
        {"dis", "dis"},
        {"next go on", "cmd 218 go on"},
        {"hello", ""}, // said as normal speech with '=' in front
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        out.calls.clear();
        // The dot opens command mode just as '=' does, but text that is no command is sent with
        // '=' in front, whichever key was used.
        type(std::string(".") + c.line + "\r");
        EXPECT_EQ(out.calls, (std::vector<std::string>{c.call.empty() ? say(0, std::string("=") + c.line) : c.call}));
    }
}

TEST_P(InputWindowTest, SlashCommandsReachTheirHandlers)
{
    struct Case {
        bool party, invited;
        const char* line;
        std::vector<std::string> calls;
        // The message the player must be shown, or null when the case does not check for one.
        const char* systemText;
    } cases[] = {
        {false, false, "accept", {}, "No one has invited you to be in a party."},
        {true, false, "accept", {}, "You have already joined the party."},
        {false, true, "accept", {"accept"}, nullptr},
        {true, false, "decline", {}, "Too late to decline, you are already in the party. Try /quit."},
        {false, true, "Decline", {"decline"}, nullptr},
        {false, false, "rem", {}, "You are not in a party."},
        {true, false, "rem", {"remove 0"}, nullptr},
        {true, false, "add", {"add 0"}, nullptr},
        {true, false, "quit", {"remove 119"}, nullptr},
        {true, false, "list", {}, nullptr},
        {false, false, "who", {"bark Note to self: who"}, nullptr},
        {true, false, "who", {"party who"}, nullptr},
        {true, false, "hi all", {"party hi all"}, nullptr},
        {true, false, "3 see you", {"tell 258 3 see you"}, nullptr},
        {true, false, "9 nobody", {}, nullptr}, // an empty member slot
        {false, false, "2 hi", {"bark Note to self: 2 hi"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        out.calls.clear();
        // Earlier messages are dropped, so a text left over from another case cannot satisfy the
        // check.
        system.clear();
        out.party = c.party;
        out.invited = c.invited;
        // The slash sets party mode by itself, without a space, whether or not the player is in a
        // party.
        type(std::string("/") + c.line);
        EXPECT_EQ(line->SpeechMode(), kSpeechParty);
        // A line feed sends the line just as the carriage return does in the other tests.
        line->OnChar('\n');
        // Quitting removes the player's own serial, 0x77 or 119. A leading 3 means the third
        // member, slot 2, whose serial is 258, and the digit stays in the message. Outside a
        // party, plain text is only shown back as a note.
        EXPECT_EQ(out.calls, c.calls);
        if (c.systemText) {
            EXPECT_TRUE(system.contains(c.systemText)) << c.systemText;
        }
        EXPECT_FALSE(out.invited); // accept and decline clear the invitation
        EXPECT_EQ(line->Length(), 0);
    }
    // No add while a target cursor is up; echo shows the command.
    out.calls.clear();
    out.party = true;
    CApp::targetCursorUp = 1;
    line->echoCommands = 1;
    type("/add\r");
    // The echo is the only call: an "add 0" entry would mean the command had run in spite of the
    // cursor.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"bark add "}));
    CApp::targetCursorUp = 0;
}

TEST_P(InputWindowTest, PartyPrefixNamesThePrivateMessageMember)
{
    out.party = true;
    type("/3 hi");
    // The number counts from 1, so 3 names slot 2, which is Cy. It stays part of the text behind
    // the prefix.
    EXPECT_EQ(shown(), "Tell [Cy]: 3 hi_");
    EXPECT_EQ(line->DisplayHue(), 1153);
    // Emptying the line ends party mode, so the next slash is read as a mode key again.
    while (line->Length())
        line->OnChar('\b');
    type("/11 x");
    // 11 is no member number, so the line is treated as a message to the whole party.
    EXPECT_EQ(shown(), "Party: 11 x_");
    // With a gump holding the focus, no caret.
    struct Focused : CGump {
        Focused() : CGump(0, 0, nullptr, nullptr, 0, 10, 10) { AddGump(nullptr); }
    } focus;
    // The pointer is set directly, which does not redraw the line the way SetFocusGump does, hence
    // the Redraw call.
    CGumpManager::focusGump = &focus;
    line->Redraw();
    EXPECT_EQ(shown(), "Party: 11 x");
    // The gump is a local object, so the pointer must be cleared before the test returns.
    CGumpManager::focusGump = nullptr;
}

TEST_P(InputWindowTest, PromptRepliesAndCancel)
{
    CApp::promptActive = 1;
    type("my answer\r");
    // While a prompt is open, Enter answers it, and no speech call appears. The 1 marks a real
    // answer and 0 a cancel.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"prompt8 1 my answer"}));
    EXPECT_EQ(CApp::promptActive, 0);
    EXPECT_EQ(line->Length(), 0);

    // A UTF-16 prompt: cut to 254 units.
    out.calls.clear();
    out.unicodePrompt = true;
    CApp::promptActive = 1;
    const std::string longText(300, 'k');
    // Called directly, since typing could not exceed the line's limit of 128 characters.
    line->SendPromptReply(1, longText.c_str());
    EXPECT_EQ(out.calls, (std::vector<std::string>{"prompt16 1 254 " + std::string(254, 'k')}));

    // Cancel: type 0, empty text; the line and its mode go too.
    out.calls.clear();
    CApp::promptActive = 1;
    type(": half");
    line->SendPromptReply(0, "");
    // The entry ends in a space because the recorded text after the length 0 is empty.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"prompt16 0 0 "}));
    EXPECT_EQ(line->Length(), 0);
    EXPECT_EQ(line->SpeechMode(), 0);
}

TEST_P(InputWindowTest, AnEightBitPromptReplyLeavesOutUnitsFrom128)
{
    CApp::promptActive = 1;
    const char16_t typedUnits[] = {u'c', 0x80, u'a', 0xE9, 0xFF, 0x263A, u'f', u'\r'};
    for (char16_t c : typedUnits)
        line->OnChar(c);
    // Enter sends the line as an 8-bit reply even when the line itself is Unicode. Units from 128
    // up are left out and not replaced, so only c, a and f remain.
    EXPECT_EQ(out.calls, (std::vector<std::string>{"prompt8 1 caf"}));
    EXPECT_EQ(CApp::promptActive, 0);
}

TEST_P(InputWindowTest, AReplyThatCannotBeSentKeepsThePromptAndTheLine)
{
    out.promptSends = false;
    CApp::promptActive = 1;
    type("my answer\r");
    EXPECT_EQ(out.calls, (std::vector<std::string>{"prompt8 1 my answer"}));
    // The prompt and the line are given up only after the link reports success; otherwise the
    // player would lose the text and the server would get no answer.
    EXPECT_EQ(CApp::promptActive, 1);
    EXPECT_EQ(typed(), "my answer");
    EXPECT_TRUE(system.contains("Your reply could not be sent.")) << system.all();

    // The cancel too: the server still waits for an answer.
    out.calls.clear();
    // The refused cancel must also leave the typed text alone, which the plain Enter further down
    // relies on when it sends "my answer" again.
    line->SendPromptReply(0, "");
    EXPECT_EQ(CApp::promptActive, 1);

    // Once the connection takes it, the prompt is answered and the line empties.
    out.promptSends = true;
    out.calls.clear();
    type("\r");
    EXPECT_EQ(out.calls, (std::vector<std::string>{"prompt8 1 my answer"}));
    EXPECT_EQ(CApp::promptActive, 0);
    EXPECT_EQ(line->Length(), 0);
}

TEST_P(InputWindowTest, KeysWalkOnlyWhileTheLineIsEmptyAndCtrlQRecalls)
{
    // Pairs each walking key with its direction, counted clockwise from Up as 0. Prior and Next
    // are Page Up and Page Down.
    struct Key {
        uint32_t vk;
        int dir;
    } keys[] = {{os::vk::Up, 0},   {os::vk::Prior, 1}, {os::vk::Right, 2}, {os::vk::Next, 3},
                {os::vk::Down, 4}, {os::vk::End, 5},   {os::vk::Left, 6},  {os::vk::Home, 7}};
    for (const Key& k : keys) {
        EXPECT_EQ(line->OnKeyDown(k.vk, 1), 1);
        EXPECT_EQ(out.calls.back(), "walk " + std::to_string(k.dir));
    }
    out.calls.clear();
    type("x");
    // A return of 1 means the key was taken. It is returned even though no step is made, so the
    // key goes no further.
    EXPECT_EQ(line->OnKeyDown(os::vk::Up, 1), 1); // taken, no step
    EXPECT_TRUE(out.calls.empty());
    line->OnChar('\b');
    EXPECT_EQ(line->OnKeyDown('A', 1), 0); // not a key of the line

    CWinApp::keyAlt = 1;
    // With Alt down the line leaves these keys to others and returns 0.
    EXPECT_EQ(line->OnKeyDown('S', 1), 0);
    EXPECT_EQ(line->OnKeyDown(os::vk::Tab, 1), 0);
    CWinApp::keyAlt = 0;

    type("! last words\r");
    out.calls.clear();
    CWinApp::keyCtrl = 1;
    // Ctrl+Q brings back both the last sent text and its mode, so the Enter below yells it again
    // with mode 9.
    EXPECT_EQ(line->OnKeyDown('Q', 1), 1);
    line->OnChar('q'); // the character of the same press
    // Ctrl is released before Enter, so that Enter is handled as a plain one.
    CWinApp::keyCtrl = 0;
    EXPECT_EQ(typed(), "last words");
    EXPECT_EQ(line->SpeechMode(), kSpeechYell);
    line->OnChar('\r');
    EXPECT_EQ(out.calls, (std::vector<std::string>{say(9, "last words")}));

    // With a modal gump up, keys are taken and nothing walks.
    struct Modal : CGump {
        Modal() : CGump(0, 0, nullptr, nullptr, 0, 10, 10) { AddGump(nullptr); }
    } modal;
    // The modal gump is a local object as well, so the pointer is cleared again before the test
    // ends.
    CGumpManager::modalGump = &modal;
    out.calls.clear();
    EXPECT_EQ(line->OnKeyDown(os::vk::Up, 1), 1);
    EXPECT_TRUE(out.calls.empty());
    CGumpManager::modalGump = nullptr;
}

TEST_P(InputWindowTest, UnicodeLineKeepsWideCharacters)
{
    line->OnChar(0x263A);
    line->OnChar('\r');
    if (GetParam()) {
        // The '?' comes from Narrow, which writes it for any unit outside ASCII; the line itself
        // holds 0x263A.
        EXPECT_EQ(out.calls, (std::vector<std::string>{"say16 0 ?"}));
    } else {
        // The character was refused, so the line was empty when Enter came, and an empty line
        // sends nothing.
        EXPECT_TRUE(out.calls.empty()); // an 8-bit line cannot hold it
    }
}

// Runs the suite for both speech kinds and names the runs, so a failure shows which one it belongs
// to.
INSTANTIATE_TEST_SUITE_P(Text, InputWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Unicode" : "EightBit"; });

TEST(SlashCommandTable, NamesAndIds)
{
    EXPECT_EQ(FindSlashCommand("accept"), 223);
    EXPECT_EQ(FindSlashCommand("10"), 236);
    EXPECT_EQ(FindSlashCommand("transworld"), 237);
    EXPECT_EQ(FindSlashCommand(" "), 225); // a command word never holds a space
    // An unknown word, an empty one and a null pointer all give -1, so callers need no check of
    // their own first.
    EXPECT_EQ(FindSlashCommand("goto"), -1);
    EXPECT_EQ(FindSlashCommand(""), -1);
    EXPECT_EQ(FindSlashCommand(nullptr), -1);
}

} // namespace

namespace {

// The typed line as the running client shows it: the program's own links,
// fonts from a fonts file, and the frame's input-line hook drawing into a
// back buffer.
class InputLinePictureTest : public ::testing::Test {
protected:
    // Must differ from 0, the value of an empty pixel, or InkExactlyIn could not tell a glyph from
    // the background.
    static constexpr uint16_t kInk = 0x1234;
    static constexpr int kW = 640, kH = 480;

    void SetUp() override
    {
        CApp::screenWidth = kW;
        CApp::screenHeight = kH;
        CApp::gameAreaX = CApp::gameAreaY = 0;
        MouseManager::startup();
        CGumpManager::startup();
        CGumpManager::RecreateMemoryDC();
        kstest::FontSpec font;
        // The three glyphs have different widths, 3, 2 and 4, so the width of the drawn line shows
        // which of them are in it.
        font.glyphs['h'] = kstest::SolidGlyph(3, 5, 0, kInk);
        font.glyphs['i'] = kstest::SolidGlyph(2, 5, 0, kInk);
        font.glyphs['_'] = kstest::SolidGlyph(4, 5, 0, kInk);
        fonts = kstest::FontsFileBytes({kstest::FontSpec{}, kstest::FontSpec{}, kstest::FontSpec{}, font});
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        CApp::inGame = 1;
        CApp::unicodeSpeech = 0;
        CApp::speechHue = 0; // the glyphs' own colour
        CApp::speechFont = 3;
        line = new CInputWindow;
    }
    void TearDown() override
    {
        delete line;
        FontManager::shutdown();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        CApp::inGame = 0;
        CApp::speechHue = 995;
    }
    // What a frame shows of the line.
    static std::vector<uint16_t> frame()
    {
        std::vector<uint16_t> pixels = kstest::GumpFramePicture();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kW) * kH);
        // Keeps the pixel loops within bounds after a picture of the wrong size, which the check
        // above has already reported.
        pixels.resize(static_cast<size_t>(kW) * kH);
        return pixels;
    }
    // Every pixel inside the box is ink, every other one is empty.
    static ::testing::AssertionResult InkExactlyIn(const std::vector<uint16_t>& pixels, const Rect& box)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Right and bottom are exclusive. An empty box therefore has no inside, and the
                // check asks for a wholly empty frame.
                const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                const uint16_t p = pixels[static_cast<size_t>(y) * kW + x];
                if (p != (inside ? kInk : 0))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << p;
            }
        return ::testing::AssertionSuccess();
    }

    kstest::WiredProgram wired;
    std::vector<uint8_t> fonts;
    CInputWindow* line = nullptr;
};

TEST_F(InputLinePictureTest, TheTypedLineIsDrawnAtTheBottomLeftOfTheGameWindow)
{
    // Nothing typed: only the caret, from the first frame after the line's
    // own step (entering the world takes that step).
    EXPECT_TRUE(InkExactlyIn(frame(), Rect{}));
    EXPECT_TRUE(InkExactlyIn(frame(), Rect{0, kH - 5, 4, kH}));

    line->OnChar('h');
    line->OnChar('i');
    line->OnChar('~'); // the font has no glyph: not taken
    // 3 for h, 2 for i and 4 for the caret make 9 pixels. A glyph for '~' would have pushed the
    // ink past that.
    EXPECT_TRUE(InkExactlyIn(frame(), Rect{0, kH - 5, 3 + 2 + 4, kH}));
    EXPECT_EQ(InputLineBox().right, 9);

    line->OnChar('\b');
    line->OnChar('\b');
    EXPECT_TRUE(InkExactlyIn(frame(), Rect{0, kH - 5, 4, kH}));
    EXPECT_EQ(InputLineBox().right, 4);

    // Outside the world the line is not shown, from the frame after the
    // step that hides it.
    CApp::inGame = 0;
    // The first frame after leaving the world still shows the caret, because its drawing comes
    // before the step that hides the line.
    EXPECT_TRUE(InkExactlyIn(frame(), Rect{0, kH - 5, 4, kH}));
    EXPECT_TRUE(InkExactlyIn(frame(), Rect{}));
}

} // namespace

namespace {

// The party commands of the wired program read the party list.
class WiredPartyCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MouseManager::startup();
        CGumpManager::startup();
        CApp::inGame = 1;
        CApp::unicodeSpeech = 0;
        partyList.Clear();
        // The invitation is reset next to the list here and in TearDown, since the list is global
        // and a leftover invitation would change what /accept does.
        partyList.invitationPending = 0;
        kstest::FontSpec font; // the typing font draws every printable character
        // Characters without a glyph are refused by the line, so every one the commands use needs
        // some shape; what it looks like does not matter.
        for (int c = 32; c < 127; ++c)
            font.glyphs[c] = kstest::SolidGlyph(3, 5, 0, 1);
        fonts = kstest::FontsFileBytes({kstest::FontSpec{}, kstest::FontSpec{}, kstest::FontSpec{}, font});
        FontManager::LoadFontsFromBytes(fonts.data(), fonts.size());
        line = new CInputWindow;
    }
    void TearDown() override
    {
        delete line;
        FontManager::shutdown();
        partyList.Clear();
        partyList.invitationPending = 0;
        CGumpManager::shutdown();
        MouseManager::shutdown();
        CApp::inGame = 0;
    }
    void type(const std::string& s)
    {
        for (unsigned char c : s)
            line->OnChar(c);
    }
    std::string shown() const
    {
        std::string s;
        for (char16_t c : line->DisplayText())
            s.push_back(static_cast<char>(c));
        return s;
    }

    // Declared first, so it is made before and destroyed after the other members.
    kstest::WiredProgram wired;
    kstest::ReportCapture reports;
    std::vector<uint8_t> fonts;
    CInputWindow* line = nullptr;
};

TEST_F(WiredPartyCommandTest, PrivateMessagesNameTheMemberAndGoToTheServer)
{
    CClientSock sock;
    CClientSock* saved = CApp::pClientSock;
    CApp::pClientSock = &sock;
    type("/accept\r");
    EXPECT_TRUE(reports.contains("No one has invited you to be in a party."));
    // Without an invitation the command ends in a message to the player and puts nothing in the
    // send buffer.
    EXPECT_EQ(sock.m_sendCount, 0);

    // Slot 2 is the member the player addresses as 3.
    partyList.members[2].serial = 0x300;
    std::snprintf(partyList.members[2].name, sizeof partyList.members[2].name, "Cy");
    partyList.invitationPending = 1;
    partyList.inviter = 0x300;
    type("/3 hi");
    EXPECT_EQ(shown(), "Tell [Cy]: 3 hi_");
    type("\r");
    // Byte 2 is the length, 20. The serial 0x300 follows as 0, 0, 3, 0, then "3 hi" as big-endian
    // UTF-16 with a closing zero unit.
    const std::vector<uint8_t> tell{0xBF, 0, 20, 0, 6, 3, 0, 0, 3, 0, 0, '3', 0, ' ', 0, 'h', 0, 'i', 0, 0};
    ASSERT_GE(sock.m_sendCount, static_cast<int>(tell.size()));
    EXPECT_EQ(std::vector<uint8_t>(sock.m_sendBuf, sock.m_sendBuf + tell.size()), tell);
    // Empties the buffer, so the comparison below starts at the first byte the accept writes.
    sock.m_sendCount = 0;
    type("/accept\r");
    EXPECT_EQ(partyList.invitationPending, 0);
    // Two messages leave together: one of 10 bytes with the inviter's serial, 0x300, and straight
    // after it one of 7 bytes. The whole buffer is compared, so nothing else may follow.
    const std::vector<uint8_t> accept{0xBF, 0, 10, 0, 6, 8, 0, 0, 3, 0, 0xBF, 0, 7, 0, 6, 6, 1};
    EXPECT_EQ(std::vector<uint8_t>(sock.m_sendBuf, sock.m_sendBuf + sock.m_sendCount), accept);
    CApp::pClientSock = saved;
}

} // namespace
