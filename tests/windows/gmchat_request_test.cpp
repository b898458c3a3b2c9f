/*
 * Runs a GM chat request from both ends over real loopback sockets: the test speaks as the server
 * through one socket while the client's connection object reads and answers on the other. Nothing
 * moves until the connection is polled, so each test sends a message, polls until its effect shows
 * in a window, clicks a button and compares what came back to the server. The received text
 * gathers in one string for the whole test unless it is cleared.
 */
#include "gumps/button.h"
#include "gumps/chattext.h"
#include "gumps/gmchat.h"
#include "os/socket.h"
#include "services/gmchatpages.h"
#include "services/gms.h"
#include "services/webpage.h"
#include "windows/pages_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

// The loopback address as one number, high byte first: 0x7F is 127, then 0, 0 and 1.
constexpr uint32_t kLocal = 0x7F000001;

// A GM-services server on 127.0.0.1 beside a game connection; the client's
// connection object reaches it through the program's wiring.
class GMChatRequestTest : public kstest::PagesWorld {
protected:
    void SetUp() override
    {
        PagesWorld::SetUp();
        uint16_t gamePort = 0, gmsPort = 0;
        // Port 0 lets the system pick a free port, which comes back through the last argument for
        // the connect to use.
        gameListener = os::ListenTcp(kLocal, 0, &gamePort);
        gmsListener = os::ListenTcp(kLocal, 0, &gmsPort);
        ASSERT_NE(gameListener, os::kNoSocket);
        ASSERT_NE(gmsListener, os::kNoSocket);
        sock->m_sock = os::OpenTcpSocket();
        ASSERT_EQ(os::ConnectSocket(sock->m_sock, kLocal, gamePort), 0);
        gamePeer = os::AcceptSocket(gameListener);
        gmsSocket = new CGMSSock();
        gmsSocket->serverPort = gmsPort;
        messengerUserNumber = 0;
        // Puts the last attempt a full reconnect wait into the past, so that wait does not hold up
        // the first connect.
        gmsLastConnectTime = -kGmsReconnectSeconds;
        ASSERT_TRUE(PollUntil([&] { return gmsSocket->connected(); })); // the connect finishes at a poll
        gmsPeer = os::AcceptSocket(gmsListener);
        ASSERT_NE(gmsPeer, os::kNoSocket);
    }
    void TearDown() override
    {
        delete gmsSocket;
        // SetUp can stop at a failed assertion before every socket is open; the handles start as
        // kNoSocket, so those are skipped here.
        for (os::SocketHandle s : {gameListener, gmsListener, gmsPeer, gamePeer})
            if (s != os::kNoSocket)
                os::CloseSocket(s);
        messengerUserNumber = -1;
        gmsLastConnectTime = 0;
        PagesWorld::TearDown();
    }
    // The server sends one message (UTF-16 and its 0 unit).
    void Say(const std::u16string& message)
    {
        std::vector<uint8_t> bytes;
        // Each unit goes out low byte first, so 'R' (0x52) is sent as 52 00, and the added 0 unit
        // ends the message.
        for (char16_t c : message + u'\0') {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        ASSERT_EQ(os::SendSocket(gmsPeer, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    // Polls the connection as the main loop does until done holds.
    bool PollUntil(const std::function<bool()>& done)
    {
        // Gives up after 500 polls at least a millisecond apart, so a missing answer fails the
        // test instead of hanging it.
        for (int i = 0; i < 500 && !done(); ++i) {
            gmsSocket->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // What the server received so far, as text (0 units kept).
    std::u16string Heard()
    {
        // Runs all 50 rounds even once text has come, because more may follow; that also lets a
        // test show that nothing else was sent.
        for (int i = 0; i < 50; ++i) {
            gmsSocket->Poll();
            os::SocketReadiness ready;
            if (os::PollSocket(gmsPeer, false, 2, &ready) > 0 && ready.readable) {
                uint8_t buffer[512];
                const long n = os::RecvSocket(gmsPeer, buffer, sizeof buffer);
                // Joins two bytes to a unit, low byte first. A failed or empty read gives n of 0
                // or less and adds nothing.
                for (long k = 0; k + 1 < n; k += 2)
                    heard.push_back(static_cast<char16_t>(buffer[k] | buffer[k + 1] << 8));
            }
        }
        return heard;
    }

    os::SocketHandle gameListener = os::kNoSocket, gmsListener = os::kNoSocket;
    os::SocketHandle gamePeer = os::kNoSocket, gmsPeer = os::kNoSocket;
    std::u16string heard;
};

TEST_F(GMChatRequestTest, AGMsRequestAsksThePlayerAndYesOpensTheChatUntilTheGMEndsIt)
{
    Say(u"/i  7 Ray");
    ASSERT_TRUE(PollUntil([] { return FindPage<QuestionPageGump>() != nullptr; }));
    QuestionPageGump* question = FindPage<QuestionPageGump>();
    EXPECT_EQ(question->topText, u"A GM is requesting a chat session.");
    EXPECT_EQ(question->pageValue, HTMLGump::kGMChat);
    EXPECT_EQ(question->opener, nullptr);
    EXPECT_EQ(question->width, kGMChatPageWidth);
    EXPECT_EQ(question->height, kGMChatPageHeight);
    EXPECT_EQ(RequestedGMChatSession(), 7u);
    EXPECT_EQ(RequestedGMChatName(), u"Ray");
    EXPECT_EQ(CurrentGMChatWindow(), nullptr);

    ClickChild(question->buttons[HTMLGump::kYes]);
    EXPECT_EQ(FindPage<QuestionPageGump>(), nullptr);
    GMChatGump* window = CurrentGMChatWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->session, 7u);
    EXPECT_EQ(window->gmName, u"Ray");
    EXPECT_EQ(Heard(), std::u16string(u"/i 7 Ray\r\n") + u'\0');

    // Another request while the chat is open asks nothing.
    Say(u"/i  8 Other");
    // Sent after the second request on the same stream, so once this line shows in the history the
    // request has been handled, and the missing question page means it was ignored rather than
    // still on its way.
    Say(u"/m  hello player");
    ASSERT_TRUE(PollUntil([&] { return window->history->lineCount == 2; }));
    EXPECT_EQ(window->history->lastLine->text, u"hello player");
    EXPECT_EQ(FindPage<QuestionPageGump>(), nullptr);

    Say(u"/e");
    ASSERT_TRUE(PollUntil([] { return CurrentGMChatWindow() == nullptr; }));
    NoticePageGump* notice = FindPage<NoticePageGump>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->topText, u"The GM has ended this chat session.");
    EXPECT_EQ(notice->x + notice->width / 2, 0 + 640 / 2); // centred on the window
    // The string still holds the earlier "/i" answer, so only the tail is compared: ten units from
    // "/e" to the line feed plus the 0 unit make 11. Heard() runs before heard.size() is read, an
    // order C++17 guarantees.
    EXPECT_EQ(Heard().substr(heard.size() - 11), std::u16string(u"/e 7 Ray\r\n") + u'\0');
    ClickChild(notice->buttons[HTMLGump::kYes]);
    EXPECT_EQ(FindPage<NoticePageGump>(), nullptr);
}

TEST_F(GMChatRequestTest, YesOpensNothingOnceTheConnectionHasGoneAndNoOnlyCloses)
{
    Say(u"/i  7 Ray");
    ASSERT_TRUE(PollUntil([] { return FindPage<QuestionPageGump>() != nullptr; }));
    ClickChild(FindPage<QuestionPageGump>()->buttons[HTMLGump::kNo]);
    EXPECT_EQ(FindPage<QuestionPageGump>(), nullptr);
    EXPECT_EQ(CurrentGMChatWindow(), nullptr);

    Say(u"/i  9 Ray");
    ASSERT_TRUE(PollUntil([] { return FindPage<QuestionPageGump>() != nullptr; }));
    // The question page outlives the connection, so Yes can still be clicked and has to find the
    // connection gone.
    gmsSocket->Close();
    ClickChild(FindPage<QuestionPageGump>()->buttons[HTMLGump::kYes]);
    EXPECT_EQ(FindPage<QuestionPageGump>(), nullptr);
    EXPECT_EQ(CurrentGMChatWindow(), nullptr);
}

// The name the GM asked with reaches the chat window and the lines it sends
// whole, up to the length the window keeps; beyond it, it is cut there.
TEST_F(GMChatRequestTest, TheGMNameIsKeptAsLongAsTheChatWindowKeepsIt)
{
    // One length below the limit, one at it and one 20 beyond. The substr leaves the first two
    // whole and cuts the third to kMaxGmName.
    for (const size_t length : {size_t{31}, GMChatGump::kMaxGmName, GMChatGump::kMaxGmName + 20}) {
        const std::u16string name(length, u'r');
        const std::u16string kept = name.substr(0, GMChatGump::kMaxGmName);
        // Drops the earlier rounds' text, since the answer below is compared whole.
        heard.clear();
        Say(u"/i  5 " + name);
        ASSERT_TRUE(PollUntil([] { return FindPage<QuestionPageGump>() != nullptr; })) << length;
        EXPECT_EQ(RequestedGMChatName(), kept) << length;
        ClickChild(FindPage<QuestionPageGump>()->buttons[HTMLGump::kYes]);
        GMChatGump* window = CurrentGMChatWindow();
        ASSERT_NE(window, nullptr) << length;
        EXPECT_EQ(window->gmName, kept) << length;
        EXPECT_EQ(Heard(), u"/i 5 " + kept + u"\r\n" + u'\0') << length;
        // The chat has to end in each round, because a request that comes while one is open asks
        // nothing.
        Say(u"/e");
        ASSERT_TRUE(PollUntil([] { return CurrentGMChatWindow() == nullptr; })) << length;
        ClickChild(FindPage<NoticePageGump>()->buttons[HTMLGump::kYes]);
        Heard(); // the closing line
    }
}

} // namespace
