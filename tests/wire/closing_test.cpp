/*
 * Drives connections that are being closed over real local socket pairs and checks what the other
 * end receives and when the connection disappears. A test builds a connection with known bytes
 * waiting, gives it up through LetGo or HandOver, then runs PollConnections or Finish and drains
 * the peer. The peer's bytes are compared with the known pattern, and the end of the stream proves
 * that the socket was closed. Time comes from a fake clock that the tests advance, except where a
 * reader thread needs the real one. The connection list and current-connection pointers are
 * globals, so the fixture resets them around a test.
 */
#include "wire/closing.h"

#include "wire/clientsock.h"
#include "wire/receive.h"
#include "app/winmain.h"
#include "os/clock.h"
#include "os/socket.h"
#include "core/app.h"
#include "core/bounds.h"
#include "support/net_app.h"
#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// LetGo puts these five bytes behind whatever was pending; HandOver adds nothing, so its tests
// expect the bare pattern.
const Bytes kFarewell{0x01, 0xFF, 0xFF, 0xFF, 0xFF};

// Connections on one end of a local socket pair, the test holding the
// server's end; the main loop's poll (PollConnections) does the sending.
class ClosingConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kstest::ResetNetworkGlobals();
        // Starts at 1000 ms and is held in an optional so that a test can drop it halfway and go
        // on with the real clock.
        clock.emplace(1000);
        CApp::pClientSock = new CClientSock(); // a connection takes packets only while one is current
    }
    void TearDown() override
    {
        kstest::ResetNetworkGlobals();
        // The peer ends belong to this list. A test that closes one itself must erase it here, or
        // the descriptor would be closed twice.
        for (int fd : peers)
            ::close(fd);
    }

    struct Open {
        CClientSock* connection;
        int peer;
    };
    // A connection with `pending` bytes (0, 1, 2, ... 255, 0, ...) waiting,
    // listed when `listed`; a small send buffer makes a peer that does not
    // read stop taking bytes soon.
    Open Connection(size_t pending, bool listed = false, bool smallBuffer = false)
    {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        if (smallBuffer) {
            // The limit goes on the connection's own end, since that is the side that sends.
            const int small = 4096;
            ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        }
        ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
        peers.push_back(pair[1]);
        auto* c = new CClientSock();
        c->m_sock = pair[0];
        c->SetNonBlocking();
        const Bytes data = Pattern(pending);
        if (pending > 0) {
            EXPECT_TRUE(c->Append(data.data(), static_cast<int>(data.size())));
        }
        // An unlisted connection is reachable only through the returned pointer, which is enough
        // for HandOver.
        if (listed)
            AppendConnectionRecord(NewConnectionRecord("Shard", c));
        return Open{c, pair[1]};
    }
    static Bytes Pattern(size_t n)
    {
        Bytes b(n);
        // The value wraps at 256, so byte 299 is 43. A gap or a swap shows up unless it shifts the
        // data by a multiple of 256.
        for (size_t i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(i);
        return b;
    }
    // What the peer can read now; *ended: the end of the stream came.
    static Bytes Drain(int peer, bool* ended = nullptr)
    {
        Bytes got;
        uint8_t chunk[65536];
        if (ended)
            *ended = false;
        // The peer is non-blocking, so a read with nothing waiting returns -1 and ends the loop
        // instead of hanging. Only a return of 0 means that the other side has closed.
        for (;;) {
            const ssize_t n = ::read(peer, chunk, sizeof chunk);
            if (n > 0) {
                got.insert(got.end(), chunk, chunk + n);
                continue;
            }
            if (n == 0 && ended)
                *ended = true;
            return got;
        }
    }
    // The size test comes first because std::equal would otherwise run past the end of whole. An
    // empty part passes, so a caller that needs some bytes must check for that separately.
    static bool IsPrefix(const Bytes& part, const Bytes& whole)
    {
        return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
    }

    std::optional<os::FakeClock> clock;
    std::vector<int> peers;
};

TEST_F(ClosingConnectionsTest, ALetGoConnectionSendsItsFarewellAndClosesAtTheNextPollToAPeerThatReads)
{
    const Open o = Connection(300, true);
    ClosingConnections::LetGo({o.connection});
    // The record is gone at once, while the connection itself still counts as closing until a poll
    // has sent its 300 + 5 bytes.
    EXPECT_EQ(CApp::connectionList, nullptr);
    EXPECT_EQ(CApp::connectionCount, 0);
    EXPECT_EQ(ClosingConnections::Count(), 1u);
    Bytes expected = Pattern(300);
    expected.insert(expected.end(), kFarewell.begin(), kFarewell.end());

    PollConnections();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    bool ended = false;
    EXPECT_EQ(Drain(o.peer, &ended), expected);
    EXPECT_TRUE(ended);
}

TEST_F(ClosingConnectionsTest, APeerThatStopsReadingGetsWhatFitsAndTheConnectionGoesFiveSecondsAfterTheHandOver)
{
    const Open o = Connection(60000, false, true);
    kstest::ReportCapture reports;
    ClosingConnections::HandOver(o.connection);
    PollConnections();
    ASSERT_EQ(ClosingConnections::Count(), 1u);
    // Draining makes room for more bytes, yet the deadline below still counts from the hand-over:
    // progress does not extend it.
    const Bytes first = Drain(o.peer);
    EXPECT_FALSE(first.empty());
    EXPECT_LT(first.size(), 60000u) << "it did not stop: the test shows nothing";
    EXPECT_TRUE(IsPrefix(first, Pattern(60000)));

    // Handed over at 1000 ms, the connection must survive the poll one millisecond before the
    // limit and be gone at the poll exactly on it.
    clock->advance(ClosingConnections::kGiveUpMs - 1);
    PollConnections();
    EXPECT_EQ(ClosingConnections::Count(), 1u);
    clock->advance(1);
    PollConnections();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    EXPECT_EQ(reports.count(KSReport::Warning, "could not be sent"), 1);
    // What the peer took meanwhile came in order, and then the end.
    bool ended = false;
    const Bytes rest = Drain(o.peer, &ended);
    Bytes all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_TRUE(IsPrefix(all, Pattern(60000)));
    EXPECT_LT(all.size(), 60000u);
    EXPECT_TRUE(ended);
}

TEST_F(ClosingConnectionsTest, ALostConnectionGoesWithoutTheLossHandling)
{
    // As the current connection during a login it would dial again and say
    // "Connection lost"; let go, it just goes.
    const Open o = Connection(100, true);
    const Open other = Connection(0, true);
    CApp::connectPending = 1;
    // A marker value: still being 1 after the poll shows that the loss did not touch the reconnect
    // countdown.
    CClientSock::reconnectCountdown = 1;
    ClosingConnections::HandOver(o.connection);
    ::close(o.peer);
    peers.erase(std::find(peers.begin(), peers.end(), o.peer));
    CClientSock* current = CApp::pClientSock;
    // The clock has not moved, so the connection goes because its peer is closed and not because
    // its time ran out.
    PollConnections();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    EXPECT_EQ(CApp::pClientSock, current);
    ASSERT_NE(CApp::connectionList, nullptr);
    EXPECT_EQ(CApp::connectionList->connection, other.connection);
    EXPECT_EQ(CApp::connectionList->next, nullptr);
    EXPECT_EQ(CClientSock::reconnectCountdown, 1);
}

TEST_F(ClosingConnectionsTest, AHandedOverConnectionIsNamedByNoRecordAndNoPointer)
{
    const Open o = Connection(100, true);
    const Open other = Connection(0, true);
    AppendConnectionRecord(NewConnectionRecord("Again", o.connection)); // a second record of it
    ASSERT_EQ(CApp::connectionCount, 3);
    // Deleted before the pointer to it is overwritten, or the connection made in SetUp would leak.
    delete CApp::pClientSock;
    CApp::pClientSock = o.connection;
    CApp::pRetiredClientSock = o.connection;
    CApp::currentConnection = FindConnectionRecord(o.connection);

    // Two of the three records name this connection, so both must go and leave a count of 1.
    ClosingConnections::HandOver(o.connection);
    EXPECT_EQ(CApp::pClientSock, nullptr);
    EXPECT_EQ(CApp::pRetiredClientSock, nullptr);
    EXPECT_EQ(CApp::currentConnection, nullptr);
    EXPECT_EQ(FindConnectionRecord(o.connection), nullptr);
    EXPECT_EQ(CApp::connectionCount, 1);
    ASSERT_NE(CApp::connectionList, nullptr);
    EXPECT_EQ(CApp::connectionList->connection, other.connection);
    ClosingConnections::HandOver(o.connection); // twice: still one
    EXPECT_EQ(ClosingConnections::Count(), 1u);
    PollConnections();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    EXPECT_EQ(Drain(o.peer), Pattern(100));
}

TEST_F(ClosingConnectionsTest, OneWithNothingToSendGoesAtOnce)
{
    struct Case {
        const char* name;
        bool socket;
        size_t pending;
    };
    // The first case has 100 bytes but no socket to send them through, the second a socket but no
    // bytes. Both must be gone straight after HandOver, without a poll.
    for (const Case k : {Case{"no socket", false, 100}, Case{"nothing pending", true, 0}}) {
        SCOPED_TRACE(k.name);
        const Open o = Connection(k.pending);
        if (!k.socket)
            o.connection->Close();
        ClosingConnections::HandOver(o.connection);
        EXPECT_EQ(ClosingConnections::Count(), 0u);
        bool ended = false;
        EXPECT_TRUE(Drain(o.peer, &ended).empty());
        EXPECT_TRUE(ended);
    }
}

TEST_F(ClosingConnectionsTest, PastTheBoundTheOldestGoesWithWhatItHeld)
{
    std::vector<Open> open;
    // The <= opens one connection more than the bound, so the last hand-over pushes out the first.
    for (size_t i = 0; i <= bounds::kClosingConnections; ++i)
        open.push_back(Connection(100));
    kstest::ReportCapture reports;
    for (const Open& o : open)
        ClosingConnections::HandOver(o.connection);
    EXPECT_EQ(ClosingConnections::Count(), bounds::kClosingConnections);
    EXPECT_EQ(reports.count(KSReport::Warning, "connections closing"), 1);
    bool ended = false;
    EXPECT_TRUE(Drain(open[0].peer, &ended).empty());
    EXPECT_TRUE(ended) << "the oldest is not gone";
    PollConnections();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    // Starts at 1 because the oldest was dropped unsent; the others all deliver their bytes in the
    // single poll above.
    for (size_t i = 1; i < open.size(); ++i)
        EXPECT_EQ(Drain(open[i].peer), Pattern(100)) << i;
}

TEST_F(ClosingConnectionsTest, AtQuitAFarewellGetsWhatIsLeftOfItsTime)
{
    // A peer that stops reading: the quit waits out the rest of the 5 s.
    const Open stuck = Connection(60000, false, true);
    ClosingConnections::HandOver(stuck.connection);
    // Of the 5000 ms, 3000 are used up before Finish, which leaves it about 2000 to wait. The test
    // does not advance the clock again, so the remaining time has to pass inside Finish; the 100
    // ms margin allows for its wait steps.
    const uint32_t handedOver = clock->tick();
    clock->advance(3000);
    ClosingConnections::Finish();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    EXPECT_GE(clock->tick() - handedOver, ClosingConnections::kGiveUpMs);
    EXPECT_LT(clock->tick() - handedOver, ClosingConnections::kGiveUpMs + 100);
    bool ended = false;
    const Bytes got = Drain(stuck.peer, &ended);
    EXPECT_TRUE(IsPrefix(got, Pattern(60000)));
    EXPECT_TRUE(ended);

    // A peer that reads, on the real clock: everything goes out.
    clock.reset();
    const Open slow = Connection(60000, false, true);
    ClosingConnections::HandOver(slow.connection);
    Bytes read;
    bool readerEnded = false;
    // Finish blocks this thread, so the reading has to happen on another. The loop is capped at
    // 2000 rounds with a pause of 1 ms, so that join returns even if the end of the stream does
    // not come.
    std::thread reader([&] {
        for (int i = 0; i < 2000 && !readerEnded; ++i) {
            const Bytes more = Drain(slow.peer, &readerEnded);
            read.insert(read.end(), more.begin(), more.end());
            ::usleep(1000);
        }
    });
    ClosingConnections::Finish();
    // The reader writes to read and readerEnded without a lock, so they may be looked at only
    // after the join.
    reader.join();
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    EXPECT_TRUE(readerEnded);
    EXPECT_EQ(read, Pattern(60000));
}

// A handler that lets its own connection go: what came behind its packet
// is not dispatched.
TEST_F(ClosingConnectionsTest, AHandlerThatLetsItsConnectionGoEndsItsDispatch)
{
    // Static because the handler lambda captures nothing; set to zero again because the value
    // outlives one run of the test.
    static int calls = 0;
    calls = 0;
    const PacketHandler saved = RegisterPacketHandler(0x53, [](ReceivedPacket&) {
        ++calls;
        if (CApp::currentConnection)
            ClosingConnections::LetGo({CApp::currentConnection->connection});
    });
    const Open o = Connection(0, true);
    // Code 0x53 three times, sent in one write so that the later ones are already waiting when the
    // first handler call lets the connection go.
    const uint8_t errors[] = {0x53, 0x01, 0x53, 0x02, 0x53, 0x03};
    ASSERT_EQ(::write(o.peer, errors, sizeof errors), static_cast<ssize_t>(sizeof errors));
    PollConnections();
    // Put back before the checks, as the handler registration is shared with other tests.
    RegisterPacketHandler(0x53, saved);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CApp::connectionList, nullptr);
    // Let go in the middle of a poll, the connection is finished by that same poll. Nothing else
    // was pending, so the peer gets the farewell alone.
    EXPECT_EQ(ClosingConnections::Count(), 0u);
    bool ended = false;
    EXPECT_EQ(Drain(o.peer, &ended), kFarewell);
    EXPECT_TRUE(ended);
}

} // namespace
