// The conference chat as a player meets it: the server's chat commands
// (0xB2) and lines (0xB3) arrive on the game stream and reach the chat
// window through the client's handler table; the player clicks the window's
// buttons, menus and lists and types into its input line, and what the
// window sends (0xB3 command letters, 0xB5 chat names) leaves on the
// current connection.
#include "services/chatgump.h"

#include "gumps/button.h"
#include "gumps/chattext.h"
#include "session/desktop.h"
#include "gumps/gumpmgr.h"
#include "wire/clientsock.h"
#include "wire/keys.h"
#include "wire/receive.h"
#include "os/clock.h"
#include "core/bounds.h"
#include "core/config.h"
#include "app/winmain.h"
#include "services/chatdialog.h"
#include "services/chat.h"
#include "services/chatpackets.h"
#include "support/golden.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/report_capture.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/translation_peer.h"
#include "windows/windows_fixture.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The section "chat" of the test install: entry n is text n.
std::vector<std::u16string> ChatTexts()
{
    // The list has 100 entries so that numbers up to 97 can be set by index. An entry that is not
    // set here stays an empty string.
    std::vector<std::u16string> t(100);
    t[0] = u"New";
    t[1] = u"Nowhere";
    t[2] = u"Commands";
    t[3] = u"Whisper";
    t[4] = u"Ignore";
    t[5] = u"Unignore";
    t[6] = u"Kick";
    t[7] = u"Password";
    t[9] = u"Who";
    t[10] = u"Ten";
    t[11] = u"Eleven";
    t[12] = u"Twelve";
    t[14] = u"Fourteen";
    t[16] = u"Choose a chat name";
    t[17] = u"Name";
    t[18] = u"New conference";
    t[19] = u"Name";
    t[20] = u"Word";
    t[22] = u"%1 arrived in %2.";
    t[23] = u"%1 left.";
    // %1 and %2 stand for the two strings of a command. In 57 the name "Bob" and the text "hi"
    // become "Bob: hi".
    t[57] = u"%1: %2";
    t[58] = u"%1 whispers: %2";
    t[59] = u"%1 to you: %2";
    t[65] = u"/join ";
    // A command word's last character says how it is used. A word ending in "$" is complete and
    // goes out as soon as it is chosen, while one ending in a space still needs an argument.
    // "/who$" is sent at once, but "/msg " first asks for a name.
    t[66] = u"/create ";
    t[68] = u"/msg ";
    t[71] = u"/ignore ";
    t[72] = u"/who$";
    t[73] = u"/ten$";
    t[75] = u"/eleven$";
    t[76] = u"/twelve$";
    t[80] = u"/pw ";
    t[83] = u"/kick ";
    t[84] = u"/unignore ";
    t[85] = u"/fourteen$";
    t[94] = u"Welcome";
    t[95] = u"You are in %1.";
    t[96] = u"Whom to whisper?";
    t[97] = u"Whom to ignore?";
    return t;
}

// Builds a chat command: the number, the language, then two strings. The language must have at
// least three letters, since three are read by index, and the fourth byte is written as zero. Most
// tests leave it at "deu", which differs from the user's own "enu" and so makes a line fit for
// translation.
kstest::ServerPacket Command(int command, const std::u16string& first, const std::u16string& second = u"",
                             const char* language = "deu")
{
    kstest::ServerPacket p(0xB2);
    p.u16(static_cast<uint32_t>(command))
        .raw({uint8_t(language[0]), uint8_t(language[1]), uint8_t(language[2]), 0})
        .unicode(first)
        .unicode(second);
    return p;
}

// Here the language stands before the number, the reverse of Command. The number is the speaker's
// class, which picks the colour of the line.
kstest::ServerPacket Line(int speakerClass, const std::u16string& text)
{
    kstest::ServerPacket p(0xB3);
    p.raw({'e', 'n', 'u', 0}).u16(static_cast<uint32_t>(speakerClass)).unicode(text);
    return p;
}

// The texts of the 0xB3 packets and the names of the 0xB5 packets in a
// plain send buffer, in order; "?" for any other packet.
std::vector<std::u16string> ChatPacketsIn(const uint8_t* data, int count)
{
    // Walks the buffer packet by packet, with `at` on the id of the current one. The buffer must
    // hold whole packets from its start, because a packet's length is what leads to the next id.
    std::vector<std::u16string> out;
    for (int at = 0; at < count;) {
        const uint8_t id = data[at];
        // 0xB5 has a fixed size of 64 bytes. Other packets carry their length, high byte first, in
        // bytes 1 and 2. With fewer than three bytes left there is no length to read, so the rest
        // counts as one packet.
        int length = id == 0xB5 ? 64 : (at + 3 <= count ? data[at + 1] << 8 | data[at + 2] : count - at);
        // A length of zero would keep the loop on the same packet for good, and one past the end
        // would read outside the data. Both are replaced by what is left of the buffer.
        if (length <= 0 || at + length > count)
            length = count - at;
        std::u16string text;
        // In 0xB3 the text follows the id, two length bytes and four language bytes, so it starts
        // at byte 7. In 0xB5 the name starts at byte 2.
        const int from = id == 0xB3 ? at + 7 : at + 2;
        // Text ends at a zero unit or at the packet's end, whichever comes first. For 0xB3 the
        // loop condition finds the packet's end, for other ids the first test in the body does.
        for (int i = from; id != 0xB3 || i + 1 < at + length; i += 2) {
            if (i + 1 >= at + length)
                break;
            // Characters are two bytes, high byte first: 0x00 0x41 gives "A".
            const char16_t unit = static_cast<char16_t>(data[i] << 8 | data[i + 1]);
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        // The "open:" prefix keeps a requested name apart from a chat line with the same words. A
        // request with an empty name comes out as plain "open:".
        out.push_back(id == 0xB3 ? text : id == 0xB5 ? u"open:" + text : u"?");
        at += length;
    }
    return out;
}

// Runs the real chat window against an in-memory connection. Receive encodes packets as the game
// stream and has the client's own input code dispatch them, so their effect on the window can be
// checked as soon as it returns. Sent reads back what the window put into the plain send buffer.
// Each test starts in the game with no chat window open, and most begin with OpenAs.
class ChatWindowTest : public kstest::WindowsFixture {
protected:
    void SetUp() override
    {
        // The art, the text section and the install are prepared before the handlers and the
        // connection, because a window opened by a packet takes its pictures and texts from them.
        WindowsFixture::SetUp();
        AddArt(2700, 8, 4, 0x4210);
        AddArt(2701, 4, 8, 0x4210);
        for (int a : {250, 251, 252, 253})
            AddArt(a, 12, 12, a == 252 ? 0x03E0 : 0x0200);
        AddArt(254, 10, 8, 0x7C00);
        AddArt(256, 12, 16, 0x2108);
        AddArt(2703, 8, 8, 0x7FE0);
        AddArt(2708, 10, 10, 0x7C00);
        AddArt(2709, 10, 10, 0x4000);
        AddArt(2710, 10, 10, 0x001F);
        AddArt(2711, 10, 10, 0x0010);
        AddArt(2714, 16, 10, 0x03E0);
        AddArt(2715, 16, 10, 0x0200);
        // The minimized picture is 40 by 30 with a fill of 0x56B5, and the mark is 0x7C00. The two
        // colours differ so that a single pixel near the corner tells whether the window is
        // marked.
        AddArt(ChatGump::kMinimizedArt, 40, 30, kstest::FramedPixels(40, 30, 0x56B5, 0x2108));
        AddArt(ChatGump::kMarkArt, 8, 8, 0x7C00);
        UseArts();
        writeSection("chat", ChatTexts());
        startInstall();
        // The handlers are saved before the chat ones replace them. TearDown puts them back, so
        // that later tests in the same process find the table as it was.
        for (uint8_t id : {0xB2, 0xB3, 0xB5})
            saved[id] = GetPacketHandler(id);
        RegisterChatPacketHandlers();
        kstest::ResetNetworkGlobals();
        sock = new CClientSock(); // unconnected: what it sends stays plain in its buffer
        // Marks the connection as one to a game server, so that incoming bytes are read as the
        // game stream that ReceiveBytes encodes.
        sock->m_gameConnection = 1;
        CApp::pClientSock = sock;
        CApp::inGame = 1;
    }
    void TearDown() override
    {
        // Cleared first, because a chat window destroyed during the game sends "X" to the server.
        CApp::inGame = 0;
        delete CurrentChatWindow();
        // The head of the list is read again after each delete instead of following `next`, since
        // a deleted gump can no longer be asked for its neighbour. The loop ends because a gump
        // leaves the list as it is destroyed.
        for (CGump* g = CGumpManager::gumpList; g; g = CGumpManager::gumpList)
            delete g;
        // The connection goes after the windows, which may still use it while they close.
        kstest::ResetNetworkGlobals();
        for (uint8_t id : {0xB2, 0xB3, 0xB5})
            RegisterPacketHandler(id, saved[id]);
        Desktop::Reset();
        WindowsFixture::TearDown();
    }

    // The packets as they come on the game stream, through the handler table.
    void Receive(std::initializer_list<kstest::ServerPacket> packets) { Receive(std::vector<kstest::ServerPacket>(packets)); }
    // Many packets: a few hundred at a time, each group within the receive buffer.
    void Receive(const std::vector<kstest::ServerPacket>& packets)
    {
        // With 1200 packets the groups are 500, 500 and 200. Each group is taken in and processed
        // before the next one is encoded, and an empty list does nothing.
        for (size_t from = 0; from < packets.size(); from += 500) {
            std::vector<Bytes> all;
            for (size_t i = from; i < std::min(packets.size(), from + 500); ++i)
                all.push_back(packets[i].bytes());
            ReceiveBytes(all);
        }
    }
    void ReceiveBytes(const std::vector<Bytes>& all)
    {
        // The packets of a group are joined into one stream, so a handler must leave the next
        // packet readable.
        const Bytes stream = kstest::HuffmanEncodePackets(all);
        // The connection must take the whole stream. A partial take would leave a packet cut in
        // the middle, and the checks that follow would fail for the wrong reason. The assertion
        // leaves this helper but not the test that called it.
        ASSERT_EQ(sock->TakeReceived(stream.data(), static_cast<int>(stream.size())), static_cast<int>(stream.size()));
        sock->ProcessInput();
    }
    std::vector<std::u16string> Sent()
    {
        // Reading also empties the buffer, so each call reports what was sent since the previous
        // one. A call whose result is ignored discards what came before the part under test.
        std::vector<std::u16string> out = ChatPacketsIn(sock->m_sendBuf, sock->m_sendCount);
        sock->m_sendCount = 0;
        return out;
    }
    // Opens the window as the server does, with command 1005. If one is already open it is
    // returned unchanged, still under its first name. The result can be null, so callers check it
    // first.
    ChatGump* OpenAs(const std::u16string& name)
    {
        Receive({Command(1005, name)});
        return CurrentChatWindow();
    }
    // The centre of line i (from the top) of a menu.
    static void MenuItem(const ChatMenu* menu, int i, int* x, int* y)
    {
        *x = menu->x + menu->textBox->x + 5;
        *y = menu->y + menu->textBox->y + 18 * i + 9;
    }

    // Time moves when a test advances it, which makes the double-click checks independent of the
    // machine's speed.
    os::FakeClock clock{1000};
    CClientSock* sock = nullptr;
    // Indexed by packet id. Just the three chat ids are filled and put back.
    PacketHandler saved[256] = {};
};

TEST_F(ChatWindowTest, TheServerOpensTheWindowWithItsTextsAndClosesIt)
{
    EXPECT_EQ(CurrentChatWindow(), nullptr);
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ownName, u"Ann");
    EXPECT_EQ(window->x, 0);
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->height, 480);
    EXPECT_EQ(window->textArea->lastLine->text, u"Welcome");
    EXPECT_EQ(window->conferenceLabel->GetText(), u"Nowhere");
    EXPECT_EQ(window->commandLabel->GetText(), u"Commands");
    // Each entry pairs a menu label with its command word: text 3 goes with text 68, and the last
    // label, text 14, with text 85.
    ASSERT_EQ(window->commands.size(), 10u);
    EXPECT_EQ(window->commands[0], std::make_pair(std::u16string(u"Whisper"), std::u16string(u"/msg ")));
    EXPECT_EQ(window->commands[9], std::make_pair(std::u16string(u"Fourteen"), std::u16string(u"/fourteen$")));

    // A second open only raises the window.
    Receive({Command(1005, u"Other")});
    EXPECT_EQ(CurrentChatWindow(), window);
    EXPECT_EQ(window->ownName, u"Ann");

    Receive({Command(1004, u"")});
    EXPECT_EQ(CurrentChatWindow(), nullptr);
    // The server's own close command also makes the window say that it leaves, since the client is
    // still in the game.
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"X"}); // the window says it leaves
}

TEST_F(ChatWindowTest, ChoosingAConferenceFromTheMenuJoinsIt)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // The second string is the protection flag: "0" for an open conference and "1" for one with a
    // password.
    Receive({Command(1000, u"Hall", u"0"), Command(1000, u"Vault", u"1")});
    // Three entries, because the list starts with the "New" item at index 0. The conferences
    // follow it from index 1.
    ASSERT_EQ(window->conferences.size(), 3u);
    EXPECT_EQ(window->conferences[1].second, u"/join \"Hall\"$");
    EXPECT_EQ(window->conferences[2].second, u"/join \"Vault\" ");

    Click(window->conferenceButton->x + 6, window->conferenceButton->y + 6);
    ASSERT_NE(window->conferenceMenu, nullptr);
    int x = 0, y = 0;
    MenuItem(window->conferenceMenu, 1, &x, &y);
    Click(x, y);
    EXPECT_EQ(window->conferenceMenu, nullptr); // a choice closes the menu
    // The chosen line is handled as if it had been typed: "/join " becomes the letter "b" and the
    // closing "$" is dropped, which leaves b"Hall".
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"b\"Hall\""});
    EXPECT_EQ(window->input->GetText(), u"");

    // A protected conference waits for the password.
    Click(window->conferenceButton->x + 6, window->conferenceButton->y + 6);
    ASSERT_NE(window->conferenceMenu, nullptr);
    MenuItem(window->conferenceMenu, 2, &x, &y);
    Click(x, y);
    // The line for "Vault" ends in a space, not in "$", so it is put into the input for the player
    // to add the password.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(window->input->GetText(), u"/join \"Vault\" ");

    // The server says where the user is now.
    Receive({Command(1009, u"Hall")});
    EXPECT_EQ(window->conferenceLabel->GetText(), u"Hall");
    EXPECT_EQ(window->textArea->lastLine->text, u"You are in Hall.");
    EXPECT_EQ(window->textArea->lastLine->colour, configSettings().chatColorSystemMessage);

    // A release over the conference label opens the menu too; a right click closes it.
    Click(window->conferenceLabel->x + 20, window->conferenceLabel->y + 4);
    ASSERT_NE(window->conferenceMenu, nullptr);
    RightClick(window->conferenceMenu->x + 30, window->conferenceMenu->y + 10);
    EXPECT_EQ(window->conferenceMenu, nullptr);
}

TEST_F(ChatWindowTest, ConferencesAreKeptOnceAndTheFirstItemStays)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // The second packet names a listed conference, so it updates that entry. The flag changes from
    // open to protected and the ending from "$" to a space.
    Receive({Command(1000, u"Hall", u"0"), Command(1000, u"Hall", u"1")});
    ASSERT_EQ(window->conferences.size(), 2u);
    EXPECT_EQ(window->conferences[1].second, u"/join \"Hall\" ");
    // An empty flag counts as open, the same as "0".
    Receive({Command(1000, u"Hall", u"")});
    EXPECT_EQ(window->conferences[1].second, u"/join \"Hall\"$");
    // "New" is the label of the fixed first item and not a conference, so asking to remove it
    // changes nothing. "Hall" goes, and a name that is not listed is ignored.
    Receive({Command(1001, u"New"), Command(1001, u"Hall"), Command(1001, u"Nothing")});
    ASSERT_EQ(window->conferences.size(), 1u);
    EXPECT_EQ(window->conferences[0].first, u"New");
}

// The server lists conferences by the thousand: a new name costs the same
// few comparisons however many are listed, and past the bound new names are
// refused with one report line while the menu keeps those it has.
TEST_F(ChatWindowTest, ConferenceNamesByTheThousandCostEachPacketTheSame)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    kstest::ReportCapture reports;
    auto name = [](size_t i) {
        std::u16string n = u"Room ";
        for (char c : std::to_string(i))
            n += static_cast<char16_t>(c);
        return n;
    };
    // Returns how many name comparisons one packet caused, as the difference of the list's running
    // counter before and after it.
    auto compares = [&](const std::u16string& room, const std::u16string& flag) {
        const long long before = window->conferences.NameCompares();
        Receive({Command(1000, room, flag)});
        return window->conferences.NameCompares() - before;
    };
    // The cost of the first two names together is the yardstick for the last one, when the list is
    // almost full.
    const long long second = compares(name(0), u"0") + compares(name(1), u"0");
    // Stops one short of the bound, so that the last name that fits can be measured on its own.
    // Rooms 0 and 1 are already in.
    for (size_t i = 2; i + 1 < bounds::kChatConferences; ++i)
        Receive({Command(1000, name(i), u"0")});
    EXPECT_LE(compares(name(bounds::kChatConferences - 1), u"0"), second + 1)
        << "the last name is compared with no more names than the second";
    // The bound counts conferences alone; the fixed "New" item comes on top.
    ASSERT_EQ(window->conferences.size(), bounds::kChatConferences + 1);
    EXPECT_LE(compares(name(500), u"1"), 2) << "a listed name is found, not searched for";
    // "New" holds index 0, so room n stands at n + 1 and room 500 at 501.
    EXPECT_EQ(window->conferences[501].second, u"/join \"Room 500\" ");
    EXPECT_TRUE(reports.empty());

    // All 50 names are new and the list is full. The first refusal is reported and the others are
    // just counted, so a flood of names cannot flood the report.
    for (size_t i = 0; i < 50; ++i)
        Receive({Command(1000, u"Late " + name(i), u"0")});
    EXPECT_EQ(window->conferences.size(), bounds::kChatConferences + 1) << "past the bound new names are refused";
    EXPECT_EQ(reports.count(KSReport::Warning, "chat conferences"), 1);
    // Removing room 3 makes room for "Hall". After these two packets the report has the total of
    // the names refused until then.
    Receive({Command(1001, name(3)), Command(1000, u"Hall", u"0")});
    EXPECT_EQ(reports.count(KSReport::Warning, "50 chat conferences were refused"), 1);
    EXPECT_EQ(window->conferences[window->conferences.size() - 1].first, u"Hall");
    // Room 3 stood at index 4. With it gone, room 4 moves from index 5 to 4.
    EXPECT_EQ(window->conferences[4].first, name(4)) << "a removed name closes its gap";
}

TEST_F(ChatWindowTest, TypedTextIsSentAsCommandLetters)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // A click in the conversation gives the window the keyboard.
    Click(window->textArea->x + 50, window->textArea->y + 50);
    EXPECT_EQ(CGumpManager::GetFocusGump(), window);
    // The first letter of what is sent is the command: "a" for plain talk, "e" for a whisper, "b"
    // for joining. The rest is the argument.
    struct Case {
        const char* typed;
        std::u16string sent;
    } cases[] = {
        {"hello there", u"ahello there"}, // no command word: to the conference, unchanged
        {"/msg Bob hi", u"eBob hi"},      // the word's one following space is dropped
        {"/MSG Bob", u"eBob"},            // case of A-Z ignored
        {"/msgBob", u"eBob"},             // the word's last character is not compared
        {"/join Hall", u"bHall"},
        {"/ms", u"a/ms"},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        // Enter sends the line and empties the input, so each case starts from an empty one.
        Char(13);
        EXPECT_EQ(Sent(), std::vector<std::u16string>{c.sent}) << c.typed;
        EXPECT_EQ(window->input->GetText(), u"");
    }
}

TEST_F(ChatWindowTest, MessageLinesTakeTheirSpeakersColours)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    const ConfigSettings& cfg = configSettings();
    // The first character of the name string is the speaker's class and is not shown. Classes 0, 1
    // and 2 have their own colours for name and text, 5 uses the system colour for both, and an
    // unknown class such as 9 falls back to those of class 0.
    struct Case {
        int command;
        std::u16string first;
        std::u16string line;
        int colour, nameColour;
    } cases[] = {
        {37, u"0Bob", u"Bob: hi", cfg.chatColorText, cfg.chatColorName},
        {37, u"1Bob", u"Bob: hi", cfg.chatColorOpsText, cfg.chatColorOpsName},
        {38, u"2Bob", u"Bob whispers: hi", cfg.chatColorMutedText, cfg.chatColorMutedName},
        {37, u"0Ann", u"Ann: hi", cfg.chatColorSelfText, cfg.chatColorSelfName}, // the own name is class 4
        {37, u"5Sys", u"Sys: hi", cfg.chatColorSystemMessage, cfg.chatColorSystemMessage},
        {39, u"9Bob", u"Bob to you: hi", cfg.chatColorText, cfg.chatColorName},
    };
    for (const Case& c : cases) {
        Receive({Command(c.command, c.first, u"hi")});
        const ChatTextBox::Line* l = window->textArea->lastLine;
        EXPECT_EQ(l->text, c.line);
        EXPECT_EQ(l->colour, c.colour) << static_cast<int>(c.first[0]);
        EXPECT_EQ(l->rangeColour, c.nameColour) << static_cast<int>(c.first[0]);
        // The range is the part drawn in the name's colour, with its end included: 0 to 2 covers
        // the three letters of each name used here.
        EXPECT_EQ(l->rangeStart, 0);
        EXPECT_EQ(l->rangeEnd, 2);
        EXPECT_STREQ(l->language, "deu");
    }

    // System lines, the server's own lines and unknown commands.
    Receive({Command(2, u"Bob", u"Hall")});
    EXPECT_EQ(window->textArea->lastLine->text, u"Bob arrived in Hall.");
    EXPECT_EQ(window->textArea->lastLine->colour, cfg.chatColorSystemMessage);
    Receive({Line(2, u"muted words")});
    EXPECT_EQ(window->textArea->lastLine->text, u"muted words");
    EXPECT_EQ(window->textArea->lastLine->colour, cfg.chatColorMutedText);
    // A line that comes as 0xB3 names no speaker, so it has no range to colour.
    EXPECT_EQ(window->textArea->lastLine->rangeStart, -1);
    Receive({Command(777, u"x")});
    // The chat section has no text "Error". A command number without a text still gives a visible
    // line instead of being dropped.
    EXPECT_EQ(window->textArea->lastLine->text, u"Error");
    EXPECT_EQ(window->textArea->lastLine->colour, cfg.chatColorText);
}

// Lines in another language go to the local translation server (found
// running through its marker): incoming ones while they are translated as
// they come, a clicked one while translation is on click.
TEST_F(ChatWindowTest, IncomingLinesWaitForTheirTranslationAndAClickedLineIsTranslated)
{
    kstest::RunningTranslationServer server;
    ASSERT_TRUE(server.ready());
    kstest::TranslationPeer& peer = server.peer();
    // These switches belong to the whole program, so their values are kept and put back at the end
    // of the test.
    const uint8_t savedIncoming = CApp::translateIncoming, savedOnClick = CApp::translateOnClick;
    CApp::translateIncoming = 1;
    CApp::translateOnClick = 0;
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    const int lines = window->textArea->lineCount;

    Receive({Command(37, u"0Bob", u"hallo")});
    // The count is taken before the packet because the window already shows its welcome line. It
    // grows when the reply has come.
    EXPECT_EQ(window->textArea->lineCount, lines); // not shown yet
    kstest::TranslationPeer::Request r;
    ASSERT_TRUE(peer.ReadRequest(&r));
    // The message alone is sent to be translated. The speaker's name is added when the line is
    // shown, which gives "Bob: hello".
    EXPECT_EQ(r.text, u"hallo");
    EXPECT_EQ(r.targetWord >> 16, static_cast<uint32_t>('u')) << "the packet's language, deu";
    ASSERT_TRUE(peer.Send(kstest::TranslationPeer::Reply(r.id, u"hello")));
    ASSERT_TRUE(kstest::RunningTranslationServer::PumpUntil([&] { return window->textArea->lineCount > lines; }));
    EXPECT_EQ(window->textArea->lastLine->text, u"Bob: hello");

    // The user's own language, or translation off: shown at once, nothing asked.
    Receive({Command(37, u"0Bob", u"good day", "enu")});
    EXPECT_EQ(window->textArea->lastLine->text, u"Bob: good day");
    CApp::translateIncoming = 0;
    Receive({Command(37, u"0Bob", u"guten tag")});
    EXPECT_EQ(window->textArea->lastLine->text, u"Bob: guten tag");
    // Waits 50 ms for a request that must not come. This covers both lines above, the one in the
    // user's language and the one with translation off.
    EXPECT_FALSE(peer.ReadRequest(&r, 50));

    // A click that ends over a line asks for that line while translating on click.
    const int x = window->textArea->x + 10, y = window->textArea->y + window->textArea->height - 9;
    Click(x, y);
    EXPECT_FALSE(peer.ReadRequest(&r, 50)) << "off by default";
    CApp::translateOnClick = 1;
    Click(x, y);
    ASSERT_TRUE(peer.ReadRequest(&r));
    // A clicked line is sent as it is shown, with the speaker's name in front.
    EXPECT_EQ(r.text, u"Bob: guten tag");
    const int before = window->textArea->lineCount;
    ASSERT_TRUE(peer.Send(kstest::TranslationPeer::Reply(r.id, u"Bob: good day")));
    // The translation is added as a new line below and the clicked one stays, so the count grows.
    ASSERT_TRUE(kstest::RunningTranslationServer::PumpUntil([&] { return window->textArea->lineCount > before; }));
    EXPECT_EQ(window->textArea->lastLine->text, u"Bob: good day");

    // A translation that comes back after its window closed goes nowhere.
    CApp::translateIncoming = 1;
    Receive({Command(37, u"0Bob", u"tschuess")});
    ASSERT_TRUE(peer.ReadRequest(&r));
    delete window;
    ASSERT_TRUE(peer.Send(kstest::TranslationPeer::Reply(r.id, u"late")));
    // The condition is never met, so messages are pumped until the wait gives up. That leaves the
    // late reply time to arrive and meet the closed window.
    kstest::RunningTranslationServer::PumpUntil([] { return false; });
    EXPECT_EQ(CurrentChatWindow(), nullptr);

    CApp::translateIncoming = savedIncoming;
    CApp::translateOnClick = savedOnClick;
}

TEST_F(ChatWindowTest, TheUserListFollowsTheServerAndAClickedNameGoesToTheInput)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    const ConfigSettings& cfg = configSettings();
    // The digit before each name is again the speaker's class and picks the name's colour. The
    // fourth packet repeats "Bob".
    Receive({Command(1006, u"0Bob"), Command(1006, u"1Cid"), Command(1006, u"2Dee"), Command(1006, u"0Bob")});
    ASSERT_EQ(window->userList->lineCount, 3); // a second add updates the entry
    EXPECT_EQ(window->userList->firstLine->text, u"Bob");
    EXPECT_EQ(window->userList->firstLine->colour, cfg.chatColorName);
    EXPECT_EQ(window->userList->firstLine->next->colour, cfg.chatColorOpsName);
    EXPECT_EQ(window->userList->lastLine->colour, cfg.chatColorMutedName);

    // The entries stand at the list's bottom, the first one highest.
    const int x = window->userList->x + 10;
    // Three entries of 18 pixels take the lowest 54 pixels of the list, and 9 more reach the
    // middle of the first.
    const int y = window->userList->y + window->userList->height - 3 * 18 + 9;
    MoveTo(x, y);
    Click(x, y);
    // With an empty input a click starts a whisper to that name. With text already there the name
    // alone is added, which gives the second "Bob" below.
    EXPECT_EQ(window->input->GetText(), u"/msg Bob ");
    Click(x, y);
    EXPECT_EQ(window->input->GetText(), u"/msg Bob Bob");

    // Both commands take a name off the list, but 3 also writes a line to the conversation.
    Receive({Command(1007, u"Cid"), Command(3, u"Dee")});
    EXPECT_EQ(window->userList->lineCount, 1);
    EXPECT_EQ(window->textArea->lastLine->text, u"Dee left.");
    // The conference is named first, so that the label's return to "Nowhere" shows that 1008 reset
    // it.
    Receive({Command(1009, u"Hall"), Command(1008, u"")});
    EXPECT_EQ(window->userList->lineCount, 0);
    EXPECT_EQ(window->conferenceLabel->GetText(), u"Nowhere");
}

// The user list finds its names by name: past its bound the oldest name
// goes and can come back; a removed or cleared name is no longer found.
TEST_F(ChatWindowTest, AFullUserListDropsItsOldestNameAndStillFindsEachByName)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    ChatTextBox* users = window->userList;
    std::vector<kstest::ServerPacket> adds;
    // The loop includes the bound itself, so one name too many is added and U0, the oldest, has to
    // go.
    for (int i = 0; i <= ChatGump::kUserListEntries; ++i) {
        const std::string n = std::to_string(i);
        adds.push_back(Command(1006, u"0U" + std::u16string(n.begin(), n.end())));
    }
    Receive(adds);
    ASSERT_EQ(users->lineCount, ChatGump::kUserListEntries);
    EXPECT_EQ(users->firstLine->text, u"U1") << "the oldest went";
    Receive({Command(1007, u"U0")}); // gone already: nothing
    EXPECT_EQ(users->lineCount, ChatGump::kUserListEntries);
    // U5 is listed and changes its class in place, U1 is removed, and U0 comes back at the end.
    // One out and one in leave the count at the bound, with U2 now the oldest.
    Receive({Command(1006, u"1U5"), Command(1007, u"U1"), Command(1006, u"0U0")});
    EXPECT_EQ(users->lineCount, ChatGump::kUserListEntries);
    EXPECT_EQ(users->firstLine->text, u"U2");
    EXPECT_EQ(users->lastLine->text, u"U0");
    int opsColoured = 0;
    for (ChatTextBox::Line* l = users->firstLine; l; l = l->next)
        opsColoured += l->colour == configSettings().chatColorOpsName;
    EXPECT_EQ(opsColoured, 1) << "U5 updated in place, not added again";
    // U2 was listed before the clear. Adding it must make a new line and removing it must find
    // that one, so a leftover entry for the old line would show here.
    Receive({Command(1008, u""), Command(1006, u"0U2")});
    ASSERT_EQ(users->lineCount, 1);
    Receive({Command(1007, u"U2")});
    EXPECT_EQ(users->lineCount, 0);
}

// A name that joins and leaves, again and again, and a list cleared: what
// the lines held leaves the window's bytes as it came.
TEST_F(ChatWindowTest, NamesThatComeAndGoLeaveTheWindowsBytesAsTheyWere)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // One name is added and removed before measuring, so that memory the list keeps after its
    // first use is not taken for growth.
    Receive({Command(1006, u"0Zed"), Command(1007, u"Zed")}); // the list's first use
    const long long before = window->HeldBytes();
    // Each round adds 20 names, removes ten by name and clears the other ten, so both ways out are
    // covered. That makes 1000 names in all: if each left five bytes behind, the total of 5000
    // would exceed the 4096 allowed.
    for (int round = 0; round < 50; ++round) {
        std::vector<kstest::ServerPacket> packets;
        for (int i = 0; i < 20; ++i) {
            const std::string n = std::to_string(i);
            packets.push_back(Command(1006, u"0Name" + std::u16string(n.begin(), n.end())));
        }
        for (int i = 0; i < 10; ++i) {
            const std::string n = std::to_string(i);
            packets.push_back(Command(1007, u"Name" + std::u16string(n.begin(), n.end())));
        }
        packets.push_back(Command(1008, u""));
        Receive(packets);
    }
    EXPECT_EQ(window->userList->lineCount, 0);
    EXPECT_LE(window->HeldBytes(), before + 4096) << "held " << before << " bytes before";
}

TEST_F(ChatWindowTest, CommandMenuItemsSendAtOnceOrAskForTheirArgument)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // Opens the command menu and clicks one item, counted from 0 at the top. An assertion that
    // fails in here ends the lambda, not the test.
    auto choose = [&](int item) {
        Click(window->commandButton->x + 6, window->commandButton->y + 6);
        ASSERT_NE(window->commandMenu, nullptr);
        EXPECT_EQ(window->commandMenu->x, window->Split());
        int x = 0, y = 0;
        MenuItem(window->commandMenu, item, &x, &y);
        Click(x, y);
        EXPECT_EQ(window->commandMenu, nullptr);
    };
    // The dialogs for an argument are children of the chat window, so they are looked for there
    // and not in the main gump list. Null means that none is open.
    auto dialog = [&]() -> ChatDialog* {
        for (CGump* c = window->firstChild; c; c = c->next)
            if (auto* d = dynamic_cast<ChatDialog*>(c))
                return d;
        return nullptr;
    };

    choose(5); // "Who": its word ends in "$"
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"i"});

    choose(0); // "Whisper" asks whom, then waits for the message
    ChatDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    // The value tells which question the dialog asks: 1 for the whisper's name and 3 for the name
    // to ignore.
    EXPECT_EQ(d->value, 1);
    EXPECT_EQ(d->message->GetText(), u"Whom to whisper?");
    EXPECT_EQ(CGumpManager::GetFocusGump(), d);
    Type("Bob");
    Char(13);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(Sent().empty());
    // The answer is put behind the command word with a space after it, and the keyboard goes back
    // to the window, so the player can type the message straight on.
    EXPECT_EQ(window->input->GetText(), u"/msg Bob ");
    EXPECT_EQ(CGumpManager::GetFocusGump(), window);
    Type("hi");
    Char(13);
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"eBob hi"});

    choose(1); // "Ignore": the second item with an argument, sent at once
    d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, 3);
    EXPECT_EQ(d->message->GetText(), u"Whom to ignore?");
    Type("Cid");
    // A button's position is relative to its dialog, so the dialog's own position is added. The
    // chat window fills the screen and adds nothing.
    Click(d->okButton->x + d->x + 4, d->okButton->y + d->y + 4);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"hCid"});

    // Cancel sends nothing and leaves the input as it was.
    choose(1);
    d = dialog();
    ASSERT_NE(d, nullptr);
    Type("Dee");
    Click(d->cancelButton->x + d->x + 4, d->cancelButton->y + d->y + 4);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(window->input->GetText(), u"");
}

TEST_F(ChatWindowTest, TheNewConferenceDialogSendsItsNameAndPassword)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // Without a password the name goes alone. With one, the password follows in braces: "Vault"
    // and "key" give cVault{key}.
    struct Case {
        const char* name;
        const char* password;
        std::u16string sent;
    } cases[] = {{"Hall", "", u"cHall"}, {"Vault", "key", u"cVault{key}"}};
    for (const Case& c : cases) {
        Click(window->conferenceButton->x + 6, window->conferenceButton->y + 6);
        ASSERT_NE(window->conferenceMenu, nullptr);
        int x = 0, y = 0;
        MenuItem(window->conferenceMenu, 0, &x, &y);
        Click(x, y);
        ChatDialog* d = nullptr;
        for (CGump* g = window->firstChild; g && !d; g = g->next)
            d = dynamic_cast<ChatDialog*>(g);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->input2, nullptr);
        // The height is the message, the button, five gaps of 4 pixels and two input rows of 18,
        // so the two rows and the gaps add 56.
        EXPECT_EQ(d->height, d->message->height + d->okButton->height + 5 * 4 + 2 * 18);
        Type(c.name);
        // A release on the second row moves the keyboard to the password.
        Click(d->x + d->input2->x + 20, d->y + d->input2->y + 5);
        Type(c.password);
        // The first row still holds the name alone, which shows that the password went to the
        // second.
        EXPECT_EQ(d->input1->GetText(), std::u16string(c.name, c.name + std::strlen(c.name)));
        Char(13);
        EXPECT_EQ(Sent(), std::vector<std::u16string>{c.sent});
    }
}

TEST_F(ChatWindowTest, TheChatNameDialogAsksTheServerForTheChat)
{
    Receive({Command(1003, u"")});
    ChatDialog* d = nullptr;
    for (CGump* g = CGumpManager::gumpList; g && !d; g = g->next)
        d = dynamic_cast<ChatDialog*>(g);
    ASSERT_NE(d, nullptr);
    // No chat window exists yet, so this dialog stands on its own in the main gump list and takes
    // the keyboard as it opens.
    EXPECT_EQ(d->parent, nullptr);
    EXPECT_EQ(d->input2, nullptr);
    // A dialog 200 pixels wide is centred on the 640 pixel screen, which puts it at 220.
    EXPECT_EQ(d->x, (640 - 200) / 2);
    EXPECT_EQ(d->message->GetText(), u"Choose a chat name");
    Type("Ann");
    Char(13);
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"open:Ann"});

    // Cancelled, it sends nothing.
    Receive({Command(1003, u"")});
    d = nullptr;
    for (CGump* g = CGumpManager::gumpList; g && !d; g = g->next)
        d = dynamic_cast<ChatDialog*>(g);
    ASSERT_NE(d, nullptr);
    Type("Bob");
    Click(d->x + d->cancelButton->x + 4, d->y + d->cancelButton->y + 4);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChatWindowTest, ClosingTellsTheServerOnlyWhileInTheGame)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    Click(window->closeButton->x + 5, window->closeButton->y + 5);
    EXPECT_EQ(CurrentChatWindow(), nullptr);
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"X"});

    window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // Outside the game there is no server to tell, so destroying the window sends nothing.
    CApp::inGame = 0;
    delete window;
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChatWindowTest, TheOpenChatMacroRaisesAnOpenWindowInsteadOfAskingAgain)
{
    MacroRecord macro;
    ASSERT_TRUE(ParseMacroStep("Open Chat", macro.steps[0]));
    macro.stepCount = 1;
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // Another gump is put in front, so that the chat window coming to the head of the list can be
    // seen. The fixture deletes it.
    auto* other = new CGump(0, 0, nullptr, nullptr, 0, 10, 10);
    other->AddGump(nullptr);
    ASSERT_EQ(CGumpManager::gumpList, other);
    CApp::ExecuteMacroStep(&macro, 0);
    EXPECT_EQ(CGumpManager::gumpList, window);
    EXPECT_TRUE(Sent().empty());

    delete window;
    // Discards the "X" that the deleted window sent, so that the next check sees the macro's
    // request alone.
    Sent();
    CApp::ExecuteMacroStep(&macro, 0);
    // With no window open the macro asks for the chat with an empty name.
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"open:"});
    FreeMacroStep(macro.steps[0]);
}

TEST_F(ChatWindowTest, WithoutAWindowOnlyTheOpenAndNameCommandsAct)
{
    // A message, a conference, a close and a plain line all need a window to act on. None of them
    // may create one.
    Receive({Command(37, u"0Bob", u"hi"), Command(1000, u"Hall"), Command(1004, u""), Line(0, u"lost")});
    EXPECT_EQ(CurrentChatWindow(), nullptr);
    EXPECT_EQ(CGumpManager::gumpList, nullptr);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ChatWindowTest, PacketsCutShortAreDroppedAndLongStringsBounded)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    const int lines = window->textArea->lineCount;
    // Bodies that end inside the fixed fields.
    for (const Bytes& body : {Bytes{0x00}, Bytes{0x00, 0x25, 'e', 'n'}}) {
        // The first body ends in the middle of the command number. The second has the whole
        // number, 0x25 or 37, but ends inside the language.
        kstest::ServerPacket cut(0xB2);
        cut.raw(body);
        Receive({cut});
    }
    kstest::ServerPacket shortLine(0xB3);
    // Four bytes of language and half of the speaker's class: one byte short of the fixed fields.
    shortLine.raw({'e', 'n', 'u', 0, 0});
    Receive({shortLine});
    EXPECT_EQ(window->textArea->lineCount, lines);

    // A line longer than its room keeps 1023 characters; one without its
    // terminator ends at the packet's end.
    Receive({Line(0, std::u16string(1500, u'w'))});
    EXPECT_EQ(window->textArea->lastLine->text.size(), 1023u);
    kstest::ServerPacket open(0xB3);
    // Language, class 0 and the two characters "ok", with no zero unit after them.
    open.raw({'e', 'n', 'u', 0, 0, 0, 0, 'o', 0, 'k'});
    Receive({open});
    EXPECT_EQ(window->textArea->lastLine->text, u"ok");
    // The server's own 0xB5 is taken and ignored.
    kstest::ServerPacket serverOpen(0xB5);
    // 63 bytes after the id make up the fixed 64 of this packet.
    serverOpen.raw(Bytes(63, 0));
    Receive({serverOpen});
    EXPECT_EQ(CurrentChatWindow(), window);
}

TEST_F(ChatWindowTest, AMinimizedWindowIsMarkedOnceAndADoubleClickRestoresIt)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    window->OnResize(300, 200, 0);
    window->x = 100;
    window->y = 50;
    // The window no longer stands in the screen's corner, so its position is added to the
    // button's.
    Click(window->x + window->minimizeButton->x + 5, window->y + window->minimizeButton->y + 5);
    ASSERT_EQ(window->minimized, 1);
    // The minimized picture has a position of its own, and the steps below are measured from it.
    const int mx = window->x, my = window->y;
    EXPECT_EQ(CGumpManager::GetGumpAt(mx + 20, my + 15), window);
    EXPECT_EQ(CGumpManager::GetGumpAt(mx + 45, my + 15), nullptr); // outside the picture

    Receive({Command(37, u"0Bob", u"plain")});
    EXPECT_EQ(window->marked, 0); // only a private message marks it
    Receive({Command(39, u"0Bob", u"psst")});
    EXPECT_EQ(window->marked, 1);
    const WindowBitmap* picture = window->frames[1].pBMP;
    // The pixel at row 2, column 2 lies inside the 8 by 8 mark, so it has the mark's colour
    // instead of the picture's fill.
    EXPECT_EQ(WindowBitmapPixels(picture)[2 * picture->width + 2], 0x7C00);
    Receive({Command(39, u"0Bob", u"again")});
    EXPECT_EQ(window->marked, 1);

    // One click, held past the double-click time, drags the picture.
    Press(mx + 20, my + 15);
    // After 600 ms the press no longer counts as the first half of a double click, so what follows
    // is a drag.
    clock.advance(600);
    Tick();
    MoveTo(mx + 30, my + 25);
    Release(mx + 30, my + 25);
    EXPECT_EQ(window->minimized, 1);
    // The pointer went from 20 to 30 within the picture, so the picture moved by the same 10
    // pixels.
    EXPECT_EQ(window->x, mx + 10);
    // A click and then a second press dragged slowly, a pixel a frame: the
    // picture follows the pointer and the release restores nothing.
    ClickThenSlowDrag(clock, mx + 30, my + 25, 10);
    EXPECT_EQ(window->minimized, 1);
    EXPECT_EQ(window->x, mx + 20);

    Click(mx + 30, my + 25);
    // The second click comes 100 ms after the first, within the double-click time, and at the same
    // place.
    clock.advance(100);
    Click(mx + 30, my + 25);
    EXPECT_EQ(window->minimized, 0);
    // The window returns to where it stood before it was minimized, not to where the picture was
    // dragged.
    EXPECT_EQ(window->x, 100);
    EXPECT_EQ(window->marked, 0);
    picture = window->frames[1].pBMP; // drawn anew on restore
    EXPECT_EQ(WindowBitmapPixels(picture)[2 * picture->width + 2], 0x56B5);
}

TEST_F(ChatWindowTest, ThePaneHandleMovesTheSplitAndTheResizeHandleTheSize)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // The side panel is 200 wide and the lower panel 120 high at first: 640 - 200 = 440 and 480 -
    // 120 = 360.
    EXPECT_EQ(window->Split(), 440);
    EXPECT_EQ(window->Top(), 360);
    // Dragging the pane handle from (440, 360) to (300, 200).
    const int hx = window->paneHandle->x + 4, hy = window->paneHandle->y + 4;
    Press(hx, hy); // the outline follows the pointer while the button is held
    MoveTo(300, 200);
    Release(300, 200);
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->Split(), 300);
    EXPECT_EQ(window->Top(), 200);
    EXPECT_EQ(window->userList->x, 300 + 12 + 4);
    EXPECT_EQ(window->input->y, 200 + 4);
    EXPECT_EQ(window->commandButton->x, 304);

    // The window handle; an open menu shrinks with the window.
    Click(window->commandButton->x + 6, window->commandButton->y + 6);
    ASSERT_NE(window->commandMenu, nullptr);
    Press(window->resizeHandle->x + 4, window->resizeHandle->y + 4);
    MoveTo(400, 150);
    Release(400, 150);
    EXPECT_EQ(window->width, 400);
    EXPECT_EQ(window->height, 150);
    // The drag to 300 left a side panel of 640 - 300 = 340. At a width of 400 that leaves 60 for
    // the conversation.
    EXPECT_EQ(window->Split(), 60); // the side panel keeps its width
    // The lower panel was 480 - 200 = 280 high, more than the new window's 150, so it is cut to 60
    // and the top keeps 90.
    EXPECT_EQ(window->Top(), 90);   // the lower panel is cut at the least height
    EXPECT_LE(window->commandMenu->height, 150 - 12 - 4);
    EXPECT_EQ(window->closeButton->x, 400 - 4 - 10);
}

TEST_F(ChatWindowTest, TheDesktopRemembersTheWindowAndAsksForItAgain)
{
    // The saved desktop belongs to a player, here the one with serial 0x77, so one must exist
    // before saving or loading.
    auto* player = new CPlayerMobile(0x77, 400);
    CApp::pPlayer = player;
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    window->OnResize(300, 200, 0);
    window->x = 40;
    window->y = 30;
    window->Minimize();
    const std::vector<uint8_t> bytes = Desktop::SaveToBytes();
    EXPECT_EQ(Desktop::SavedChatWindow().open, 1);
    // The window is deleted outside the game so that it sends no "X", and the flag is set again
    // because loading has to send its request.
    CApp::inGame = 0;
    delete window;
    CApp::inGame = 1;
    // Clears what is remembered, so that the geometry checked below can come from the saved bytes
    // alone.
    Desktop::Reset();
    Sent();

    ASSERT_TRUE(Desktop::LoadFromBytes(bytes.data(), bytes.size(), false));
    // Loading does not open the window itself. It asks the server for the chat, and the saved
    // geometry is used when the server's open command comes.
    EXPECT_EQ(Sent(), std::vector<std::u16string>{u"open:"});
    const Desktop::ChatGeometry& g = Desktop::SavedChatWindow();
    EXPECT_EQ(g.x, 40);
    EXPECT_EQ(g.width, 300);
    EXPECT_EQ(g.sidePanel, 200);
    EXPECT_EQ(g.minimized, 1);
    window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimized, 1);
    // The window comes back minimized but still knows where to go when it is restored.
    EXPECT_EQ(window->restoreX, 40);
    EXPECT_EQ(window->width, 300);
    EXPECT_EQ(window->height, 200);

    // A saved geometry out of bounds opens a window on the screen.
    Bytes odd = {0x77, 0, 0, 0, 10};
    for (int32_t v : {-500, 9999, 100000, -3, -1, 1 << 30, 0, 0})
        for (int i = 0; i < 4; ++i)
            odd.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    CApp::inGame = 0;
    delete window;
    CApp::inGame = 1;
    ASSERT_TRUE(Desktop::LoadFromBytes(odd.data(), odd.size(), false));
    window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    // The width is held to the screen and the height raised to a least value, and the window is
    // moved so that its lower edge stays on the screen.
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->height, 98);
    EXPECT_GE(window->x, 0);
    EXPECT_LE(window->y + window->height, 480);
    // The global pointer is cleared before the player is released, so that nothing finds the
    // released object through it.
    CApp::pPlayer = nullptr;
    player->Release();
}

TEST_F(ChatWindowTest, TheWindowAsDrawn)
{
    ChatGump* window = OpenAs(u"Ann");
    ASSERT_NE(window, nullptr);
    window->OnResize(300, 200, 0);
    window->OnResize(190, 120, 1);
    Receive({Command(1000, u"Hall", u"0"), Command(1009, u"Hall"), Command(1006, u"0Bob"), Command(1006, u"1Cid"),
             Command(1006, u"2Dee"), Command(37, u"0Bob", u"hi Ann"), Command(37, u"0Ann", u"hello")});
    // Gives the window the keyboard, so that the typed text shows in the input line of the
    // picture.
    Click(window->textArea->x + 20, window->textArea->y + 20);
    Type("typing");
    CGumpManager::noBackBuffer = 0;
    DrawFrame();
    std::vector<uint16_t> picture;
    // Pixels are gathered row by row, 300 to a row, as the size given to the comparison expects.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.push_back(Screen(x, y));
    EXPECT_TRUE(kstest::MatchesGolden("chat_conference_window", picture.data(), 300, 200));
}

// The conference joined, a line sent and one received over a game
// connection to a server on 127.0.0.1, polled as the main loop polls.
class ChatOverTheWireTest : public ChatWindowTest {
protected:
    // Builds on the plain fixture for art, texts and handlers, then replaces its connection. The
    // server must listen before the client connects, and the connection must be accepted before
    // the game stream starts on both sides.
    void SetUp() override
    {
        ChatWindowTest::SetUp();
        kstest::ResetNetworkGlobals(); // the in-memory connection goes
        // The inherited Receive and Sent work on this pointer, so tests of this class use the
        // server's side instead.
        sock = nullptr;
        keys = kstest::LoadTestKeys(35);
        server = std::make_unique<kstest::TestServer>(keys);
        ASSERT_TRUE(server->listening());
        CApp::connectionKey = 0x0A0B0C0D;
        client = new CClientSock();
        CApp::pClientSock = client;
        ASSERT_TRUE(client->Connect(kstest::TestServer::kAddress, server->port()));
        // The poll finds connections through their records, so a socket without one would not be
        // read.
        AppendConnectionRecord(NewConnectionRecord(nullptr, client));
        ASSERT_TRUE(server->Accept());
        client->m_noLoginStream = 1;
        client->m_gameConnection = 1;
        server->StartGameStream();
        CApp::inGame = 1;
    }
    void TearDown() override
    {
        // The windows and the client's connection go first, while the server and the keys still
        // exist.
        ChatWindowTest::TearDown();
        server.reset();
        ProtocolKeys::Unload();
    }
    bool PollFor(const std::function<bool()>& done)
    {
        // The connection is looked up again at each poll instead of being kept, so a change of the
        // global one is noticed.
        return kstest::PollUntil([] { return CApp::pClientSock; }, done);
    }
    // The 0xB3 packet of a chat line as the server reads it.
    static Bytes ChatTextBytes(const std::u16string& text)
    {
        // Uses the client's own builder, so the comparison shows that the bytes arrive unchanged.
        // It does not check the packet's layout. The text must fit into 256 bytes at two bytes a
        // character.
        PacketBuf<256> packet;
        BuildChatTextPacket(packet, "enu", text);
        const int n = PacketFinish(packet);
        return Bytes(packet.data(), packet.data() + n);
    }
    void ExpectAtServer(const std::u16string& text)
    {
        const Bytes want = ChatTextBytes(text);
        Bytes got;
        // Pumps until as many bytes as expected have come, then compares them as a whole, so the
        // text, its length and its order all have to match.
        ASSERT_TRUE(kstest::PumpToServer(client, *server, want.size(), &got));
        EXPECT_EQ(got, want);
    }

    // Declared before the server made from it, so it is destroyed after it.
    ProtocolKeyValues keys;
    std::unique_ptr<kstest::TestServer> server;
    CClientSock* client = nullptr;
};

TEST_F(ChatOverTheWireTest, AChannelIsJoinedAndLinesGoBothWays)
{
    ASSERT_TRUE(server->SendGamePackets({Command(1005, u"Ann").bytes(), Command(1000, u"Hall", u"0").bytes()}));
    // The window opens with one entry, "New", so a count of two means that the second packet has
    // been handled as well.
    ASSERT_TRUE(PollFor([] { return CurrentChatWindow() && CurrentChatWindow()->conferences.size() == 2; }));
    ChatGump* window = CurrentChatWindow();

    // The player picks the conference: its command line is sent at once.
    Click(window->conferenceButton->x + 6, window->conferenceButton->y + 6);
    ASSERT_NE(window->conferenceMenu, nullptr);
    int x = 0, y = 0;
    MenuItem(window->conferenceMenu, 1, &x, &y);
    Click(x, y);
    ExpectAtServer(u"b\"Hall\"");

    ASSERT_TRUE(server->SendGamePackets({Command(1009, u"Hall").bytes(), Command(37, u"0Bob", u"hi Ann").bytes()}));
    // Waits for the last of the two lines, since joining writes "You are in Hall." first. Once it
    // is there the label must be set too.
    ASSERT_TRUE(PollFor([&] { return window->textArea->lastLine->text == u"Bob: hi Ann"; }));
    EXPECT_EQ(window->conferenceLabel->GetText(), u"Hall");

    Click(window->input->x + 10, window->input->y + 10);
    Type("hi Bob");
    Char(13);
    ExpectAtServer(u"ahi Bob");

    Click(window->closeButton->x + 5, window->closeButton->y + 5);
    EXPECT_EQ(CurrentChatWindow(), nullptr);
    // The closing message must still reach the server although the window that sent it is gone.
    ExpectAtServer(u"X");
}

} // namespace
