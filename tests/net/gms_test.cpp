#include "services/gms.h"

#include "wire/clientsock.h"
#include "os/clock.h"
#include "os/socket.h"
#include "support/report_capture.h"
#include "support/test_peer.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLocal = kstest::TestServer::kAddress;

// What the incoming commands asked of the windows.
struct Calls {
    std::vector<std::u16string> pages, chatLines, lists;
    std::vector<std::pair<int, std::u16string>> requests;
    std::vector<int> states;
    int failed = 0, ended = 0;
};
Calls g_gmsCalls;

std::vector<uint8_t> Wire(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

class GmsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_gmsCalls = Calls();
        GmsLinks links;
        links.showPage = [](const std::u16string& p) { g_gmsCalls.pages.push_back(p); };
        links.pageFailed = [] { ++g_gmsCalls.failed; };
        links.gmChatEnded = [] { ++g_gmsCalls.ended; };
        links.gmChatRequested = [](int s, const std::u16string& n) { g_gmsCalls.requests.push_back({s, n}); };
        links.gmChatLine = [](const std::u16string& t) { g_gmsCalls.chatLines.push_back(t); };
        links.addressBook = [](const std::u16string&) {};
        links.messageList = [](const std::u16string& t) { g_gmsCalls.lists.push_back(t); };
        links.messageBody = [](const std::u16string&) {};
        links.setMessengerState = [](int s) { g_gmsCalls.states.push_back(s); };
        SetGmsLinks(links);
        messengerUserNumber = 0;
        gmsLastConnectTime = 0;
        CApp::quitting = 0;
    }
    void TearDown() override
    {
        delete gmsSocket;
        delete CApp::pClientSock;
        CApp::pClientSock = nullptr;
        for (os::SocketHandle s : {gameListener, gmsListener, gmsPeer, gamePeer})
            if (s != os::kNoSocket)
                os::CloseSocket(s);
        SetGmsLinks(GmsLinks());
        messengerUserNumber = -1;
        gmsLastConnectTime = 0;
    }
    // A game connection to a listener on 127.0.0.1 and a GM-services
    // listener beside it; the connection object points at the latter.
    void StartServers()
    {
        uint16_t gamePort = 0;
        gameListener = os::ListenTcp(kLocal, 0, &gamePort);
        gmsListener = os::ListenTcp(kLocal, 0, &gmsPort);
        ASSERT_NE(gameListener, os::kNoSocket);
        ASSERT_NE(gmsListener, os::kNoSocket);
        CApp::pClientSock = new CClientSock();
        CApp::pClientSock->m_sock = os::OpenTcpSocket();
        ASSERT_EQ(os::ConnectSocket(CApp::pClientSock->m_sock, kLocal, gamePort), 0);
        gamePeer = os::AcceptSocket(gameListener);
        gmsSocket = new CGMSSock();
        gmsSocket->serverPort = gmsPort;
    }
    // Reads from the GM-services peer until the bytes of text came.
    std::u16string ReadPeer(size_t units)
    {
        std::vector<uint8_t> bytes;
        for (int tries = 0; tries < 200 && bytes.size() < 2 * units; ++tries) {
            uint8_t buffer[512];
            os::SocketReadiness ready;
            if (os::PollSocket(gmsPeer, false, 10, &ready) > 0 && ready.readable) {
                long n = os::RecvSocket(gmsPeer, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                bytes.insert(bytes.end(), buffer, buffer + n);
            }
        }
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        return text;
    }
    void SendPeer(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(os::SendSocket(gmsPeer, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    // Polls until the condition holds (the loopback needs a moment).
    bool PollUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            if (gmsSocket)
                gmsSocket->Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // real time, under a fake clock too
        }
        return done();
    }

    os::SocketHandle gameListener = os::kNoSocket, gmsListener = os::kNoSocket;
    os::SocketHandle gamePeer = os::kNoSocket, gmsPeer = os::kNoSocket;
    uint16_t gmsPort = 0;
};

TEST_F(GmsTest, ASessionConnectsAsksForAPageGetsItAndAChatLineAndSeesThePeerClose)
{
    StartServers();
    os::FakeClock clock(0, 5000);
    gmsSocket->Poll(); // the reconnect begins the connection; the polls finish it
    EXPECT_TRUE(gmsSocket->connecting() || gmsSocket->connected());
    ASSERT_TRUE(PollUntil([] { return gmsSocket->connected(); }));
    EXPECT_EQ(gmsLastConnectTime, 5000);
    gmsPeer = os::AcceptSocket(gmsListener);
    ASSERT_NE(gmsPeer, os::kNoSocket);

    GmsSendLine(kGmsGetPage, u"help/start.html");
    gmsSocket->Poll();
    const std::u16string line = u"/g help/start.html\r\n";
    EXPECT_EQ(ReadPeer(line.size() + 1), line + std::u16string(1, u'\0'));

    // Two messages in one block, several 0 units between them, the second
    // arriving in two pieces.
    std::vector<uint8_t> block = Wire(u"/h  <html>page</html>");
    block.insert(block.end(), 6, 0);
    std::vector<uint8_t> chat = Wire(u"/M  7 Gm says hello");
    chat.push_back(0);
    chat.push_back(0);
    block.insert(block.end(), chat.begin(), chat.begin() + 5);
    SendPeer(block);
    ASSERT_TRUE(PollUntil([] { return !g_gmsCalls.pages.empty(); }));
    EXPECT_TRUE(g_gmsCalls.chatLines.empty());
    SendPeer(std::vector<uint8_t>(chat.begin() + 5, chat.end()));
    ASSERT_TRUE(PollUntil([] { return !g_gmsCalls.chatLines.empty(); }));
    EXPECT_EQ(g_gmsCalls.pages[0], u"<html>page</html>");
    EXPECT_EQ(g_gmsCalls.chatLines[0], u"7 Gm says hello");

    // The peer closes: the socket goes, the messenger state drops to 0 and
    // the next attempt waits its minute.
    os::CloseSocket(gmsPeer);
    gmsPeer = os::kNoSocket;
    ASSERT_TRUE(PollUntil([] { return !gmsSocket->connected(); }));
    EXPECT_EQ(g_gmsCalls.states.back(), 0);
    clock.setWall(5000 + kGmsReconnectSeconds - 1);
    gmsSocket->Poll();
    EXPECT_FALSE(gmsSocket->connected());
    clock.setWall(5000 + kGmsReconnectSeconds);
    gmsSocket->Poll();
    EXPECT_TRUE(PollUntil([] { return gmsSocket->connected(); }));
}

TEST_F(GmsTest, ARefusedConnectionIsReportedAsFailure)
{
    StartServers();
    os::CloseSocket(gmsListener);
    gmsListener = os::kNoSocket;
    kstest::ReportCapture reports;
    // Refused at once or at a later poll: either way no connection, said once
    // (the attempt is the reconnect's of now: the next waits its minute).
    gmsLastConnectTime = static_cast<int64_t>(os::WallSeconds());
    if (gmsSocket->Connect(gmsPort)) {
        EXPECT_TRUE(PollUntil([] { return !gmsSocket->connecting(); }));
    }
    EXPECT_FALSE(gmsSocket->connected());
    EXPECT_FALSE(gmsSocket->connecting());
    EXPECT_EQ(reports.count(KSReport::Warning, "refused the connection"), 1);

    // Without a game connection nothing is tried at all.
    delete CApp::pClientSock;
    CApp::pClientSock = nullptr;
    EXPECT_FALSE(gmsSocket->Connect(gmsPort));
}

// A server that never answers (its queue of connections is full, so the
// system drops the request unanswered) costs the main thread nothing: the
// attempt begins, the polls find it still under way, and lines wait.
TEST_F(GmsTest, AServerThatDoesNotAnswerHoldsNothingUp)
{
    StartServers();
    std::vector<os::SocketHandle> fillers;
    for (int i = 0; i < 16; ++i) { // more than the listener's queue holds
        os::SocketHandle f = os::OpenTcpSocket();
        os::SetSocketBlocking(f, false);
        os::ConnectSocket(f, kLocal, gmsPort);
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(gmsSocket->Connect(gmsPort));
    GmsSendLine(kGmsGetPage, u"help/start.html");
    for (int i = 0; i < 20; ++i) {
        gmsSocket->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gmsSocket->connecting());
    EXPECT_FALSE(gmsSocket->connected());
    EXPECT_GT(gmsSocket->pendingSend(), 0u) << "the line waits for the connection";
    for (os::SocketHandle f : fillers)
        os::CloseSocket(f);
}

TEST_F(GmsTest, NoConnectAttemptBeforeTheMessengerNumberIsKnown)
{
    StartServers();
    messengerUserNumber = -1;
    gmsSocket->Poll();
    EXPECT_FALSE(gmsSocket->connected());
    EXPECT_EQ(g_gmsCalls.states, std::vector<int>{0});
}

TEST_F(GmsTest, EachKindFormatsItsLine)
{
    struct Case {
        int kind;
        const char16_t* argument;
        std::u16string want;
    } cases[] = {
        {kGmsGetPage, u"a.html", u"/g a.html\r\n"},
        {kGmsGetAddressBook, u"ignored", u"/b \r\n"},
        {kGmsSendMail, u"To: x\r\nbody", u"/x\r\nTo: x\r\nbody\r\n"},
        {kGmsGetMessages, nullptr, u"/s \r\n"},
        {kGmsChatLine, u"7 Gm hi", u"/m 7 Gm hi\r\n"},
        {kGmsMessageRead, u"12 1", u"/j 12 1\r\n"},
        {kGmsQuery, u"q", u"/q q\r\n"},
        {kGmsEcho, u"leaving", u"ECHO: leaving\r\n"},
        {99, u"x", u"ECHO: x\r\n"},
        // A line break cannot start a command line of its own.
        {kGmsGetPage, u"a.html\r\n/o 5", u"/g a.html\r\n"},
    };
    for (const Case& c : cases) {
        std::u16string line;
        GmsFormatLine(&line, c.kind, c.argument);
        EXPECT_EQ(line, c.want) << c.kind;
    }
    GmsFormatLine(nullptr, kGmsGetPage, u"x"); // no destination: nothing
}

TEST_F(GmsTest, LinesCollectUntilTheSendBufferIsFullThenAreDropped)
{
    GmsSendLine(kGmsGetPage, u"x"); // no connection object: nothing
    gmsSocket = new CGMSSock();
    const std::u16string page(998, u'p'); // "/g " + 998 + CR LF + 0 = 1004 units
    for (int i = 0; i < 40; ++i)
        GmsSendLine(kGmsGetPage, page.c_str());
    EXPECT_EQ(gmsSocket->pendingSend(), 32u * 1004 * 2);
    GmsSendLine(kGmsGetMessages, nullptr); // sets the state even when it does not fit...
    EXPECT_EQ(g_gmsCalls.states, std::vector<int>{1});
    EXPECT_EQ(gmsSocket->pendingSend(), 32u * 1004 * 2 + 12); // ...and this one still fits
}

TEST_F(GmsTest, APeerThatNeverEndsAMessageCannotFillTheClient)
{
    StartServers();
    gmsSocket->Poll();
    gmsPeer = os::AcceptSocket(gmsListener);
    kstest::ReportCapture reports;
    // 80,000 units without a 0 unit, then a whole message.
    std::vector<uint8_t> endless(160000, 'a');
    std::vector<uint8_t> page = Wire(u"/h  after");
    page.push_back(0);
    page.push_back(0);
    os::SetSocketBlocking(gmsPeer, false);
    size_t sent = 0;
    std::vector<uint8_t> all = endless;
    all.insert(all.end(), page.begin(), page.end());
    for (int i = 0; i < 2000 && sent < all.size(); ++i) {
        long n = os::SendSocket(gmsPeer, all.data() + sent, all.size() - sent);
        if (n > 0)
            sent += static_cast<size_t>(n);
        gmsSocket->Poll();
        EXPECT_LE(gmsSocket->pendingReceive(), kGmsBufferSize);
        os::SleepMs(1);
    }
    ASSERT_EQ(sent, all.size());
    // The tail of the endless text joins the page's message, which is then
    // not a command; nothing past the buffer was ever held.
    ASSERT_TRUE(PollUntil([] { return gmsSocket->pendingReceive() == 0; }));
    EXPECT_TRUE(reports.contains("longer than the receive buffer"));
    SendPeer(page);
    ASSERT_TRUE(PollUntil([] { return !g_gmsCalls.pages.empty(); }));
    EXPECT_EQ(g_gmsCalls.pages.back(), u"after");
}

TEST_F(GmsTest, IncomingCommandsAreCheckedBeforeUse)
{
    gmsSocket = new CGMSSock();
    auto handle = [](const std::u16string& m) { GmsHandleMessage(m.data(), m.size()); };
    handle(u"/i  42 Gamemaster Ray");
    handle(u"/I  7");
    handle(u"/i  GM without number");
    handle(u"/i  12345678901 too long a number");
    handle(u"/i  3 " + std::u16string(100, u'n'));
    ASSERT_EQ(g_gmsCalls.requests.size(), 3u);
    EXPECT_EQ(g_gmsCalls.requests[0], std::make_pair(42, std::u16string(u"Gamemaster Ray")));
    EXPECT_EQ(g_gmsCalls.requests[1], std::make_pair(7, std::u16string()));
    EXPECT_EQ(g_gmsCalls.requests[2].second, std::u16string(100, u'n'));

    handle(u"/F");
    handle(u"/e");
    handle(u"/h"); // no argument: an empty page
    handle(u"/h  " + std::u16string(kGmsMaxMessage, u'x')); // too long: ignored
    handle(u"xh  not a command");
    handle(u"/");
    EXPECT_EQ(g_gmsCalls.failed, 1);
    EXPECT_EQ(g_gmsCalls.ended, 1);
    ASSERT_EQ(g_gmsCalls.pages.size(), 1u);
    EXPECT_EQ(g_gmsCalls.pages[0], u"");

    // "/p" asks for the message list.
    handle(u"/p");
    EXPECT_EQ(g_gmsCalls.states, (std::vector<int>{1, 1}));
    EXPECT_EQ(gmsSocket->pendingSend(), 12u);
}

} // namespace
