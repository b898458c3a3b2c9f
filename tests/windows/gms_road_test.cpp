// The messenger and GM chat against a GM-services server on 127.0.0.1,
// through the program's own wiring: its main loop's poll moves the bytes,
// its links carry the server's answers to the stores and windows, and the
// player opens, reads and answers with the mouse and keyboard. Only the
// messenger number is set by the test (no packet assigns one).
#include "gumps/button.h"
#include "gumps/chattext.h"
#include "session/desktop.h"
#include "gumps/gmchat.h"
#include "os/messages.h"
#include "os/socket.h"
#include "app/mainloop.h"
#include "app/winmain.h"
#include "app/wndproc.h"
#include "services/addressbook.h"
#include "services/compose.h"
#include "services/gms.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/readmessage.h"
#include "services/webpage.h"
#include "support/gms_peer.h"
#include "windows/pages_fixture.h"
#include "world/journal.h"
#include "session/macros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kGmsRoadLocal = 0x7F000001;

const std::u16string kList = u"11\r\nTo: <b@x> \"bob\" ()\r\nFrom: <a@x> \"ann\" ()\r\nDate: Wed, Nov 3 10:11:12 1999 "
                             u"GMT\r\nSubject: hello\r\nRead: 1\r\n"
                             u"12\r\nTo: <b@x> \"bob\" ()\r\nFrom: <c@x> \"cid\" ()\r\nDate: Thu, Nov 4 10:11:12 1999 "
                             u"GMT\r\nSubject: lunch\r\nRead: 0\r\n"
                             u"13\r\nTo: <d@x> \"dee\" ()\r\nFrom: <a@x> \"ann\" ()\r\nDate: Fri, Nov 5 10:11:12 1999 "
                             u"GMT\r\nSubject: later\r\nRead: 1\r\n";

class GmsRoadTest : public kstest::PagesWorld {
protected:
    GmsRoadTest() { recordLines = false; }
    void SetUp() override
    {
        PagesWorld::SetUp();
        ASSERT_TRUE(peer.listening());
        uint16_t gamePort = 0;
        gameListener = os::ListenTcp(kGmsRoadLocal, 0, &gamePort);
        ASSERT_NE(gameListener, os::kNoSocket);
        sock->m_sock = os::OpenTcpSocket();
        ASSERT_EQ(os::ConnectSocket(sock->m_sock, kGmsRoadLocal, gamePort), 0);
        gamePeer = os::AcceptSocket(gameListener);
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        MessageStore::state = 0;
        gmsSocket = new CGMSSock();
        gmsSocket->serverPort = peer.port();
        gmsLastConnectTime = -kGmsReconnectSeconds;
    }
    void TearDown() override
    {
        delete gmsSocket;
        for (os::SocketHandle s : {gameListener, gamePeer})
            if (s != os::kNoSocket)
                os::CloseSocket(s);
        messengerUserNumber = -1;
        gmsLastConnectTime = 0;
        MessageStore::FreeAll();
        AddressStore::FreeAll();
        MessageStore::state = 0;
        PagesWorld::TearDown();
    }
    // The player's messenger number comes (as a test may set it) and the
    // main loop's poll opens the connection.
    void Connect()
    {
        messengerUserNumber = 7;
        ASSERT_TRUE(PollUntil([] { return gmsSocket->connected(); }));
        ASSERT_TRUE(peer.Accept());
    }
    // The main loop's poll, as the program runs it when no message waits.
    void Poll() { pass.poll(); }
    std::function<void()> Poller()
    {
        return [this] { Poll(); };
    }
    bool PollUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    std::u16string NextLine()
    {
        std::u16string line;
        EXPECT_TRUE(peer.NextLine(&line, Poller())) << "no line came";
        return line;
    }
    static void TypeChar(char16_t unit)
    {
        os::Message m;
        m.id = os::msg::Char;
        m.wParam = unit;
        m.lParam = 1;
        MainWndProc(m);
    }
    // The journal's newest lines, oldest first.
    static std::vector<std::u16string> Journal(size_t n)
    {
        std::vector<std::u16string> out;
        for (const JournalLine* l = TextManager::lastLine; l && out.size() < n; l = l->previous)
            out.insert(out.begin(), l->unicode ? l->utext : std::u16string(l->text.begin(), l->text.end()));
        return out;
    }

    kstest::GmsPeer peer;
    const MainLoopPass pass = ProgramMainLoopPass();
    os::SocketHandle gameListener = os::kNoSocket, gamePeer = os::kNoSocket;
};

// A resting loop wakes when the connect under way comes through, without a
// game connection's traffic.
TEST_F(GmsRoadTest, ARestingLoopWakesWhenTheConnectComesThrough)
{
    messengerUserNumber = 7;
    Poll(); // begins the connect
    ASSERT_TRUE(gmsSocket->connecting());
    ASSERT_TRUE(peer.Accept()); // through, and no poll has seen it yet
    MainLoopPass resting = pass;
    resting.poll = nullptr;
    resting.update = [](int) {};
    resting.restMs = [] { return 1000u; };
    FramePacer pacer;
    const uint32_t start = clock.tick();
    pacer.Reset(start);
    ASSERT_TRUE(RunMainLoopPass(resting, pacer, 33, false, nullptr));
    EXPECT_LT(clock.tick() - start, 1000u) << "the rest ended at the connect";
    Poll();
    EXPECT_TRUE(gmsSocket->connected());
}

TEST_F(GmsRoadTest, TheMessengerAndAGMChatRunAgainstTheServerUntilItCloses)
{
    // Without a messenger number the connection waits.
    Poll();
    EXPECT_FALSE(gmsSocket->connected());
    Connect();

    // The Mail macro opens the message list, which asks for the list.
    MacroRecord macro;
    ASSERT_TRUE(ParseMacroStep("Open Mail", macro.steps[0]));
    macro.stepCount = 1;
    CApp::ExecuteMacroStep(&macro, 0);
    auto* list = static_cast<MessageListGump*>(CGumpManager::messageListGump);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(NextLine(), u"/s \r\n");
    EXPECT_EQ(MessageStore::state, 1);

    // The list comes: stored once, shown, and the unread mail announced.
    ASSERT_TRUE(peer.Say(u"/s  " + kList));
    ASSERT_TRUE(PollUntil([] { return MessageStore::Count() > 0; }));
    EXPECT_EQ(MessageStore::Count(), 3);
    EXPECT_EQ(MessageStore::state, 2);
    EXPECT_EQ(Journal(1), std::vector<std::u16string>{u"You have a new message."});
    auto groups = Rows<MessageGroupRowGump>(list->messageList);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->label, u"2 Messages for bob");

    // The macro again: the open list asks once more, and the same list
    // replaces the stored one instead of adding to it.
    CApp::ExecuteMacroStep(&macro, 0);
    FreeMacroStep(macro.steps[0]);
    EXPECT_EQ(CGumpManager::messageListGump, list);
    EXPECT_EQ(NextLine(), u"/s \r\n");
    EXPECT_EQ(MessageStore::state, 1);
    EXPECT_TRUE(Rows<MessageGroupRowGump>(list->messageList).empty()); // waiting for messages
    ASSERT_TRUE(peer.Say(u"/s  " + kList));
    ASSERT_TRUE(peer.Say(u"/K marker"));
    ASSERT_TRUE(PollUntil([] { return Journal(1) == std::vector<std::u16string>{u"marker"}; }));
    EXPECT_EQ(Journal(3), (std::vector<std::u16string>{u"You have a new message.", u"You have a new message.", u"marker"}));
    EXPECT_EQ(MessageStore::Count(), 3);
    EXPECT_EQ(MessageStore::state, 2);
    EXPECT_EQ(Rows<MessageGroupRowGump>(list->messageList).size(), 2u);

    // The address book: each answer replaces the one before.
    ASSERT_TRUE(peer.Say(u"/b  <z@x> \"zed\" (old)\r\n"));
    ASSERT_TRUE(peer.Say(u"/b  <c@x> \"cid\" (pal)\r\n<a@x> \"ann\" ()\r\n.\r\n"));
    ASSERT_TRUE(PollUntil([] { return AddressStore::Count() == 2 && AddressStore::Find(u"z@x") < 0; }));
    EXPECT_EQ(AddressStore::At(0)->name, u"ann");
    EXPECT_EQ(AddressStore::At(1)->name, u"cid");

    // The address book shows them; cid's description goes back to the
    // server from the edit page, under the player's own address.
    ClickChild(list->buttons[HTMLGump::kAddresses]);
    auto* book = static_cast<AddressBookGump*>(CGumpManager::addressBookGump);
    ASSERT_NE(book, nullptr);
    auto entries = Rows<AddressRowGump>(book->addressList);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1]->label, u"cid (pal)");
    ClickChild(entries[1]);
    ClickChild(book->buttons[HTMLGump::kEditDescription]);
    EditDescriptionGump* edit = nullptr;
    for (CGump* c = book->firstChild; c; c = c->next)
        if (auto* e = dynamic_cast<EditDescriptionGump*>(c))
            edit = e;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->topText, u"cid");
    ClickChild(edit->buttons[HTMLGump::kYes]);
    EXPECT_EQ(NextLine(), u"/a <7@" + MessengerMailDomain() + u"> <c@x> \"cid\" (pal)\r\n");
    ClickChild(book->buttons[HTMLGump::kClose]);
    EXPECT_EQ(CGumpManager::addressBookGump, nullptr);

    // Open bob's group, choose cid's mail and read it: its text is asked for.
    ClickChild(Rows<MessageGroupRowGump>(list->messageList)[0]);
    ClickChild(Rows<MessageRowGump>(list->messageList)[1]);
    ClickChild(Rows<MessageRowGump>(list->messageList)[1]);
    EXPECT_EQ(NextLine(), u"/r 12\r\n");
    ASSERT_TRUE(peer.Say(u"/r  12\r\nFrom: <c@x> \"cid\" ()\r\nSubject: lunch\r\n\r\nNoon at the dock?\r\n.\r\n"));
    ASSERT_TRUE(PollUntil([] { return FindPage<ReadMessageGump>() != nullptr; }));
    auto* read = FindPage<ReadMessageGump>();
    EXPECT_EQ(read->fromText, u"cid");
    EXPECT_EQ(read->subjectText, u"lunch");
    EXPECT_EQ(NextLine(), u"/j 12 1\r\n");
    EXPECT_EQ(MessageStore::At(1)->read, 1);

    // Reply: addressed to cid's entry, sent as one mail line.
    ClickChild(read->buttons[HTMLGump::kReply]);
    auto* reply = static_cast<ComposeMessageGump*>(CGumpManager::composeMessageGump);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->title, u"Reply To Message");
    EXPECT_EQ(NextLine(), u"/j 12 1\r\n");
    ClickChild(reply->buttons[HTMLGump::kSend]);
    EXPECT_EQ(CGumpManager::composeMessageGump, nullptr);
    const std::u16string mail = NextLine();
    EXPECT_EQ(mail.rfind(u"/x\r\nTo: <c@x> \"cid\" (pal)\r\nFrom: <7@" + MessengerMailDomain() + u"> ", 0), 0u)
        << std::string(mail.begin(), mail.end());
    EXPECT_NE(mail.find(u"\r\nSubject: Re: lunch\r\n\r\n"), std::u16string::npos);

    // A GM asks for a chat; the player says yes, hears the GM and answers.
    ASSERT_TRUE(peer.Say(u"/i  5 Ray"));
    ASSERT_TRUE(PollUntil([] { return FindPage<QuestionPageGump>() != nullptr; }));
    QuestionPageGump* question = FindPage<QuestionPageGump>();
    EXPECT_EQ(question->topText, u"A GM is requesting a chat session.");
    ClickChild(question->buttons[HTMLGump::kYes]);
    GMChatGump* chat = CurrentGMChatWindow();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(NextLine(), u"/i 5 Ray\r\n");
    ASSERT_TRUE(peer.Say(u"/m  How can I help?"));
    ASSERT_TRUE(PollUntil([&] { return chat->history->lineCount == 2; }));
    EXPECT_EQ(chat->history->lastLine->text, u"How can I help?");
    CGumpManager::SetFocusGump(chat);
    for (char16_t c : std::u16string(u"lost my key"))
        TypeChar(c);
    TypeChar(13);
    EXPECT_EQ(NextLine(), u"/m 5 Ray lost my key\r\n");
    ASSERT_TRUE(peer.Say(u"/e"));
    ASSERT_TRUE(PollUntil([] { return CurrentGMChatWindow() == nullptr; }));
    EXPECT_NE(FindPage<NoticePageGump>(), nullptr);
    EXPECT_EQ(NextLine(), u"/e 5 Ray\r\n");

    // The server goes: the connection closes, the list says the messenger
    // is not available, and the next attempt waits its minute.
    peer.CloseClient();
    ASSERT_TRUE(PollUntil([] { return !gmsSocket->connected(); }));
    EXPECT_EQ(MessageStore::state, 0);
    list->Layout();
    EXPECT_TRUE(Rows<MessageGroupRowGump>(list->messageList).empty());
    Poll();
    EXPECT_FALSE(peer.Accept(50));
}

TEST_F(GmsRoadTest, AListWithEverythingReadIsShownWithoutANotice)
{
    Connect();
    const size_t journal = Journal(100).size();
    std::u16string read = kList;
    for (size_t at; (at = read.find(u"Read: 0")) != std::u16string::npos;)
        read[at + 6] = u'1';
    ASSERT_TRUE(peer.Say(u"/s  " + read));
    ASSERT_TRUE(PollUntil([] { return MessageStore::state == 2; }));
    EXPECT_EQ(MessageStore::Count(), 3);
    EXPECT_EQ(Journal(100).size(), journal);

    // An empty list empties the store.
    ASSERT_TRUE(peer.Say(u"/s  "));
    ASSERT_TRUE(PollUntil([] { return MessageStore::Count() == 0; }));
    EXPECT_EQ(MessageStore::state, 2);
}

TEST_F(GmsRoadTest, TheWebPageWindowComesBackWithTheDesktopAndShowsTheServersPages)
{
    Connect();
    Desktop::Reset();
    OpenWebPageWindow(); // left open in the last session
    ASSERT_NE(CGumpManager::webPageGump, nullptr);
    EXPECT_EQ(NextLine(), u"/g " + WebPageGump::StartPage() + u"\r\n");
    const std::vector<uint8_t> desktop = Desktop::SaveToBytes();
    CGumpManager::CloseAllGumps();
    EXPECT_EQ(NextLine(), u"ECHO: leaving\r\n");
    Desktop::Reset();

    // The next world entry brings it back and it asks for its start page.
    ASSERT_TRUE(Desktop::LoadFromBytes(desktop.data(), desktop.size(), false));
    auto* web = static_cast<WebPageGump*>(CGumpManager::webPageGump);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->title, u"LOADING");
    EXPECT_EQ(NextLine(), u"/g " + WebPageGump::StartPage() + u"\r\n");

    ASSERT_TRUE(peer.Say(u"/h  <TITLE>Help</TITLE><BODY>Ask a GM.</BODY>"));
    ASSERT_TRUE(PollUntil([&] { return web->title == u"Help"; }));
    ASSERT_TRUE(peer.Say(u"/f"));
    ASSERT_TRUE(PollUntil([&] { return web->title == u"KESTRAVA"; }));

    // Back asks for the start page again; closing says the player left.
    ClickChild(web->buttons[HTMLGump::kBack]);
    EXPECT_EQ(NextLine(), u"/g " + WebPageGump::StartPage() + u"\r\n");
    ClickChild(web->buttons[HTMLGump::kClose]);
    EXPECT_EQ(CGumpManager::webPageGump, nullptr);
    EXPECT_EQ(NextLine(), u"ECHO: leaving\r\n");
    Desktop::Reset();
}

} // namespace
