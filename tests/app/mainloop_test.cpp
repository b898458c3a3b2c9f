#include "app/mainloop.h"

#include "media/music.h"
#include "os/clock.h"
#include "os/exit_list.h"
#include "os/messages.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    std::vector<int> updates; // skip-drawing flag of each update
    std::function<void(int)> fn() { return [this](int skip) { updates.push_back(skip); }; }
};

TEST(FramePacer, PacingTable)
{
    struct Case {
        const char* name;
        uint32_t start, now;
        bool skipping;
        std::vector<int> updates;
        uint32_t clockAfter;
    } cases[] = {
        {"below one interval", 1000, 1049, false, {}, 1000},
        {"exactly one interval moves by the interval", 1000, 1050, false, {0}, 1050},
        {"just below two intervals", 1000, 1099, true, {0}, 1050},
        {"two intervals without skipping", 1000, 1100, false, {0}, 1100},
        {"two intervals with skipping", 1000, 1100, true, {1, 0}, 1100},
        {"ten-second stall", 1000, 11000, true, {1, 0}, 11000},
        {"wrap: one interval across 2^32", 0xFFFFFFF0u, 0x22u, false, {0}, 0x22u},
        {"wrap: below one interval across 2^32", 0xFFFFFFF0u, 0x10u, false, {}, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        pacer.Reset(c.start);
        Recorder r;
        int runs = pacer.Pace(c.now, 50, c.skipping, r.fn());
        EXPECT_EQ(r.updates, c.updates) << c.name;
        EXPECT_EQ(runs, static_cast<int>(c.updates.size())) << c.name;
        EXPECT_EQ(pacer.frameClock(), c.clockAfter) << c.name;
    }
}

TEST(FramePacer, SteadyClockKeepsTheRhythmAndAStallCostsAtMostTwo)
{
    os::FakeClock clock(0xFFFFFF00u); // crosses the wrap on the way
    FramePacer pacer;
    pacer.Reset(os::GetTickCount());
    Recorder r;
    // Passes every 10 ms for 1 s: exactly 20 updates, all drawing.
    for (int i = 0; i < 100; ++i) {
        clock.advance(10);
        pacer.Pace(os::GetTickCount(), 50, true, r.fn());
    }
    EXPECT_EQ(r.updates, std::vector<int>(20, 0));
    r.updates.clear();
    clock.advance(10000);
    pacer.Pace(os::GetTickCount(), 50, true, r.fn());
    pacer.Pace(os::GetTickCount(), 50, true, r.fn());
    EXPECT_EQ(r.updates, (std::vector<int>{1, 0}));
}

class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::ResetMessagesForTesting();
        seen.clear();
        os::SetWindowProc(&MessageLoopTest::Proc);
    }
    void TearDown() override { os::ResetMessagesForTesting(); }
    static intptr_t Proc(os::Message& m)
    {
        seen.push_back(m.id);
        return 0;
    }
    static std::vector<uint32_t> seen;
};
std::vector<uint32_t> MessageLoopTest::seen;

TEST_F(MessageLoopTest, QuitInABurstEndsThePassAtOnce)
{
    os::FakeClock clock(5000);
    os::PostMessage(os::msg::User + 1);
    os::PostMessage(os::msg::User + 2);
    os::PostQuitMessage(7);
    os::PostMessage(os::msg::User + 3);

    int afterEach = 0, polls = 0, updates = 0, code = -1;
    MainLoopPass pass{[&] { ++afterEach; }, [&] { ++polls; }, [&](int) { ++updates; }};
    FramePacer pacer;
    pacer.Reset(0); // a frame is long overdue
    EXPECT_FALSE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(code, 7);
    EXPECT_EQ(seen, (std::vector<uint32_t>{os::msg::User + 1, os::msg::User + 2}));
    EXPECT_EQ(afterEach, 2);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(updates, 0);
}

TEST_F(MessageLoopTest, TerminalSignalsPostQuit)
{
    os::InstallQuitSignals();
    for (int sig : {SIGINT, SIGTERM}) {
        os::PostMessage(os::msg::User + 1);
        std::raise(sig);
        int code = -1;
        EXPECT_FALSE(DrainMessageQueue(&code, nullptr)) << sig;
        EXPECT_EQ(code, 0);
        os::Message m;
        EXPECT_FALSE(os::PeekMessage(m)); // one quit per signal
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

TEST_F(MessageLoopTest, PassWithoutQuitDrainsPollsAndPaces)
{
    os::FakeClock clock(1000);
    os::PostMessage(os::msg::User + 1);
    int polls = 0;
    std::vector<int> updates;
    MainLoopPass pass{nullptr, [&] { ++polls; }, [&](int s) { updates.push_back(s); }};
    FramePacer pacer;
    pacer.Reset(1000);
    int code = -1;
    EXPECT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_TRUE(updates.empty());
    clock.advance(50);
    EXPECT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(seen, std::vector<uint32_t>{os::msg::User + 1});
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(updates, std::vector<int>{0});
    EXPECT_EQ(code, -1);
}

TEST_F(MessageLoopTest, IdlePassesSleepUntilTheFrameIsDue)
{
    // Without video the wait is a sleep, which the fake clock turns into time.
    os::FakeClock clock(1000);
    std::vector<uint32_t> updateTicks;
    int polls = 0;
    MainLoopPass pass{nullptr, [&] { ++polls; }, [&](int) { updateTicks.push_back(os::GetTickCount()); }};
    FramePacer pacer;
    pacer.Reset(1000);
    int code = -1;
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    // Each idle pass sleeps at most kMaxIdleWaitMs, so the connections are read
    // every 10 ms, and each frame runs when it is due, not later.
    EXPECT_EQ(clock.tick(), 1000u + 11 * kMaxIdleWaitMs);
    EXPECT_EQ(polls, 11);
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050, 1100}));
}

TEST_F(MessageLoopTest, WithoutAnOpenConnectionIdlePassesSleepUntilTheFrameIsDue)
{
    os::FakeClock clock(1000);
    std::vector<uint32_t> updateTicks;
    bool open = false;
    MainLoopPass pass{nullptr, [] {}, [&](int) { updateTicks.push_back(os::GetTickCount()); }, [&] { return open; }};
    FramePacer pacer;
    pacer.Reset(1000);
    int code = -1;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    // One sleep to each frame, the frame at the start of the pass after it.
    EXPECT_EQ(clock.tick(), 1200u);
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050, 1100, 1150}));
    // A connection opens: the loop reads it every kMaxIdleWaitMs again.
    open = true;
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1200u + kMaxIdleWaitMs);
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050, 1100, 1150, 1200}));
}

// With the connections' sockets named, an idle pass sleeps until the frame
// is due or a socket has traffic; a connection it cannot name brings back
// the short sleep.
TEST_F(MessageLoopTest, IdlePassesWakeForTheConnectionsTrafficInsteadOfPolling)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    os::FakeClock clock(1000);
    std::vector<uint32_t> updateTicks;
    bool named = true, wantWrite = false;
    MainLoopPass pass{nullptr, [] {}, [&](int) { updateTicks.push_back(os::GetTickCount()); }, [] { return true; },
                      [&](std::vector<os::WaitSocket>& out) {
                          out.push_back({pair[0], wantWrite});
                          return named;
                      }};
    FramePacer pacer;
    pacer.Reset(1000);
    int code = -1;
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1050u); // quiet socket: one sleep to the frame

    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1050u); // the frame ran, the waiting byte ended the sleep at once
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050}));

    char byte = 0;
    ASSERT_EQ(::read(pair[0], &byte, 1), 1);
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1100u);

    wantWrite = true; // bytes to send: a writable socket ends the sleep
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1100u);
    wantWrite = false;

    named = false; // a connection without a socket to wait on
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1100u + kMaxIdleWaitMs);
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050, 1100}));
    ::close(pair[0]);
    ::close(pair[1]);
}

// While the updates rest the pass sleeps to the rest's end, or to traffic,
// and the update after it runs at once; a connection it cannot name keeps
// the short sleeps and the frame's interval.
TEST_F(MessageLoopTest, ARestingPassSleepsToTheRestsEndOrTrafficThenUpdatesAtOnce)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    os::FakeClock clock(1000);
    std::vector<uint32_t> updateTicks;
    bool open = false, named = true;
    uint32_t rest = 0;
    MainLoopPass pass{nullptr, [] {}, [&](int) { updateTicks.push_back(os::GetTickCount()); }, [&] { return open; },
                      [&](std::vector<os::WaitSocket>& out) {
                          out.push_back({pair[0], false});
                          return named;
                      }};
    pass.restMs = [&] { return rest; };
    FramePacer pacer;
    pacer.Reset(1000);
    int code = -1;
    rest = 30; // shorter than the interval: no rest
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1050u);

    rest = 700;
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050}));
    EXPECT_EQ(clock.tick(), 1750u) << "one sleep to the rest's end";
    rest = 0;
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050, 1750})) << "the update after the rest at once, drawing";
    EXPECT_EQ(clock.tick(), 1800u);

    open = true; // a connection: its traffic ends the rest
    rest = 900;
    ASSERT_EQ(::write(pair[1], "x", 1), 1);
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1800u);
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(updateTicks, (std::vector<uint32_t>{1050, 1750, 1800, 1800}));
    char byte = 0;
    ASSERT_EQ(::read(pair[0], &byte, 1), 1);

    named = false; // a connection without a socket to wait on: no rest
    const size_t before = updateTicks.size();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1900u);
    EXPECT_EQ(std::vector<uint32_t>(updateTicks.begin() + static_cast<long>(before), updateTicks.end()),
              (std::vector<uint32_t>{1800, 1850}))
        << "the updates at their interval";
    ::close(pair[0]);
    ::close(pair[1]);
}

// A message another thread posts (the music's end of a song) ends a
// resting pass's sleep: the next pass takes it. Once taken, a rest sleeps
// to its end again.
TEST_F(MessageLoopTest, AnotherThreadsPostEndsARestingPassesSleep)
{
    using Clock = std::chrono::steady_clock;
    uint32_t rest = 5000;
    MainLoopPass pass{nullptr, [] {}, [](int) {}, [] { return false; }};
    pass.restMs = [&] { return rest; };
    FramePacer pacer;
    pacer.Reset(os::GetTickCount());
    int code = -1;
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        os::PostMessage(os::msg::MusicNotify);
    });
    const auto t0 = Clock::now();
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    const auto slept = Clock::now() - t0;
    poster.join();
    EXPECT_LT(slept, std::chrono::milliseconds(2500)) << "the post did not end the sleep";
    rest = 300;
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(seen, std::vector<uint32_t>{os::msg::MusicNotify});

    const auto t1 = Clock::now();
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_GE(Clock::now() - t1, std::chrono::milliseconds(250)) << "a taken post still ends sleeps";
}

TEST_F(MessageLoopTest, APassDoesNotSleepPastAnEarlierDueFrameOrAWaitingMessage)
{
    os::FakeClock clock(1000);
    FramePacer pacer;
    pacer.Reset(1000);
    int code = -1;
    bool postDuringPoll = false;
    MainLoopPass pass{nullptr, [&] {
                          if (postDuringPoll)
                              os::PostMessage(os::msg::User + 9);
                      },
                      [](int) {}};
    clock.set(1046); // 4 ms before the frame
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), 1050u);

    postDuringPoll = true; // a message arrives while the pass runs
    const uint32_t before = clock.tick();
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(clock.tick(), before);
    EXPECT_EQ(seen, std::vector<uint32_t>{});
    postDuringPoll = false;
    ASSERT_TRUE(RunMainLoopPass(pass, pacer, 50, false, &code));
    EXPECT_EQ(seen, std::vector<uint32_t>{os::msg::User + 9}); // taken at once by the next pass
}

TEST_F(MessageLoopTest, KeyTranslationPostsControlCharacters)
{
    os::Message down;
    down.id = os::msg::KeyDown;
    down.wParam = 0x0D; // Enter
    os::PostMessage(down);
    down.wParam = 'V';
    down.mods = os::kModCtrl;
    os::PostMessage(down);
    down.wParam = 'V';
    down.mods = 0;
    os::PostMessage(down);

    os::SetWindowProc([](os::Message& m) -> intptr_t {
        seen.push_back(m.id == os::msg::Char ? 0x10000 + m.wParam : m.id);
        return 0;
    });
    int code;
    EXPECT_TRUE(DrainMessageQueue(&code, nullptr));
    // Each key-down is followed at once by its character, ahead of the
    // queue's other keys.
    EXPECT_EQ(seen, (std::vector<uint32_t>{os::msg::KeyDown, 0x10000 + 13, os::msg::KeyDown, 0x10000 + 22,
                                           os::msg::KeyDown}));
}

std::vector<std::string> g_order;

TEST(ExitList, RunsInReverseOrderAndTheShutdownFlagStopsSongs)
{
    g_order.clear();
    shutdownSequenceStarted = 0;
    os::AtExit([] { g_order.push_back("report stop"); });
    os::AtExit([] { g_order.push_back("music shutdown"); });
    os::AtExit([] {
        g_order.push_back(MusicManager::PlaySong(8, 1, 0) == 0 && shutdownSequenceStarted ? "kill timer, no song"
                                                                                           : "song started");
    });
    os::AtExit(SetShutdownSequenceStarted); // registered last, runs first
    os::RunExitListForTesting();
    EXPECT_EQ(g_order, (std::vector<std::string>{"kill timer, no song", "music shutdown", "report stop"}));
    EXPECT_EQ(shutdownSequenceStarted, 1);
    shutdownSequenceStarted = 0;
}

TEST(StartupRules, DesktopSizeDecidesWindowResize)
{
    struct Case {
        int w, h;
        const char* gameplay;
        int allow, expect;
    } cases[] = {
        {640, 480, "640x480", 1, 0},  {800, 600, "640x480", 1, 1}, {800, 600, "800x600", 1, 0},
        {800, 600, "800x600", 0, 0},  {800, 600, "junk", 1, 1},    {1024, 768, "800x600", 1, 1},
        {1024, 768, "640x480", 0, 0}, {800, 600, nullptr, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopAllowsWindowResize(c.w, c.h, c.gameplay, c.allow), c.expect)
            << c.w << "x" << c.h << " " << (c.gameplay ? c.gameplay : "-");
}

} // namespace
