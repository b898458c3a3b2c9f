// The front-end screens one by one, through the program's wiring and the
// player's mouse and keys: the login panel's password box, the character
// selection's play, delete and back, and their prompts; the main menu's
// picture.
#include "frontend/charselect.h"
#include "frontend/waitingbox.h"
#include "frontend/webpages.h"
#include "frontend/frontend_scene.h"
#include "frontend/mainmenu.h"
#include "frontend/shardmap.h"
#include "gumps/button.h"
#include "gumps/choice.h"
#include "gumps/gumpmgr.h"
#include "gumps/inputcontrol.h"
#include "gumps/mouse.h"
#include "gumps/msgbox.h"
#include "gumps/toggle.h"
#include "gumps/yesno.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "os/codepage.h"
#include "os/exit_list.h"
#include "os/keys.h"
#include "os/messages.h"
#include "os/settings.h"
#include "core/config.h"
#include "core/display.h"
#include "app/wndproc.h"
#include "render/graphic.h"
#include "services/messenger.h"
#include "support/fake_browser.h"
#include "support/golden.h"
#include "support/login_servers.h"
#include "support/macros_writer.h"
#include "support/test_peer.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/temp_dir.h"
#include "support/unicode_fonts.h"
#include "support/wired_program.h"
#include "support/scoped_env.h"
#include "windows/questarrow.h"
#include "core/app.h"
#include "session/macros.h"

#include "os/clock.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::Bytes;

// Fixture that runs the front-end screens without a server or a window loop. Input goes in as
// window messages handed straight to MainWndProc, and output is read from three places: the gump
// manager's pointers, the CApp globals, and the send buffer of a socket that is not connected.
// Nearly all of that state is global, so SetUp and TearDown both reset it, and a test that changes
// more has to put it back itself.
class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters from here on. The network globals are reset before a new socket is
        // installed, and the secrets folder and the configuration are settled before the wiring is
        // built, because the password store is part of that wiring.
        kstest::ResetNetworkGlobals();
        secretDir.Set(tmp.file("secrets"));
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        wired.emplace(); // the password store among the wiring
        kstest::UseEmptyInstall(tmp);
        fonts.emplace(); // the profession screen draws in the Unicode fonts
        configSettings().useToolTips = 0;
        CApp::acctID[0] = CApp::acctPassword[0] = 0;
        // ShowSelection writes just the slots it is given names for, so names or passwords left by
        // an earlier test would turn up as extra characters.
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        std::memset(CApp::characterPasswords, 0, sizeof CApp::characterPasswords);
        CApp::defaultChar = 0;
        MouseManager::startup();
        CGumpManager::startup();
        scene = std::make_unique<kstest::FrontEndScene>();
        CApp::pClientSock = new CClientSock(); // unconnected: what is sent stays in its buffer
    }
    void TearDown() override
    {
        // The modal pointer is dropped first so that it does not point at a deleted gump. The loop
        // then relies on each gump taking itself off the list as it is deleted, which moves
        // gumpList on to the next. All this comes while the scene, the managers and the wiring
        // still stand.
        CGumpManager::modalGump = nullptr;
        while (CGumpManager::gumpList)
            delete CGumpManager::gumpList;
        kstest::ResetNetworkGlobals();
        scene.reset();
        CGumpManager::shutdown();
        MouseManager::shutdown();
        ResetConfigForTesting();
        CApp::resetConfigValuesForTesting();
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        std::memset(CApp::characterPasswords, 0, sizeof CApp::characterPasswords);
        wired.reset();
        fonts.reset();
        kstest::DropEmptyInstall();
    }

    // Calls the window procedure directly, with no queue between, so whatever the message sets off
    // inside it has happened by the time this returns and a test can check the result on its next
    // line.
    static void Send(uint32_t id, uint32_t wParam, uint32_t lParam)
    {
        os::Message m;
        m.id = id;
        m.wParam = wParam;
        m.lParam = lParam;
        MainWndProc(m);
    }
    // Press and release fall on the same point with no time between them. Two of these in a row on
    // one entry therefore count as a double click, which the profession screen test uses.
    static void Click(int x, int y)
    {
        Send(os::msg::LButtonDown, 0, os::MakeLParam(x, y));
        Send(os::msg::LButtonUp, 0, os::MakeLParam(x, y));
    }
    static void RightClick(int x, int y)
    {
        Send(os::msg::RButtonDown, 0, os::MakeLParam(x, y));
        Send(os::msg::RButtonUp, 0, os::MakeLParam(x, y));
    }
    // Sends one character message for each UTF-16 unit and no key-down messages. The text lands in
    // whatever field has the focus, so the right prompt must be open first.
    static void Type(const std::string& text)
    {
        for (char16_t unit : os::Utf8ToUtf16(text))
            Send(os::msg::Char, unit, 1);
    }
    static void Enter() { Send(os::msg::Char, 13, 1); }
    // The key, then the character the main loop makes of it.
    static void Escape()
    {
        Send(os::msg::KeyDown, os::vk::Escape, 1);
        Send(os::msg::Char, 27, 1);
    }
    // A click on the centre of the current box's button.
    static void PressBoxButton()
    {
        // The button's position is relative to its box, so a point four pixels in from its upper
        // left corner is turned into screen coordinates before the click. The assertion leaves
        // this helper alone, not the calling test, when no box is open.
        auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
        ASSERT_NE(box, nullptr);
        int x = box->Button()->x + 4, y = box->Button()->y + 4;
        box->GumpToScreenCoords(&x, &y);
        Click(x, y);
    }
    static std::string BoxText()
    {
        // No open box gives an empty string instead of a crash, so a missing box shows up as a
        // plain text mismatch in the caller's check.
        auto* box = static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump());
        return box ? box->Text() : "";
    }
    // The text of the message box on top ("" when none is open).
    static std::string MessageBoxText()
    {
        // The modal gump can be of another kind, such as a yes/no question or the scrolling server
        // choice. The checked cast turns those into null, and so into an empty text.
        auto* box = dynamic_cast<CWaitingGump*>(CGumpManager::GetModalGump());
        return box ? box->Text() : "";
    }
    static Bytes Sent()
    {
        // Returns everything gathered since m_sendCount was last zero, not just the newest packet.
        // Tests that care about one packet set the count to zero just before the step that sends
        // it.
        const CClientSock* c = CApp::pClientSock;
        return Bytes(c->m_sendBuf, c->m_sendBuf + c->m_sendCount);
    }
    // Null while no selection is open, and a pointer that can change when the screen is built
    // anew, so tests fetch it again instead of keeping it, except where they check that the same
    // screen stays.
    static CLoginGump* Selection() { return static_cast<CLoginGump*>(CGumpManager::loginGump); }
    // The second of two characters chosen, deleted and the deletion's prompt
    // answered OK: the box waits for the server.
    void AskToDeleteTheSecondCharacter()
    {
        ShowSelection({"Hero", "Mage"});
        Click(kEntryX, EntryY(1));
        Click(kDeleteX, kButtonRowY);
        Enter(); // OK
    }
    void ShowSelection(const std::vector<std::string>& names)
    {
        // Fills slots from 0 upward and leaves the later ones alone. To show a shorter list than
        // the last one, clear characterNames first. Names too long for a slot are cut and still
        // end in a zero.
        for (size_t k = 0; k < names.size(); ++k)
            std::snprintf(CApp::characterNames[k], sizeof CApp::characterNames[k], "%s", names[k].c_str());
        characterScreenLinks().showCharacterSelection();
        ASSERT_NE(Selection(), nullptr);
    }
    // Entry i of the selection, and its buttons (the frame corner is 8 wide).
    static int EntryY(int i) { return 150 + 40 * i + 10; }
    // With EntryY this gives the click points: the second entry, i = 1, is at x = 8 + 180 + 20 =
    // 208 and y = 150 + 40 + 10 = 200.
    static constexpr int kEntryX = 8 + 180 + 20;
    static constexpr int kDeleteX = 8 + 398 + 5, kButtonRowY = 355;
    static constexpr int kNewX = 8 + 180 + 5;

    // Declared first and so destroyed last: the folder outlasts the members below it, which work
    // with files in it.
    kstest::TempDir tmp;
    kstest::ScopedEnv secretDir{"KS_SECRET_DIR"};
    // Held as optionals so that SetUp can choose the moment each is built, after the settings it
    // depends on, and TearDown the moment each goes, after the gumps.
    std::optional<kstest::WiredProgram> wired;
    std::optional<kstest::TestUnicodeFonts> fonts;
    std::unique_ptr<kstest::FrontEndScene> scene;
};

TEST_F(ScreensTest, DeleteAsksFirstThenSendsTheSlotWithAnEmptyPassword)
{
    // A stored password gives the later check on the packet something to catch: without it, thirty
    // zero bytes would prove nothing.
    std::snprintf(CApp::characterPasswords[1], 30, "%s", "charpw");
    ShowSelection({"Hero", "Mage", "Thief"});
    Click(kEntryX, EntryY(1));
    ASSERT_EQ(Selection()->selected, 1);
    Click(kDeleteX, kButtonRowY);
    EXPECT_EQ(Selection()->visible, 0);
    EXPECT_TRUE(Sent().empty()); // nothing before the answer
    // The confirmation has to hold the focus, since the Enter below is a bare character message
    // that goes to the focused gump.
    ASSERT_NE(CGumpManager::GetFocusGump(), nullptr);
    EXPECT_STREQ(CGumpManager::GetFocusGump()->name, "DeleteChar gump");

    Enter(); // OK
    const Bytes sent = Sent();
    // The size is asserted before any byte is read. Byte 0 is the packet's id, bytes 1 to 30 are
    // the password's place, and byte 34 carries the slot, which is 1 for the second character.
    ASSERT_EQ(sent.size(), 39u);
    EXPECT_EQ(sent[0], 0x83);
    EXPECT_EQ(Bytes(sent.begin() + 1, sent.begin() + 31), Bytes(30, 0)); // no password goes out
    EXPECT_EQ(sent[34], 1);
    EXPECT_EQ(BoxText(), "Deleting character... ");
    EXPECT_EQ(Selection()->visible, 0);

    // The server's new list moves the names up.
    std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
    // Two names are written over slots 0 and 1. Had the names not been cleared just before, slot 2
    // would still hold Thief and the count would be 3.
    ShowSelection({"Hero", "Thief"});
    EXPECT_EQ(Selection()->count, 2);
    EXPECT_EQ(std::string(Selection()->entries[1]->Text()), "Thief");
    EXPECT_EQ(Selection()->entries[2]->TextLength(), 0);
    EXPECT_EQ(Selection()->entries[2]->tooltipNumber, 100023);
}

TEST_F(ScreensTest, ADeletionTheServerNeverAnswersEndsInAMessageAndTheSelectionComesBack)
{
    // The fake clock is in place before the box opens, so the box's waiting time is measured on
    // it. The clock's advance expires nothing by itself; the check is made in CApp::Update. At
    // 19000 past the opening the box still waits, and at 19000 + 1500 = 20500 it has given up, so
    // the limit lies between the two.
    os::FakeClock clock{100000};
    AskToDeleteTheSecondCharacter();
    ASSERT_EQ(BoxText(), "Deleting character... ");
    clock.advance(19000);
    CApp::Update(0);
    EXPECT_EQ(BoxText(), "Deleting character... "); // still waiting
    clock.advance(1500);
    CApp::Update(0);
    EXPECT_EQ(BoxText(), "The server did not answer; the character may not be deleted.");
    // Dismissing the message has to bring back the selection that was hidden when the deletion was
    // asked for, or the player would be left with an empty screen.
    PressBoxButton();
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    ASSERT_NE(Selection(), nullptr);
    EXPECT_EQ(Selection()->visible, 1);
}

// The selection the deletion box waits over closes while the box waits (no
// packet does so today without the box; the box must not count on it): the
// box's time runs out, and its message opens without an owner to show.
TEST_F(ScreensTest, ADeletionWhoseSelectionClosedFirstEndsInAMessageOfItsOwn)
{
    os::FakeClock clock{100000};
    AskToDeleteTheSecondCharacter();
    ASSERT_EQ(BoxText(), "Deleting character... ");
    // Takes away the screen the box would return to, while leaving the box itself open. The two
    // checks that follow make sure the test really is in that state before time moves on.
    characterScreenLinks().closeCharacterSelection();
    ASSERT_EQ(CGumpManager::loginGump, nullptr);
    ASSERT_EQ(BoxText(), "Deleting character... ");
    clock.advance(19000);
    CApp::Update(0);
    clock.advance(1500);
    CApp::Update(0);
    EXPECT_EQ(BoxText(), "The server did not answer; the character may not be deleted.");
    PressBoxButton();
    // With no selection to return to, closing the message must simply close it, and must not build
    // a new selection.
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    EXPECT_EQ(CGumpManager::loginGump, nullptr);
}

TEST_F(ScreensTest, TheServersNewListRefillsTheSelectionOnScreen)
{
    // Hands the bytes directly to the packet's handler, past the socket and the dispatch by packet
    // id, so the caller must pair each packet with its own handler.
    auto feed = [](const Bytes& bytes, void (*handler)(ReceivedPacket&)) {
        ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
        handler(r);
    };
    CApp::gameLoginSent = 1; // the game server's list
    feed(kstest::CharacterListPacket({"Hero", "Mage", "Thief"}, {{0, "Town", "Inn"}}), HandleCharacterListPacket);
    CLoginGump* held = Selection(); // as a prompt or a creation screen holds it
    ASSERT_NE(held, nullptr);
    Click(kEntryX, EntryY(1));
    Click(kDeleteX, kButtonRowY);
    Enter(); // OK: the deletion goes out and the box waits
    ASSERT_EQ(BoxText(), "Deleting character... ");
    // Drops the deletion packet already in the buffer, so that the bytes checked at the end begin
    // with the play packet.
    CApp::pClientSock->m_sendCount = 0;

    // The empty middle name leaves a gap in the server's slots but not on the screen. Thief moves
    // up to entry 1 and keeps slot number 2, which is what slotNumbers is for: a position in the
    // list and a slot on the server are different things.
    feed(kstest::CharacterListUpdatePacket({"Hero", "", "Thief"}), HandleCharacterListUpdatePacket);
    // The same screen, refilled: reading it through the old pointer is sound.
    EXPECT_EQ(Selection(), held);
    EXPECT_EQ(held->count, 2);
    EXPECT_EQ(std::string(held->entries[0]->Text()), "Hero");
    EXPECT_EQ(std::string(held->entries[1]->Text()), "Thief");
    EXPECT_EQ(held->entries[2]->TextLength(), 0);
    EXPECT_EQ(held->slotNumbers[1], 2);
    EXPECT_EQ(held->visible, 1);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);

    // The second entry, still chosen, plays the character of slot 2.
    ASSERT_EQ(held->selected, 1);
    Enter();
    const Bytes sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 0x5D);
    // The name starts at byte 5 and byte 68 holds the slot, so at least 69 bytes must be there
    // before either is read. The slot must be 2, from slotNumbers, and not the entry's position 1.
    ASSERT_GE(sent.size(), 69u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data() + 5)), "Thief");
    EXPECT_EQ(sent[68], 2);
    CApp::gameLoginSent = 0;
    ResetCharacterListForTesting();
}

TEST_F(ScreensTest, ACharacterThatNoLongerExistsLeavesTheOpenSelectionWhereItStands)
{
    auto feed = [](const Bytes& bytes, void (*handler)(ReceivedPacket&)) {
        ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
        handler(r);
    };
    CApp::gameLoginSent = 1;
    feed(kstest::CharacterListPacket({"Hero", "Mage", "Thief"}, {{0, "Town", "Inn"}}), HandleCharacterListPacket);
    CLoginGump* held = Selection();
    ASSERT_NE(held, nullptr);
    Click(kEntryX, EntryY(2));
    ASSERT_EQ(held->selected, 2);
    held->visible = 0; // as the play prompt leaves it
    // Set apart from the chosen entry on purpose: defaultChar is 1, for Mage, while entry 2 is
    // selected. The error takes Mage out, so Thief moves up to entry 1 with its slot number 2, and
    // the selection stays at 2, which is now an empty entry.
    CApp::defaultChar = 1;
    feed(Bytes{0x53, 1}, HandleGameErrorPacket);
    ASSERT_TRUE(CGumpManager::IsLive(held));
    EXPECT_EQ(Selection(), held);
    EXPECT_EQ(held->count, 2);
    EXPECT_EQ(std::string(held->entries[0]->Text()), "Hero");
    EXPECT_EQ(std::string(held->entries[1]->Text()), "Thief");
    EXPECT_EQ(held->slotNumbers[1], 2);
    EXPECT_EQ(held->selected, 2) << "the screen is not made anew";
    EXPECT_EQ(held->visible, 0);
    EXPECT_EQ(CApp::defaultChar, 0);
    EXPECT_EQ(BoxText(), "This character does not exist anymore.  You will have to recreate it.");
    CApp::gameLoginSent = 0;
    ResetCharacterListForTesting();
}

TEST_F(ScreensTest, TheCombinedListsServersAreAModalScrollingChoiceWhosePickChoosesTheShard)
{
    kstest::ServerPacket p(0x81);
    p.u8(0).u8(9);
    // Five empty pairs of 30-byte fields, 300 bytes in all, stand where the characters would be.
    // The handler has to get past them to reach the servers.
    for (int k = 0; k < 5; ++k)
        p.field("", 30).field("", 30);
    // Two servers follow the count, each an index byte and a 16-byte name. The indexes 5 and 9
    // differ from the rows 0 and 1, so a mix-up of the two would show.
    p.u8(2).u8(5).field("Alpha", 16).u8(9).field("Gamma", 16);
    p.u8(0);
    const Bytes bytes = p.bytes();
    ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
    HandleCharacterAndServerListPacket(r);

    EXPECT_FALSE(ShardMapOpen());
    CGump* modal = CGumpManager::GetModalGump();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(std::string(modal->name), "scrollchoice gump");
    EXPECT_EQ(modal->x, 100);
    EXPECT_EQ(modal->y, 100);
    EXPECT_EQ(modal->width, 100);
    EXPECT_EQ(modal->height, 100);
    auto* list = static_cast<CScrollChoiceGump*>(modal);
    ASSERT_EQ(list->entries.count, 2);
    EXPECT_STREQ(list->entries.texts[0], "Alpha");
    EXPECT_EQ(list->entries.values[1], 9);
    EXPECT_STREQ(list->entries.label, kServerChoiceSortLabel);

    CApp::pClientSock->m_sendCount = 0;
    // Two pixels inside the list's upper left corner is the first row, Alpha. The packet then
    // carries Alpha's index 5, not its row 0.
    list->ChooseAt(list->list.left + 2, list->list.top + 2);
    EXPECT_EQ(Sent(), (Bytes{0xA0, 0, 5}));
    EXPECT_STREQ(CApp::shardName, "Alpha");
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    CApp::FreeServerList();
}

// A second combined list (a repeated packet) replaces the open choice: the
// old one would stay on the screen and send a pick from the servers before.
TEST_F(ScreensTest, ARepeatedCombinedListReplacesTheOpenServerChoice)
{
    auto feed = [](const char* name, uint8_t index) {
        kstest::ServerPacket p(0x81);
        p.u8(0).u8(9);
        for (int k = 0; k < 5; ++k)
            p.field("", 30).field("", 30);
        p.u8(1).u8(index).field(name, 16);
        p.u8(0);
        const Bytes bytes = p.bytes();
        ReceivedPacket r = MakeReceivedPacket(bytes.data(), static_cast<int>(bytes.size()));
        HandleCharacterAndServerListPacket(r);
    };
    feed("Alpha", 5);
    feed("Gamma", 9);
    // Counts by walking the whole gump list, because GetModalGump would return the newer choice
    // even if the older one were still open beneath it.
    int lists = 0;
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        lists += std::string(g->name) == "scrollchoice gump";
    EXPECT_EQ(lists, 1);
    auto* list = static_cast<CScrollChoiceGump*>(CGumpManager::GetModalGump());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries.count, 1);
    EXPECT_STREQ(list->entries.texts[0], "Gamma");
    CApp::pClientSock->m_sendCount = 0;
    list->ChooseAt(list->list.left + 2, list->list.top + 2);
    EXPECT_EQ(Sent(), (Bytes{0xA0, 0, 9}));
    CApp::FreeServerList();
}

TEST_F(ScreensTest, RemoveCharacterClosesTheGap)
{
    ShowSelection({"Hero", "Mage", "Thief"});
    // Mage and Thief move up to entries 0 and 1 but keep their server slots 1 and 2. The entry
    // left over at the end is marked with slot -1.
    Selection()->RemoveCharacter(0);
    EXPECT_EQ(Selection()->count, 2);
    EXPECT_EQ(std::string(Selection()->entries[0]->Text()), "Mage");
    EXPECT_EQ(Selection()->slotNumbers[0], 1);
    EXPECT_EQ(Selection()->slotNumbers[1], 2);
    EXPECT_EQ(Selection()->slotNumbers[2], -1);
    EXPECT_EQ(Selection()->entries[2]->tooltipNumber, 100023);
    Selection()->RemoveCharacter(4); // not listed: nothing
    EXPECT_EQ(Selection()->count, 2);
}

TEST_F(ScreensTest, CancellingThePromptsShowsTheSelectionAgain)
{
    ShowSelection({"Hero"});
    Click(kDeleteX, kButtonRowY);
    ASSERT_EQ(Selection()->visible, 0);
    RightClick(320, 240); // the confirmation catches every point
    EXPECT_EQ(Selection()->visible, 1);
    EXPECT_TRUE(Sent().empty());

    // Set after the selection was opened, and still the prompt appears: the password is looked up
    // when play is asked for, not when the list is filled.
    std::snprintf(CApp::characterPasswords[0], 30, "%s", "pw");
    Enter(); // play: the character has a password
    ASSERT_EQ(Selection()->visible, 0);
    // The newest gump stands at the head of the list, so this is the prompt that Enter just
    // opened; its name is checked before it is used.
    CGump* prompt = CGumpManager::gumpList;
    ASSERT_STREQ(prompt->name, "PlayChar gump");
    Escape(); // in its field
    EXPECT_EQ(Selection()->visible, 1);
    // The prompt may be freed by now, so the pointer is handed to IsLive and not read through.
    EXPECT_FALSE(CGumpManager::IsLive(prompt));
    EXPECT_TRUE(Sent().empty());
}

// Esc closes the delete confirmation and, on the selection itself, leaves
// for the main menu; a name clicked is played by Enter.
TEST_F(ScreensTest, EscAndEnterReachTheSelectionAndItsConfirmation)
{
    ShowSelection({"Hero", "Mage"});
    Click(kEntryX, EntryY(1));
    Click(kDeleteX, kButtonRowY);
    ASSERT_EQ(Selection()->visible, 0);
    Escape();
    EXPECT_EQ(Selection()->visible, 1);
    // The focus must come back to the selection, otherwise the next Escape would not reach it and
    // the way to the main menu would be lost.
    EXPECT_EQ(CGumpManager::GetFocusGump(), Selection());
    Escape();
    EXPECT_EQ(Selection(), nullptr);
    EXPECT_NE(CGumpManager::mainMenuGump, nullptr);
    EXPECT_TRUE(Sent().empty());

    ShowSelection({"Hero", "Mage"});
    Click(kEntryX, EntryY(1));
    Enter();
    EXPECT_STREQ(CApp::playerName, "Mage");
    const Bytes sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 0x5D);
}

TEST_F(ScreensTest, ACharacterPasswordIsAskedForAndNeverSent)
{
    std::snprintf(CApp::characterPasswords[0], 30, "%s", "pw");
    ShowSelection({"Hero"});
    // Started before the password is typed, so that a report written at any point from the prompt
    // to the sending would be caught.
    kstest::ReportCapture reports;
    Enter();
    Type("secret7");
    Enter();
    EXPECT_STREQ(CApp::playerPassword, "secret7");
    EXPECT_STREQ(CApp::playerName, "Hero");
    const Bytes sent = Sent();
    ASSERT_EQ(sent.size(), 73u);
    EXPECT_EQ(sent[0], 0x5D);
    // Built from the whole range of bytes, zeros included. Made from a plain char pointer, the
    // string would end at the first zero and the search would miss most of the packet.
    const std::string text(sent.begin(), sent.end());
    EXPECT_EQ(text.find("secret7"), std::string::npos);
    EXPECT_FALSE(reports.contains("secret7"));
    EXPECT_EQ(BoxText(), "Entering Ostmarch...");
}

TEST_F(ScreensTest, EmptyOrFullSelectionsGiveTheirMessages)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        int defaultChar;
        int clickX, clickY; // 0: Enter
        const char* text;
    } cases[] = {
        {"play an empty entry", {"Hero"}, 3, 0, 0, "No character to login with."},
        {"delete an empty entry", {"Hero"}, 2, kDeleteX, kButtonRowY, "No character to delete."},
        {"a sixth character", {"A", "B", "C", "D", "E"}, 0, kNewX, kButtonRowY, "You already have 5 characters."},
    };
    // The default character is set before the screen opens because it decides which entry is
    // chosen. Values such as 3 with a single name put the choice on an empty entry, which is how
    // the first two messages are reached.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(CApp::characterNames, 0, sizeof CApp::characterNames);
        CApp::defaultChar = c.defaultChar;
        ShowSelection(c.names);
        EXPECT_EQ(Selection()->selected, c.defaultChar);
        if (c.clickX)
            Click(c.clickX, c.clickY);
        else
            Enter();
        EXPECT_EQ(BoxText(), c.text);
        PressBoxButton();
        EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
        EXPECT_EQ(Selection()->visible, 1);
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(ScreensTest, NewCharacterAndADoubleClickOnAnEmptyEntryOpenTheProfessionScreen)
{
    ShowSelection({"Hero"});
    Click(kNewX, kButtonRowY);
    ASSERT_NE(CGumpManager::professionGump, nullptr);
    EXPECT_EQ(Selection()->visible, 0);
    // Deleting the screen must also clear the manager's pointer to it, which the next line checks;
    // the last check in this test depends on that pointer being null beforehand.
    delete CGumpManager::professionGump;
    EXPECT_EQ(CGumpManager::professionGump, nullptr);
    // The profession screen was deleted outright, not left by its own buttons, so the test itself
    // shows the selection again before clicking on it.
    Selection()->visible = 1;
    Click(kEntryX, EntryY(3));
    Click(kEntryX, EntryY(3)); // a double click on the empty entry
    EXPECT_EQ(Selection()->selected, 3);
    EXPECT_NE(CGumpManager::professionGump, nullptr);
}

TEST_F(ScreensTest, BackLogsInAgainAndAFailedConnectShowsItsBoxOverTheSelection)
{
    ShowSelection({"Hero"});
    Click(586 + 5, 445 + 5); // back; no login server is configured
    EXPECT_EQ(BoxText(), "Couldn't connect to Kestrava.  Please try again in a few moments.");
    // The selection stays hidden under the box and returns when the box is dismissed.
    EXPECT_EQ(Selection()->visible, 0);
    PressBoxButton();
    EXPECT_EQ(Selection()->visible, 1);
}

TEST_F(ScreensTest, TheSavePasswordBoxIsLockedUnlessTheConfigurationRemembers)
{
    OpenMainMenu();
    auto* panel = static_cast<CAcctLoginGump*>(CGumpManager::acctLoginGump);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->savePasswordBox->disabled, 1);
    EXPECT_EQ(panel->savePasswordLabel->hue, 995);
    Click(328 + 5, 417 + 5);
    EXPECT_EQ(panel->savePasswordBox->checked, 0);
    EXPECT_EQ(CApp::dontSavePassword, 1);

    CApp::rememberAcctPW = 1;
    std::snprintf(CApp::acctPassword, sizeof CApp::acctPassword, "%s", "stored1");
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "player\x01x"); // a control character
    OpenMainMenu();
    // The pointer is fetched again because the menu was opened a second time; the earlier panel
    // may no longer exist.
    panel = static_cast<CAcctLoginGump*>(CGumpManager::acctLoginGump);
    EXPECT_EQ(panel->savePasswordBox->disabled, 0);
    EXPECT_EQ(panel->savePasswordBox->checked, 1);
    EXPECT_EQ(std::string(panel->passwordField->Text()), "stored1");
    EXPECT_EQ(panel->accountField->TextLength(), 0); // not shown
}

TEST_F(ScreensTest, NamesFromOutsideAreCutAndControlCharactersRefused)
{
    // The field width limits how many bytes are read, and max how many are kept. With a width of
    // 5, NoNulInField gives NoNul although no zero was met; with max at 16, the alphabet stops at
    // P.
    struct Case {
        const char* in;
        size_t field, max;
        bool ok;
        const char* out;
    } cases[] = {
        {"Hero", 30, 29, true, "Hero"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 30, 16, true, "ABCDEFGHIJKLMNOP"},
        {"Bad\tname", 30, 29, false, ""},
        {"Del\x7f", 30, 29, false, ""},
        {"NoNulInField", 5, 29, true, "NoNul"},
        {"", 30, 29, true, ""},
    };
    for (const Case& c : cases) {
        // Starts out as junk so that a refused name has to clear the output: returning false and
        // leaving the old text would fail.
        char out[64] = "junk";
        EXPECT_EQ(CopyCleanName(c.in, c.field, c.max, out, sizeof out), c.ok) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    ShowSelection({"Good"});
    Selection()->AddCharacter("Ev\x1bil", "", 3);
    EXPECT_EQ(Selection()->count, 1);
}

TEST_F(ScreensTest, TheShardListPreselectsTheLastShardGreysLockedOnesAndEnterChoosesIt)
{
    // The first case finds the last shard, 9, in the list. The second looks for 77, which is not
    // there, and falls back to the first shard, whose id is 5.
    struct Case {
        int lastServerId;
        int preselected;
    } cases[] = {{9, 9}, {77, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastServerId);
        ASSERT_TRUE(ReplaceServerList(3));
        SetServerListEntry(0, 5, "Alpha", 10, 0, 0);
        // The low byte 0xFE is 254, or -2 when read as a signed byte.
        SetServerListEntry(1, 0x00FE, "Locked", 90, 0, 0); // a negative low byte: greyed
        SetServerListEntry(2, 9, "Gamma", 20, 0, 0);
        CApp::lastServerID = c.lastServerId;
        std::vector<ShardListItem> items;
        for (int k = 0; k < CApp::serverCount; ++k)
            items.push_back(ServerListItem(k));
        OpenShardMap(items);
        auto* map = static_cast<CShardMapGump*>(CGumpManager::shardMapGump);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->preselectedId, c.preselected);
        const std::vector<ShardListItem> shown = ShardMapItems();
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[1].value, 2);
        EXPECT_EQ(shown[1].hue, 995);
        EXPECT_EQ(shown[0].hue, 0);

        CApp::pClientSock->m_sendCount = 0;
        Enter();
        EXPECT_FALSE(ShardMapOpen());
        EXPECT_EQ(Sent(), (Bytes{0xA0, 0, static_cast<uint8_t>(c.preselected)}));
        EXPECT_EQ(CApp::lastServerID, c.preselected);
        EXPECT_EQ(BoxText(), "Connecting... ");
        // The connecting box offers no button here, so it cannot be dismissed by a click; the test
        // closes it itself before the next case opens its own.
        EXPECT_EQ(static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump())->Button()->visible, 0);
        CloseWaitingGump(static_cast<CWaitingGump*>(CGumpManager::GetWaitingGump()));
    }
    CApp::FreeServerList();
}

TEST_F(ScreensTest, BackFromTheShardListRebuildsTheMainMenu)
{
    OpenMainMenu();
    ASSERT_TRUE(ReplaceServerList(1));
    SetServerListEntry(0, 5, "Alpha", 10, 0, 0);
    // Hidden by hand to match the state in which a shard list is shown. Without this, the check
    // that Back makes the panel visible would pass even if Back did nothing.
    CGumpManager::acctLoginGump->visible = 0;
    OpenShardMap({ServerListItem(0)});
    Click(586 + 5, 445 + 5);
    EXPECT_FALSE(ShardMapOpen());
    ASSERT_NE(CGumpManager::mainMenuGump, nullptr);
    ASSERT_NE(CGumpManager::acctLoginGump, nullptr);
    EXPECT_EQ(CGumpManager::acctLoginGump->visible, 1);
    EXPECT_EQ(CGumpManager::GetWaitingGump(), nullptr);
    EXPECT_EQ(CApp::connectPending, 0);
    EXPECT_TRUE(Sent().empty());
    CApp::FreeServerList();
}

// A press on the shard screen's background hands the mouse back on its
// release: the back button answers after it.
TEST_F(ScreensTest, APressOnTheShardScreensBackgroundLeavesItsButtonsAnswering)
{
    OpenMainMenu();
    ASSERT_TRUE(ReplaceServerList(1));
    SetServerListEntry(0, 5, "Alpha", 10, 0, 0);
    CGumpManager::acctLoginGump->visible = 0;
    OpenShardMap({ServerListItem(0)});
    Click(620, 300); // nothing there but the screen itself
    // If the screen kept the capture, the next click would go to it and not to the back button.
    EXPECT_EQ(MouseManager::GetCapture(), nullptr);
    Click(586 + 5, 445 + 5); // back
    EXPECT_FALSE(ShardMapOpen());
    ASSERT_NE(CGumpManager::acctLoginGump, nullptr);
    EXPECT_EQ(CGumpManager::acctLoginGump->visible, 1);
    CApp::FreeServerList();
}

TEST_F(ScreensTest, LoggingOutHidesTheQuestArrowAndEmptiesTheMessengerStores)
{
    CGumpManager::ShowQuestArrow(100, 100, 1);
    ASSERT_NE(CGumpManager::QuestArrow(), nullptr);
    // One record goes into each store first, so that the zero counts at the end show that logging
    // out emptied them.
    MessageStore::messages.push_back(std::make_unique<MessageRecord>());
    AddressStore::addresses.push_back(std::make_unique<AddressRecord>());
    ConfirmLogout(nullptr); // the log-out prompt's yes
    ASSERT_NE(CGumpManager::mainMenuGump, nullptr);
    ASSERT_NE(CGumpManager::QuestArrow(), nullptr) << "the arrow lives on";
    EXPECT_EQ(CGumpManager::QuestArrow()->visible, 0);
    EXPECT_EQ(MessageStore::Count(), 0);
    EXPECT_EQ(AddressStore::Count(), 0);
}

TEST_F(ScreensTest, TheMainMenuLooksAsDrawn)
{
    CApp::rememberAcctPW = 0;
    std::snprintf(CApp::acctID, sizeof CApp::acctID, "%s", "player1");
    OpenMainMenu();
    // Lands in the password field without a click, because the account name is already filled in
    // and the panel gives the focus to the password.
    Type("hunter22"); // into the password field, shown as stars
    CGumpManager::DrawAllGumps(Rect{0, 0, 640, 480}, 0);
    // Asserted, so that the comparison never reads 640 by 480 pixels from a buffer of another
    // size.
    ASSERT_EQ(BackBufferPixelCount(), 640u * 480u);
    EXPECT_TRUE(kstest::MatchesGolden("frontend_main_menu", BackBufferPixels(), 640, 480));
}

// The side buttons' web pages: the address of each comes from the settings
// file; without one nothing is opened, and the report and a message box say
// so once.
TEST_F(ScreensTest, TheWebButtonsOpenTheirSetPagesInTheBrowser)
{
    // Forgets which pages were already reported, since an unset page is told once and an earlier
    // test could have used that up.
    ResetWebPageReports();
    ASSERT_TRUE(os::WriteSetting("AccountPageUrl", "https://account.test/me"));
    ASSERT_TRUE(os::WriteSetting("RegistrationPageUrl", "https://register.test/"));
    ASSERT_TRUE(os::WriteSetting("GMWebToolUrl", "https://gm.test/"));
    OpenMainMenu();
    struct Case {
        int x, y;
        const char* opened; // nullptr: nothing starts
    };
    // The third case has an address set and must still open nothing, while the fourth is enabled
    // but has no address. They fail for different reasons, and just the fourth tells the player.
    const Case cases[] = {
        {14 + 5, 146 + 5, "https://account.test/me\n"},
        {14 + 5, 205 + 5, "https://register.test/\n"},
        {14 + 5, 268 + 5, nullptr}, // the GM web tool stays disabled
        {14 + 5, 434 + 5, nullptr}, // no support page is set
    };
    for (const Case& c : cases) {
        kstest::FakeBrowser browser;
        kstest::ReportCapture reports;
        Click(c.x, c.y);
        if (c.opened) {
            EXPECT_EQ(browser.Received(), c.opened) << c.y;
        } else {
            // A browser would start outside this thread, so its absence means something only after
            // it has had a moment to run.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(browser.Ran()) << c.y;
        }
    }
    // The support page's press told the player; the disabled GM tool did not.
    EXPECT_EQ(MessageBoxText(), "No address is set for this page.");
    Enter();
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    kstest::ReportCapture reports;
    kstest::FakeBrowser browser;
    Click(14 + 5, 434 + 5);
    Click(14 + 5, 434 + 5);
    // This capture began after the loop, so the report made by the first press is not in it. Zero
    // here shows that the two later presses added none.
    EXPECT_EQ(reports.count("SupportPageUrl"), 0); // reported at the first press, above
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    ResetWebPageReports();
    Click(14 + 5, 434 + 5);
    EXPECT_EQ(MessageBoxText(), "No address is set for this page.");
    Enter();
    // The second press after the reset: one warning in total and no new message box show that once
    // means once for each reset.
    Click(14 + 5, 434 + 5);
    EXPECT_EQ(reports.count(KSReport::Warning, "SupportPageUrl"), 1);
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(browser.Ran());
}

// The notice of an unset page leaves a waiting box that is open alone.
TEST_F(ScreensTest, TheNoticeOfAnUnsetPageLeavesAnOpenWaitingBoxOpen)
{
    ResetWebPageReports();
    OpenWaitingBox("Connecting...");
    CGump* waiting = CGumpManager::GetWaitingGump();
    ASSERT_NE(waiting, nullptr);
    OpenWebPage(WebPage::Support);
    EXPECT_EQ(MessageBoxText(), "No address is set for this page.");
    // The notice has to be a gump of its own. Had it reused the waiting box, the connecting text
    // would be gone and closing the notice would end the wait.
    EXPECT_NE(CGumpManager::GetModalGump(), waiting);
    ASSERT_TRUE(CGumpManager::IsLive(waiting));
    EXPECT_EQ(CGumpManager::GetWaitingGump(), waiting);
    EXPECT_EQ(BoxText(), "Connecting...");
    delete CGumpManager::GetModalGump();
    CloseWaitingBox();
    ResetWebPageReports();
}

// The QuitGame macro, on its key in the world: the question shows; no keeps
// the client running, yes ends the program through its exit list.
class QuitMacroTest : public ScreensTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it lays out the empty install in the temporary
        // folder, where the two files below are written. Both must be there before LoadMacros, as
        // the macro names its key by the text F2.
        ScreensTest::SetUp();
        tmp.write("hd/keynames.txt", kstest::ClientKeyNamesText());
        tmp.write("hd/macros.txt", kstest::MacrosText({{"F2", 0, 0, 0, {"QuitGame"}}}));
        CApp::LoadMacros();
        CApp::inGame = 1;
    }
    void TearDown() override
    {
        // The world state and the macros go before the base tear-down takes the managers and the
        // wiring away.
        CApp::inGame = 0;
        CApp::FreeMacros();
        ScreensTest::TearDown();
    }
    // F2, and the main loop's next macro tick.
    static CYesNoGump* Ask()
    {
        // The key press by itself does not open the question; UpdateMacro carries the macro on, as
        // the main loop would. The result is null if the modal gump is missing or is not a yes/no
        // question.
        Send(os::msg::KeyDown, 0x71, 1);
        CApp::UpdateMacro();
        return dynamic_cast<CYesNoGump*>(CGumpManager::GetModalGump());
    }
    static void Press(const CButtonGump* button)
    {
        // The button's position is relative to its parent, so the parent turns the point into
        // screen coordinates.
        int x = button->x + 4, y = button->y + 4;
        button->parent->GumpToScreenCoords(&x, &y);
        Click(x, y);
    }
    static void AnswerYes()
    {
        // Meant for the child process of a death test. The exit entry is registered before the
        // question is answered, because the yes is expected not to return. If it does return, the
        // line after the press is printed and the death test fails, as it also does when no
        // question opened.
        os::AtExit([] { std::fputs("the exit list ran\n", stderr); });
        CYesNoGump* ask = Ask();
        if (!ask)
            return;
        Press(ask->YesButton());
        std::fputs("still running\n", stderr);
    }
};

TEST_F(QuitMacroTest, NoKeepsTheClientRunning)
{
    CYesNoGump* ask = Ask();
    ASSERT_NE(ask, nullptr);
    // A second question would replace or cover the first. The same pointer must still be the modal
    // gump afterwards.
    Send(os::msg::KeyDown, 0x71, 1); // a second press while it is open asks nothing more
    CApp::UpdateMacro();
    EXPECT_EQ(CGumpManager::GetModalGump(), ask);
    Press(ask->NoButton());
    EXPECT_EQ(CGumpManager::GetModalGump(), nullptr);
    EXPECT_FALSE(CGumpManager::IsLive(ask));
    EXPECT_EQ(CApp::inGame, 1);
    EXPECT_NE(Ask(), nullptr); // and it can be asked again
}

TEST_F(QuitMacroTest, YesEndsTheProgramWithCodeZero)
{
    // The style is a flag for the whole test program, so the old value is kept and put back for
    // the tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the test program afresh for the child, where set-up runs again,
    // instead of carrying on from a fork that would hold none of the other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the audio and video threads
    // Both halves are needed: code 0 shows a normal end, and the text on the error stream shows
    // that the exit list was run and not skipped.
    EXPECT_EXIT(AnswerYes(), ::testing::ExitedWithCode(0), "the exit list ran");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
