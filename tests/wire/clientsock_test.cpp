/*
 * Drives client connections against a test server on loopback and checks the bytes on the wire,
 * the send buffer and what becomes of a connection when it ends. The fixture resets the network
 * globals, wires the links, loads test keys and starts the server; ConnectMain then makes the
 * current connection, and StartGame switches both ends to the game stream. The client's state is
 * mostly static, so tests that replace handlers, frame steps or settings put them back. Tests of a
 * loss call OnDisconnect directly or poll until the client notices it.
 */
#include "wire/clientsock.h"
#include "app/winmain.h"
#include "app/update.h"

#include "wire/keys.h"
#include "net/loginsrv.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "world/walk.h"
#include "os/clock.h"
#include "core/config.h"
#include "app/linkregistry.h"
#include "core/unavailable.h"
#include "app/wiring_motion.h"
#include "os/socket.h"
#include "support/net_app.h"
#include "support/report_capture.h"
#include "support/net_keys.h"
#include "support/test_peer.h"
#include "core/app.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using kstest::Bytes;
using kstest::RandomBytes;

// A port on 127.0.0.1 that refuses connections.
uint16_t RefusingPort()
{
    uint16_t port = 0;
    // Port 0 lets the system choose a free port. Once the listener is closed nobody answers there,
    // so a dial is refused at once.
    int s = os::ListenTcp(kstest::TestServer::kAddress, 0, &port);
    ::close(s);
    return port;
}

// Gives each test clean network globals, wired links, loaded protocol keys and a listening server.
// The keys are loaded before the server is made, because its side of the ciphers is built from
// them.
class ClientSockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        WireConnectionAndMotionLinks();
        keys = kstest::LoadTestKeys(21);
        server = std::make_unique<kstest::TestServer>(keys);
        ASSERT_TRUE(server->listening());
    }
    void TearDown() override
    {
        server.reset();
        kstest::ResetNetworkGlobals();
        ProtocolKeys::Unload();
        ResetLinks();
    }
    // A connected current connection with a record, accepted by the server.
    CClientSock* ConnectMain(uint32_t key = 0x11223344)
    {
        // Set before Connect, which sends this key as the first bytes of the connection.
        CApp::connectionKey = key;
        // On the heap, because the client deletes connections itself, for example when a reset
        // during login makes it dial again.
        CClientSock* c = new CClientSock();
        CApp::pClientSock = c;
        // EXPECT and not ASSERT, here and below: ASSERT returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(c->Connect(kstest::TestServer::kAddress, server->port()));
        AppendConnectionRecord(NewConnectionRecord(nullptr, c));
        EXPECT_TRUE(server->Accept());
        return c;
    }
    // Makes it a game connection on both sides.
    void StartGame(CClientSock* c)
    {
        // Both ends have to change over before game bytes are read, or the server would undo the
        // wrong cipher.
        c->m_noLoginStream = 1;
        c->m_gameConnection = 1;
        server->StartGameStream();
    }
    // Appends and flushes in the given pieces, then returns the wire bytes.
    Bytes SendInPieces(CClientSock* c, const Bytes& data, const std::vector<size_t>& pieces)
    {
        // Each piece is pumped to the server before the next is appended, so the pieces set the
        // sizes of the flushes. The last argument of the pump asks for the bytes as they were on
        // the wire, still enciphered. The pieces must add up to the size of the data.
        Bytes wire;
        size_t at = 0;
        for (size_t piece : pieces) {
            EXPECT_TRUE(c->Append(data.data() + at, static_cast<int>(piece)));
            at += piece;
            Bytes got;
            EXPECT_TRUE(kstest::PumpToServer(c, *server, piece, &got, 5000, true));
            wire.insert(wire.end(), got.begin(), got.end());
        }
        EXPECT_EQ(at, data.size());
        return wire;
    }

    ProtocolKeyValues keys;
    std::unique_ptr<kstest::TestServer> server;
};

TEST_F(ClientSockTest, EveryConnectionBeginsWithTheKeyInNetworkOrder)
{
    ConnectMain(0x0A0B0C0D);
    EXPECT_EQ(server->seed(), 0x0A0B0C0Du);

    // With the key 0 the local address is sent and becomes the key.
    CApp::connectionKey = 0;
    // This connection never becomes the current one and has no record; the key is still taken from
    // the global and written back to it.
    CClientSock second;
    ASSERT_TRUE(second.Connect(kstest::TestServer::kAddress, server->port()));
    ASSERT_TRUE(server->Accept());
    EXPECT_EQ(server->seed(), second.m_localAddress);
    EXPECT_EQ(CApp::connectionKey, second.m_localAddress);
}

TEST_F(ClientSockTest, LoginBytesFollowTheSeedThroughTheLoginStream)
{
    CClientSock* c = ConnectMain(0xC0A80102);
    PacketBuf<62> login;
    BuildAccountLoginPacket(login, "account", "secret", 7);
    ASSERT_TRUE(CClientSock::Send(c, login));
    Bytes got;
    ASSERT_TRUE(kstest::PumpToServer(c, *server, 62, &got));
    ASSERT_EQ(got.size(), 62u);
    // The server has undone the login stream, so the plain packet comes back. Its layout is the id
    // at 0, the name from 1, the password from 31 and the login key at 61, which makes 62 bytes.
    EXPECT_EQ(Bytes(login.data(), login.data() + 62), got);
    EXPECT_EQ(got[0], 0x80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&got[31])), "secret");
    EXPECT_EQ(got[61], 7);

    // A second connection with the same seed sends the same wire bytes.
    Bytes wireA, wireB;
    for (Bytes* wire : {&wireA, &wireB}) {
        CClientSock other;
        CApp::connectionKey = 0x55667788;
        ASSERT_TRUE(other.Connect(kstest::TestServer::kAddress, server->port()));
        ASSERT_TRUE(server->Accept());
        // Append refuses when there is no current connection at all. The first connection is still
        // current here, so this other one can take bytes.
        other.Append(login.data(), 62);
        ASSERT_TRUE(kstest::PumpToServer(&other, *server, 62, wire, 5000, true));
    }
    EXPECT_EQ(wireA, wireB);
    // Equal wire bytes alone would also come from a stream that enciphers nothing; this rules that
    // out.
    EXPECT_NE(wireA, Bytes(login.data(), login.data() + 62));
}

TEST_F(ClientSockTest, KeyRotatesAtByte21036WhateverTheFlushSizes)
{
    // 30000 bytes hold exactly one rotation. The splits put the end of a flush just before byte
    // 21,036, on it and just after it, and one lets a two-byte piece run across it.
    const Bytes data = RandomBytes(30000, 5);
    const std::vector<std::vector<size_t>> splits = {
        {30000}, {21036, 8964}, {21035, 1, 8964}, {1, 21034, 2, 8963}, {10000, 10000, 10000}, {21037, 8963}};
    Bytes first;
    for (const auto& split : splits) {
        // Every split starts a new connection with the same key, so its wire bytes must equal
        // those of the first split.
        CClientSock* c = ConnectMain(0x01020304);
        StartGame(c);
        const Bytes wire = SendInPieces(c, data, split);
        ASSERT_EQ(wire.size(), data.size());
        EXPECT_EQ(c->m_pCrypt->keyIndex(), 4);
        // The 30000 bytes less the 21036 of the rotation.
        EXPECT_EQ(c->m_cipheredSinceRotation, 8964);
        if (first.empty())
            first = wire;
        EXPECT_EQ(wire, first) << "split of " << split.size();

        // The peer rotates at byte 21,036 on its own and gets the plain bytes back.
        kstest::PeerGameCipher peer(keys, 0x01020304);
        // The peer deciphers in place, so it works on a copy and the wire bytes stay as they were.
        Bytes plain = wire;
        peer.Decipher(plain.data(), 21035);
        EXPECT_EQ(peer.keyIndex(), 1);
        peer.Decipher(plain.data() + 21035, 1);
        EXPECT_EQ(peer.keyIndex(), 4); // byte 21,036 is the first under index 4
        peer.Decipher(plain.data() + 21036, plain.size() - 21036);
        EXPECT_EQ(plain, data);
        kstest::ResetNetworkGlobals();
    }
}

TEST_F(ClientSockTest, AFullBufferTakesAPacketOfExactlyTheRoomLeft)
{
    // This connection is never dialled, so the pending bytes cannot be sent to make room and only
    // the buffer's size decides.
    CClientSock* c = new CClientSock();
    CApp::pClientSock = c;
    const Bytes block(CClientSock::kBufferSize - 10, 0x42);
    EXPECT_TRUE(c->Append(block.data(), static_cast<int>(block.size())));
    kstest::ReportCapture reports;
    // The first byte of refused data is reported as its packet id, hence the 0x1B in the expected
    // line.
    const Bytes eleven(11, 0x1B);
    EXPECT_FALSE(c->Append(eleven.data(), 11));
    // A refused packet leaves nothing behind: the count still shows room for exactly 10 bytes,
    // which the next append fills.
    EXPECT_EQ(c->m_sendCount, CClientSock::kBufferSize - 10);
    EXPECT_TRUE(reports.contains("packet 0x1B of 11 bytes dropped"));
    EXPECT_TRUE(c->Append(eleven.data(), 10));
    EXPECT_EQ(c->m_sendCount, CClientSock::kBufferSize);
    EXPECT_FALSE(c->Append(eleven.data(), 1));

    // Without a current connection nothing is appended anywhere.
    CClientSock other;
    CApp::pClientSock = nullptr;
    EXPECT_FALSE(other.Append(eleven.data(), 11));
    EXPECT_EQ(other.m_sendCount, 0);
    CApp::pClientSock = c;
}

// A packet that does not fit behind the pending bytes sends them first,
// within the call, when the socket takes them.
TEST_F(ClientSockTest, APacketThatDoesNotFitSendsThePendingBytesFirst)
{
    CClientSock* c = ConnectMain(0x0BADF00D);
    StartGame(c);
    const Bytes data = RandomBytes(CClientSock::kBufferSize + 10, 3);
    ASSERT_TRUE(c->Append(data.data(), CClientSock::kBufferSize));
    // The buffer is already full, so these 10 bytes can be taken only if the call itself flushes
    // first.
    ASSERT_TRUE(c->Append(data.data() + CClientSock::kBufferSize, 10));
    Bytes got;
    ASSERT_TRUE(kstest::PumpToServer(c, *server, data.size(), &got));
    EXPECT_EQ(got, data);
}

// A server that reads nothing: once the send buffer is full a packet is
// refused where it is sent, with a report line, never taken as sent; the
// answer to an acknowledgement the client cannot match (0x22) is kept and
// goes out once the server reads again.
TEST_F(ClientSockTest, AFullSendBufferRefusesOpenlyAndTheResyncAnswerGoesOnceTheServerReads)
{
    RegisterPacketHandlers();
    Walker::ClearState();
    Walker::resyncSent = 0;
    CClientSock* c = ConnectMain(0x0BADF00D);
    StartGame(c);
    const int small = 32768;
    ::setsockopt(c->m_sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Small buffers on both ends make the connection stall after little data.
    server->SetReceiveBuffer(small);
    // Filled until the sockets between hold all they take: rounds of a
    // flush that moves nothing.
    const Bytes data = RandomBytes(4 << 20, 4);
    size_t appended = 0;
    // Counts rounds in a row in which the flush leaves the buffer full; a flush that moves
    // anything sets the count back to 0. One full round is not enough, because the system may
    // still pass bytes on to the peer's buffer during the pause.
    for (int still = 0; still < 5 && appended < data.size();) {
        const int room = CClientSock::kBufferSize - c->m_sendCount;
        if (room > 0) {
            ASSERT_TRUE(c->Append(data.data() + appended, room));
        }
        appended += static_cast<size_t>(room);
        c->Flush();
        still = c->m_sendCount == CClientSock::kBufferSize ? still + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(c->m_sendCount, CClientSock::kBufferSize);

    kstest::ReportCapture reports;
    PacketBuf<3> ack;
    BuildWalkAckPacket(ack);
    // The refusal shows at the call, so the sender knows that these 3 bytes will not go out.
    EXPECT_FALSE(CClientSock::Send(c, ack));
    EXPECT_TRUE(reports.contains("packet 0x22 of 3 bytes dropped")) << reports.all();

    // No step is waiting for this acknowledgement, so the client has to answer it although its
    // send buffer has no room.
    ASSERT_TRUE(server->SendGamePackets({{0x22, 0xEE, 0x01}}));
    // Kept, and taken as sent.
    ASSERT_TRUE(kstest::PollUntil([c] { return c; }, [] { return Walker::resyncSent != 0; }));
    // The answer counts as sent for the walker, while the connection still owes it to the server.
    EXPECT_TRUE(c->owes());

    Bytes got;
    // Only 3 bytes more than the data: the answer to the server goes out, the packet refused
    // earlier does not.
    ASSERT_TRUE(kstest::PumpToServer(c, *server, appended + 3, &got, 10000));
    ASSERT_EQ(got.size(), appended + 3);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(appended)), Bytes(data.begin(), data.begin() + static_cast<long>(appended)));
    EXPECT_EQ(Bytes(got.end() - 3, got.end()), Bytes({0x22, 0, 0}));
    EXPECT_FALSE(c->owes());
    // The walker's state is static and would carry over into the next test.
    Walker::ClearState();
    Walker::resyncSent = 0;
}

TEST_F(ClientSockTest, AStalledSendKeepsTheRestInWireForm)
{
    CClientSock* c = ConnectMain(0x0BADF00D);
    StartGame(c);
    const int small = 32768;
    ::setsockopt(c->m_sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    server->SetReceiveBuffer(small);

    // Keep the send buffer full while the server reads nothing, until a
    // flush moves nothing: that send would block.
    const Bytes data = RandomBytes(2 << 20, 9);
    size_t appended = 0;
    bool stalled = false;
    // Each round fills the buffer to the brim and flushes once. When the count is the same after
    // the flush, the socket took nothing. Any byte moved makes room again, so the append at the
    // top of a round has something to add.
    while (!stalled && appended < data.size()) {
        const int room = CClientSock::kBufferSize - c->m_sendCount;
        ASSERT_TRUE(c->Append(data.data() + appended, room));
        appended += static_cast<size_t>(room);
        const int before = c->m_sendCount;
        c->Flush();
        ASSERT_NE(c->m_sock, os::kNoSocket); // a full socket is not a lost one
        stalled = c->m_sendCount == before;
    }
    ASSERT_TRUE(stalled);
    EXPECT_NE(c->m_sock, os::kNoSocket);
    // m_sendWire counts the pending bytes that are already enciphered. The flush enciphered the
    // whole buffer before the socket refused it, and those bytes must not be enciphered again
    // later.
    EXPECT_EQ(c->m_sendWire, c->m_sendCount);
    // Every appended byte was enciphered exactly once, rotations included.
    const int order[11] = {1, 4, 7, 10, 2, 5, 8, 0, 3, 6, 9};
    // The key index moves by 3 modulo 11 from 1, which gives the order above. After 30000 bytes
    // there is one rotation, (30000 - 1) divided by the interval, and the index is order[1] = 4.
    const size_t rotations = (appended - 1) / kBlowfishRotationBytes;
    EXPECT_EQ(c->m_pCrypt->keyIndex(), order[rotations % 11]);
    EXPECT_EQ(static_cast<size_t>(c->m_cipheredSinceRotation), appended - rotations * kBlowfishRotationBytes);

    // Bytes appended behind the pending wire bytes wait in plain form.
    EXPECT_FALSE(c->Append(data.data() + appended, 1)); // the buffer is full
    Bytes got = server->ReadAvailable(100);
    // Reading on the server's side frees the sockets in between, until a flush moves some pending
    // bytes and leaves room.
    for (int i = 0; i < 100 && c->m_sendCount == CClientSock::kBufferSize; ++i) {
        c->Flush();
        const Bytes more = server->ReadAvailable(10);
        got.insert(got.end(), more.begin(), more.end());
    }
    const int room = CClientSock::kBufferSize - c->m_sendCount;
    ASSERT_GT(room, 0);
    ASSERT_TRUE(c->Append(data.data() + appended, room));
    // The buffer now holds both forms, wire bytes in front and plain bytes behind. The next flush
    // may encipher only the part behind m_sendWire.
    EXPECT_LT(c->m_sendWire, c->m_sendCount);
    appended += static_cast<size_t>(room);

    Bytes rest;
    ASSERT_TRUE(kstest::PumpToServer(c, *server, appended - got.size(), &rest));
    got.insert(got.end(), rest.begin(), rest.end());
    // One byte enciphered twice, or left out, would spoil the server's stream from there on, so
    // equality over the whole length covers the stall as well.
    EXPECT_EQ(got, Bytes(data.begin(), data.begin() + static_cast<long>(appended)));
    EXPECT_EQ(c->m_sendCount, 0);
}

TEST_F(ClientSockTest, FlushAllInBlockingModeSendsEverything)
{
    CClientSock* c = ConnectMain(0x31415926);
    StartGame(c);
    const int small = 4096;
    ::setsockopt(c->m_sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const Bytes data = RandomBytes(60000, 4);
    ASSERT_TRUE(c->Append(data.data(), static_cast<int>(data.size())));
    Bytes got;
    bool read = false;
    // The reader has to run before the blocking flush: 60000 bytes do not fit the small socket
    // buffer, and without a reader the flush would wait for ever.
    std::thread reader([&] { read = server->Read(data.size(), &got, 10000); });
    ASSERT_TRUE(c->SetBlocking());
    c->FlushAll();
    ASSERT_TRUE(c->SetNonBlocking());
    // The join comes before the test looks at what the reader wrote, since both threads share
    // these variables.
    reader.join();
    EXPECT_EQ(c->m_sendCount, 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(got, data);
}

TEST_F(ClientSockTest, LongRandomSessionsComeOutAsTheySentIn)
{
    for (bool game : {false, true}) {
        CClientSock* c = ConnectMain(0x7F000001u + game);
        if (game)
            StartGame(c);
        std::mt19937 rng(77 + game);
        // The game data is long enough for 14 rotations, so the order of 11 key indexes wraps
        // round.
        const Bytes data = RandomBytes(game ? 300000 : 60000, 3);
        size_t at = 0;
        Bytes got;
        while (at < data.size()) {
            // Several appends, then one poll; the server reads now and then.
            for (int k = static_cast<int>(rng() % 5); k >= 0 && at < data.size(); --k) {
                const size_t n = std::min<size_t>(1 + rng() % 3000, data.size() - at);
                // A refused append does not move the position, so the same bytes are offered again
                // after a poll.
                if (!c->Append(data.data() + at, static_cast<int>(n)))
                    break;
                at += n;
            }
            c->SelectPoll();
            if (rng() % 3 == 0) {
                const Bytes more = server->ReadAvailable(0);
                got.insert(got.end(), more.begin(), more.end());
            }
        }
        Bytes rest;
        // What the server has not yet read during the loop is fetched here, and the pump keeps
        // flushing until it is all through.
        ASSERT_TRUE(kstest::PumpToServer(c, *server, data.size() - got.size(), &rest));
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, data) << (game ? "game" : "login");
        kstest::ResetNetworkGlobals();
    }
}

TEST_F(ClientSockTest, ConnectIsRefusedWithoutProtocolKeys)
{
    // SetUp loaded the keys, so they are removed here to reach the refusal.
    ProtocolKeys::Unload();
    kstest::ReportCapture reports;
    CClientSock c;
    EXPECT_FALSE(c.Connect(kstest::TestServer::kAddress, server->port()));
    EXPECT_EQ(c.m_sock, os::kNoSocket);
    EXPECT_TRUE(reports.contains("ShowSystemMessage: Cannot connect: the protocol key file keys.cfg is missing"));
    EXPECT_TRUE(reports.contains("CClientSock::Connect: no protocol keys"));
    // The refusal comes before any dial: the server sees no connection at all.
    EXPECT_FALSE(server->Accept(50));
}

TEST_F(ClientSockTest, SocketErrorsAreReportedByTheirTexts)
{
    // An errno value, the Winsock code it becomes and the beginning of that code's text. EDOM has
    // no counterpart, so it keeps its own number and gets the text for unknown errors.
    struct Case {
        int err;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {ECONNRESET, 10054, "The virtual circuit was reset by the remote side"},
        {EAGAIN, 10035, "The socket is marked as nonblocking"},
        {ECONNREFUSED, 10061, "The attempt to connect was forcefully rejected."},
        {EPIPE, 10058, "The socket has been shut down;"},
        {ETIMEDOUT, 10060, "Attempt to connect timed out"},
        {ENOTCONN, 10057, "The socket is not connected."},
        {EDOM, EDOM, "UNKNOWN ERROR."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::SocketErrorFromErrno(c.err), c.code);
        // rfind from position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(std::string(CClientSock::SocketErrorText(c.code)).rfind(c.text, 0), 0u) << c.code;
    }
    EXPECT_STREQ(CClientSock::SocketErrorText(10093), "A successful WSAStartup must occur before using this function.");
    kstest::ReportCapture reports;
    CClientSock::ReportSocketError(10057);
    ASSERT_FALSE(reports.entries().empty());
    EXPECT_EQ(reports.entries().back().text, "The socket is not connected.\n");
}

TEST_F(ClientSockTest, AnOrderlyCloseByTheServerEndsTheConnectionWithoutRedialling)
{
    CClientSock* c = ConnectMain();
    // A login is pending, the state in which a reset does redial in the next test. An orderly
    // close must not.
    CApp::connectPending = 1;
    server->CloseClient();
    kstest::ReportCapture reports;
    os::FakeClock clock;
    // Gives the poll a null connection once the list is empty, so the closed connection is not
    // polled again.
    ASSERT_TRUE(kstest::PollUntil([&] { return CApp::connectionCount ? c : nullptr; },
                                  [&] { return CApp::connectionCount == 0; }));
    EXPECT_TRUE(reports.contains("the server closed the connection"));
    EXPECT_EQ(CApp::pClientSock, c); // no reconnect
    // The lost connection is kept as the retired one and not deleted at once, which is why its
    // socket can still be looked at below.
    EXPECT_EQ(CApp::pRetiredClientSock, c);
    EXPECT_EQ(c->m_sock, os::kNoSocket);
    EXPECT_FALSE(server->Accept(50));
}

TEST_F(ClientSockTest, AResetDuringLoginRedialsAndLogsInAgain)
{
    CClientSock* c = ConnectMain();
    CApp::connectPending = 1;
    // The redial takes its address, port, account and password from these globals, not from the
    // old connection.
    CApp::serverAddress = kstest::TestServer::kAddress;
    CApp::serverPort = server->port();
    std::strcpy(CApp::acctID, "player");
    std::strcpy(CApp::acctPassword, "hunter2");
    CApp::nextLoginKey = 3;
    os::FakeClock clock;
    server->ResetClient();
    // The poll that sees the reset deletes c and dials the server again.
    bool redialled = false;
    for (int i = 0; i < 5000 && !redialled; ++i) {
        c->SelectPoll();
        // Looks for the new dial right after each poll, so the loop ends before it would poll the
        // deleted connection again.
        redialled = server->Accept(1);
    }
    ASSERT_TRUE(redialled);
    ASSERT_NE(CApp::pClientSock, nullptr);
    EXPECT_EQ(CApp::connectionCount, 1);
    EXPECT_EQ(CApp::connectionList->connection, CApp::pClientSock);
    // On this path the old connection is deleted outright and not retired.
    EXPECT_EQ(CApp::pRetiredClientSock, nullptr);
    Bytes got;
    ASSERT_TRUE(kstest::PumpToServer(CApp::pClientSock, *server, 62, &got));
    EXPECT_EQ(got[0], 0x80);
    EXPECT_STREQ(reinterpret_cast<char*>(&got[1]), "player");
    EXPECT_STREQ(reinterpret_cast<char*>(&got[31]), "hunter2");
    EXPECT_EQ(got[61], 3);
    // One pass through the reconnect branch takes 76 ticks of the clock.
    EXPECT_EQ(clock.tick(), 76u);
}

// Each call of the branch also draws the frame (the "Connection lost" box
// shows while the pause holds the main thread).
int g_framesDrawn = 0;

TEST_F(ClientSockTest, TheReconnectBranchDialsOnItsFirstCallAndEveryThirteenth)
{
    CApp::connectPending = 1;
    CApp::serverAddress = kstest::TestServer::kAddress;
    CApp::serverPort = RefusingPort();
    CClientSock* c = new CClientSock();
    CApp::pClientSock = c;
    os::FakeClock clock;
    kstest::ReportCapture reports;
    // Only the drawing step is replaced; the other frame steps keep their defaults.
    FrameSteps steps = DefaultFrameSteps();
    steps.drawGameFrame = [] { ++g_framesDrawn; };
    SetFrameSteps(steps);
    g_framesDrawn = 0;

    const char* dial = "Function:ChooseServer: begin.";
    c->OnDisconnect(); // first call: dials at once (and fails)
    EXPECT_EQ(reports.count(dial), 1);
    // The failed dial leaves a new current connection in place of c, so the later calls go through
    // the global pointer and no longer through c.
    ASSERT_NE(CApp::pClientSock, nullptr);
    EXPECT_EQ(CApp::connectionCount, 1); // listed, so that its polls come back here
    for (int i = 0; i < 12; ++i) {
        CApp::pClientSock->OnDisconnect();
        EXPECT_EQ(CApp::connectionCount, 1);
    }
    EXPECT_EQ(reports.count(dial), 1);
    CApp::pClientSock->OnDisconnect(); // the thirteenth dials again
    EXPECT_EQ(reports.count(dial), 2);
    ASSERT_NE(CApp::pClientSock, nullptr);
    // Call 1 dials, calls 2 to 13 only count down and call 14 dials again. Each call takes 76
    // ticks and draws one frame, which makes 1064 ticks and 14 frames.
    EXPECT_EQ(clock.tick(), 14u * 76u);
    EXPECT_EQ(g_framesDrawn, 14);
    SetFrameSteps(DefaultFrameSteps());

    // In the world the branch never dials.
    CApp::inGame = 1;
    // At 0 the branch would dial on this call if the client were not in the world. The countdown
    // still starts again at 13.
    CClientSock::reconnectCountdown = 0;
    CClientSock* inWorld = CApp::pClientSock;
    inWorld->OnDisconnect();
    EXPECT_EQ(CApp::pClientSock, inWorld);
    EXPECT_EQ(CClientSock::reconnectCountdown, 13);
}

// The dial blocks until it is through or refused: the frame with the
// "Connection lost" box is drawn before it.
const kstest::ReportCapture* g_dialReports = nullptr;
// Starts at -1, so a frame that was never drawn cannot pass for one drawn with no dial before it.
int g_dialsWhenDrawn = -1;

TEST_F(ClientSockTest, TheLossIsDrawnBeforeTheReconnectDial)
{
    CApp::connectPending = 1;
    CApp::serverAddress = kstest::TestServer::kAddress;
    CApp::serverPort = RefusingPort();
    CClientSock* c = new CClientSock();
    CApp::pClientSock = c;
    os::FakeClock clock;
    kstest::ReportCapture reports;
    g_dialReports = &reports;
    g_dialsWhenDrawn = -1;
    FrameSteps steps = DefaultFrameSteps();
    // Records how many dials had been reported at the moment of drawing. The expected 0, with 1
    // dial after the call, fixes the order of the two.
    steps.drawGameFrame = [] { g_dialsWhenDrawn = g_dialReports->count("Function:ChooseServer: begin."); };
    SetFrameSteps(steps);

    c->OnDisconnect(); // its first call dials at once
    SetFrameSteps(DefaultFrameSteps());
    g_dialReports = nullptr;
    EXPECT_EQ(reports.count("Function:ChooseServer: begin."), 1);
    EXPECT_EQ(g_dialsWhenDrawn, 0) << "drawn before the dial";
}

TEST_F(ClientSockTest, AFailedRedialIsPolledAndDialsAgainOnTheThirteenthPoll)
{
    CClientSock* c = ConnectMain();
    CApp::connectPending = 1;
    // The login server list of "login.cfg", its one server not answering.
    LoginServerList& servers = configSettings().loginServers;
    // The list is reached by reference in the global settings, so a copy is kept and put back at
    // the end of the test.
    const LoginServerList savedServers = servers;
    servers.entries = {LoginServerEntry{std::nullopt, kstest::TestServer::kAddress, RefusingPort()}};
    CApp::loginServerIndex = 0;
    os::FakeClock clock;
    kstest::ReportCapture reports;
    server->ResetClient();
    const char* dial = "Function:ChooseServer: begin.";
    // The main loop's polls: the reset, then the refused dial's own connection.
    for (int i = 0; i < 5000 && reports.count(dial) == 0; ++i)
        PollConnections();
    ASSERT_EQ(reports.count(dial), 1);
    // The refused dial has put its own connection in place of c. Polling through the list, not
    // through c, reaches whichever connection is there now.
    ASSERT_NE(CApp::pClientSock, c);
    for (int i = 0; i < 12; ++i)
        PollConnections();
    EXPECT_EQ(reports.count(dial), 1);
    // The connection that failed to dial stays listed; without its record no poll would come round
    // to count down to the next try.
    EXPECT_EQ(CApp::connectionCount, 1);
    EXPECT_EQ(CApp::connectionList->connection, CApp::pClientSock);

    // The server is back: the thirteenth poll dials it and logs in again.
    servers.entries[0].port = server->port();
    PollConnections();
    EXPECT_EQ(reports.count(dial), 2);
    ASSERT_TRUE(server->Accept());
    Bytes got;
    ASSERT_TRUE(kstest::PumpToServer(CApp::pClientSock, *server, 62, &got));
    EXPECT_EQ(got[0], 0x80);
    EXPECT_EQ(CApp::quitting, 0);
    servers = savedServers;
}

TEST_F(ClientSockTest, AnUnwiredProgramSaysOnceThatTheSequenceRecordingIsNotAvailable)
{
    // Undoes the wiring done by SetUp and forgets earlier reports, so that this test sees the
    // first report itself.
    ResetLinks();
    ResetUnavailableReports();
    kstest::ReportCapture reports;
    // Two connections are lost, but only the first loss may write the line.
    for (int i = 0; i < 2; ++i) {
        auto* c = new CClientSock();
        CApp::pClientSock = c;
        c->OnDisconnect(); // nothing pending: no reconnect
        // Cleared before the delete, so the global never points at a deleted connection.
        CApp::pClientSock = nullptr;
        delete c;
    }
    EXPECT_EQ(reports.count("'The sequence recording of a connection' is not available yet."), 1);
}

TEST_F(ClientSockTest, LosingTheCurrentShardSwitchesToTheNextOne)
{
    // Neither connection is dialled: the switch works on the records alone.
    CClientSock* main = new CClientSock();
    CClientSock* second = new CClientSock();
    CApp::pClientSock = main;
    ConnectionRecord* r1 = NewConnectionRecord("Alpha", main);
    ConnectionRecord* r2 = NewConnectionRecord("Beta", second);
    r2->playerSerial = 0x1234;
    AppendConnectionRecord(r1);
    AppendConnectionRecord(r2);
    CApp::connectPending = 1;
    kstest::ReportCapture reports;

    // Names the record whose connection is being handled. It is null afterwards, since that record
    // has been dropped.
    CApp::currentConnection = r1;
    main->OnDisconnect();
    EXPECT_TRUE(reports.contains("ShowSystemMessage: Disconnected from Alpha!"));
    EXPECT_TRUE(reports.contains("ShowSystemMessage: Switching server!"));
    EXPECT_EQ(CApp::pClientSock, second);
    // The serial comes from the second record, so the player changes along with the connection.
    EXPECT_EQ(CApp::playerSerial, 0x1234u);
    EXPECT_EQ(CApp::connectionCount, 1);
    EXPECT_EQ(CApp::connectionList, r2);
    EXPECT_EQ(CApp::currentConnection, nullptr);
    EXPECT_EQ(CApp::pRetiredClientSock, main);
    // A login was marked as pending, yet the reconnect branch was not entered, as another shard
    // could take over.
    EXPECT_EQ(CClientSock::reconnectCountdown, 0); // no reconnect
}

TEST_F(ClientSockTest, LosingABackgroundOrUnnamedConnectionOnlyDropsItsRecord)
{
    CClientSock* main = new CClientSock();
    CClientSock* extra = new CClientSock();
    CApp::pClientSock = main;
    ConnectionRecord* r1 = NewConnectionRecord(nullptr, main);
    ConnectionRecord* r2 = NewConnectionRecord("Gamma", extra);
    AppendConnectionRecord(r1);
    AppendConnectionRecord(r2);
    kstest::ReportCapture reports;

    CApp::currentConnection = r2;
    // The lost connection is not the current one, so the current one stays and no other shard has
    // to be chosen.
    extra->OnDisconnect();
    EXPECT_TRUE(reports.contains("Disconnected from Gamma!"));
    EXPECT_EQ(CApp::pClientSock, main);
    EXPECT_EQ(CApp::connectionCount, 1);
    EXPECT_EQ(CApp::pRetiredClientSock, extra);

    // A login connection has no shard name: no line. A second retirement
    // deletes the first retired connection (nothing refers to it).
    reports.clear();
    CApp::currentConnection = r1;
    main->OnDisconnect();
    EXPECT_FALSE(reports.contains("Disconnected from"));
    EXPECT_EQ(CApp::connectionCount, 0);
    EXPECT_EQ(CApp::pRetiredClientSock, main);
    // The last connection stays current although its record is gone, as there is none to switch
    // to.
    EXPECT_EQ(CApp::pClientSock, main);
}

TEST_F(ClientSockTest, AClosedSocketIsLeftAloneWhileQuitting)
{
    // Never dialled, so its socket is closed from the start and a poll takes it for lost, unless
    // the program is quitting.
    CClientSock* c = new CClientSock();
    CApp::pClientSock = c;
    AppendConnectionRecord(NewConnectionRecord("Delta", c));
    CApp::quitting = 1;
    c->SelectPoll();
    EXPECT_EQ(CApp::connectionCount, 1);
    CApp::quitting = 0;
    CApp::currentConnection = CApp::connectionList;
    c->SelectPoll();
    EXPECT_EQ(CApp::connectionCount, 0);
}

uint16_t g_redialPort = 0;
int g_redialSeen = 0;

// Dials again from inside the handler, on the connection whose input is being cut into packets at
// that moment. Handlers are plain functions, so the port and the count pass through globals.
void RedialHandler(ReceivedPacket&)
{
    ++g_redialSeen;
    CApp::pClientSock->Connect(kstest::TestServer::kAddress, g_redialPort);
}

TEST_F(ClientSockTest, AHandlerThatReconnectsItsOwnConnectionEndsTheCut)
{
    PacketHandler old = RegisterPacketHandler(0x8C, RedialHandler);
    g_redialPort = server->port();
    g_redialSeen = 0;
    CClientSock* c = ConnectMain();
    Bytes relay(11, 0);
    relay[0] = 0x8C;
    Bytes twice = relay;
    twice.insert(twice.end(), relay.begin(), relay.end());
    // Both packets are handed over at once, so the second is already in the receive buffer when
    // the handler for the first one reconnects.
    c->TakeReceived(twice.data(), static_cast<int>(twice.size()));
    c->ProcessInput();
    EXPECT_EQ(g_redialSeen, 1); // the second relay belonged to the old connection
    // The rest of the old connection's input is discarded and not left to be read as the start of
    // the new one's.
    EXPECT_EQ(c->m_recvCount, 0);
    EXPECT_NE(c->m_sock, os::kNoSocket);
    EXPECT_TRUE(server->Accept());
    RegisterPacketHandler(0x8C, old);
}

// ---- a whole conversation over loopback ----

std::vector<Bytes> g_received;

// Plays the client's part at a relay: keeps the packet, takes the new key out of it and logs in to
// the game server over the same connection. The order counts, since the login stream must be off
// before the game login is sent.
void RelayHandler(ReceivedPacket& packet)
{
    // A copy, because the test looks at the packets after the handler has returned.
    g_received.emplace_back(packet.data, packet.data + packet.length);
    // A game server on the same machine: the login connection becomes the
    // game connection and logs in again.
    int off = 6;
    uint32_t key = 0;
    // The key follows the id, 4 address bytes and 2 port bytes, so it starts at offset 6. In the
    // test's relay that is 0xCAFEBABE.
    PacketGetLong(packet, &off, &key);
    if (PacketIsBad(packet))
        return;
    CClientSock* c = CApp::pClientSock;
    c->m_noLoginStream = 1;
    PacketBuf<65> login;
    PacketStart(login, 0x91);
    PacketPutLong(login, key);
    PacketPutBytes(login, "player", 6);
    // The id, key and name fill only the beginning; the packet is then given its full length of 65
    // bytes.
    PacketSetLength(login, 65);
    CClientSock::Send(c, login);
    // From here the connection takes what it receives as Huffman-coded game packets, no longer as
    // plain bytes.
    c->m_gameConnection = 1;
}

void Keep(ReceivedPacket& packet) { g_received.emplace_back(packet.data, packet.data + packet.length); }

TEST_F(ClientSockTest, ALoginAndGameConversationThroughTheTestPeer)
{
    g_received.clear();
    PacketHandler oldRelay = RegisterPacketHandler(0x8C, RelayHandler);
    PacketHandler oldSpeech = RegisterPacketHandler(0x1C, Keep);
    PacketHandler oldConfirm = RegisterPacketHandler(0x1B, Keep);

    CClientSock* c = ConnectMain(0x00C0FFEE);
    CApp::LoginAccount("player", "pw", 9);
    Bytes got;
    ASSERT_TRUE(kstest::PumpToServer(c, *server, 62, &got));
    EXPECT_EQ(got[0], 0x80);

    // The login server answers in plain bytes: the relay names this server.
    const Bytes relay = {0x8C, 127, 0, 0, 1, 0x0A, 0x21, 0xCA, 0xFE, 0xBA, 0xBE};
    ASSERT_TRUE(server->SendRaw(relay));
    // The handler runs inside this poll and sets the flag as its last step, so the game login has
    // been handed over by then.
    ASSERT_TRUE(kstest::PollUntil([&] { return c; }, [&] { return c->m_gameConnection == 1; }));
    // Comes before the server reads the 65 bytes, which are already enciphered for the game
    // stream.
    server->StartGameStream();
    ASSERT_TRUE(kstest::PumpToServer(c, *server, 65, &got));
    ASSERT_EQ(got.size(), 65u);
    EXPECT_EQ(got[0], 0x91);
    EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 5), (Bytes{0xCA, 0xFE, 0xBA, 0xBE}));

    // The game server's answer is Huffman-coded.
    Bytes confirm(37, 0);
    confirm[0] = 0x1B;
    confirm[4] = 0x2A;
    // The length field counts the whole packet: 1 id byte, 2 length bytes and 5 letters make 8.
    const Bytes speech = {0x1C, 0x00, 0x08, 'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(server->SendGamePackets({confirm, speech, {0x73, 0x00}}));
    // The three kept packets are the relay, the confirmation and the speech. The 0x73 packet goes
    // to its own handler and is not counted.
    ASSERT_TRUE(kstest::PollUntil([&] { return c; }, [&] { return g_received.size() == 3; }));
    EXPECT_EQ(g_received[1], confirm);
    EXPECT_EQ(g_received[2], speech);

    // The handler table is shared by the whole program, so the earlier handlers are put back for
    // the tests that follow.
    RegisterPacketHandler(0x8C, oldRelay);
    RegisterPacketHandler(0x1C, oldSpeech);
    RegisterPacketHandler(0x1B, oldConfirm);
}

} // namespace
