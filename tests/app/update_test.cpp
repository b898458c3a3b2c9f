/*
 * Drives CApp::Update with a fake clock and checks which frame steps ran, in what order, and what
 * became of the counters kept in CApp. The fixture replaces the real steps with recorders that
 * append a name to one shared log, so a test advances the clock, calls Update and then compares
 * the log or counts a name in it. Two groups of steps appear, a gump tier and a slower world tier,
 * beside work timed by the second, such as the game clock and the keep-alive. A test that needs
 * other steps installs its own set after SetUp has run.
 */
#include "wire/clientsock.h"
#include "os/clock.h"
#include "core/config.h"
#include "support/net_app.h"
#include "core/app.h"
#include "session/macros.h"
#include "app/update.h"
#include "core/framedemand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

// The recorders capture nothing, so they reach the log through the global.
void Record(const char* what) { g_calls.emplace_back(what); }

FrameSteps RecordingSteps()
{
    FrameSteps s;
    s.mouseUpdate = [] { Record("mouse"); };
    s.gumpUpdate = [] { Record("gumps"); };
    s.expireOverheadTexts = [] { Record("expire"); };
    s.flushSpeechQueue = [] { Record("speech"); };
    s.followWalkPath = [] { Record("path"); };
    s.musicUpdate = [] { Record("music"); };
    s.soundUpdate = [] { Record("sound"); };
    s.walkerAnimate = [] { Record("animate"); };
    s.updateMovement = [] { Record("movement"); };
    s.weatherUpdate = [] { Record("weather"); };
    s.updateMacro = [] { Record("macro"); };
    s.macroLockoutTick = [] { Record("lockout"); };
    s.reloadView = [] { Record("reload"); };
    s.drawGameFrame = [] { Record("draw"); };
    s.sendKeepAlive = [] { Record("ping"); };
    s.saveSettings = [] { Record("save"); };
    // Answering false lets Update go on to the restore request, which is why "restore" shows up in
    // the log; the question itself is not recorded.
    s.restoreDone = [] { return false; };
    s.sendNextRestoreRequest = [] { Record("restore"); };
    return s;
}

// Counts since the log was last cleared, so a test that does not clear it again sees totals that
// include its first Update.
int Count(const char* what)
{
    int n = 0;
    for (auto& c : g_calls)
        n += c == what;
    return n;
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUpdateForTesting();
        ResetConfigForTesting();
        SetFrameSteps(RecordingSteps());
        g_calls.clear();
        CApp::loggedIn = 0;
    }
    void TearDown() override
    {
        ResetUpdateForTesting();
        ResetConfigForTesting();
        kstest::ResetNetworkGlobals();
        CApp::loggedIn = 0;
    }

    // The starting tick in milliseconds and the starting wall time in seconds, as the first Update
    // stamps them into frameTick and frameTime.
    os::FakeClock clock{100000, 2000000000};
};

TEST_F(UpdateTest, TheTiersRunInTheirOrder)
{
    CApp::Update(0);
    // No "ping" is expected here, because SetUp leaves the client logged out.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"mouse", "gumps", "expire", "speech", "path", "music", "sound",
                                                 "animate", "movement", "weather", "macro", "lockout", "reload",
                                                 "draw", "save", "restore"}));
    EXPECT_EQ(CApp::frameTick, 100000u);
    EXPECT_EQ(CApp::frameTime, 2000000000);
}

TEST_F(UpdateTest, CallsFiftyMillisecondsApartRunTheWorldTierEverySecondCall)
{
    // The calls fall at 0, 50, ... 450 ms; the world tier runs at 0, 100, 200, 300 and 400, as 50
    // ms is too short a gap for it.
    for (int i = 0; i < 10; ++i) {
        CApp::Update(0);
        clock.advance(50);
    }
    EXPECT_EQ(Count("mouse"), 10);
    EXPECT_EQ(Count("gumps"), 10);
    EXPECT_EQ(Count("weather"), 5);
    EXPECT_EQ(Count("draw"), 5);
    EXPECT_EQ(Count("save"), 5); // the settings files' saver looks in with the world tier
}

// A time a window source names (a bubble's end, a tooltip) is asked for in
// the gump tier; a pass that runs only the world tier keeps it, so the rest
// after it still ends then.
TEST_F(UpdateTest, APassOfTheWorldTierAloneKeepsTheTimesTheGumpTierNamed)
{
    FrameSteps s = RecordingSteps();
    s.gumpUpdate = [] { FrameDemand::AskFrameAt(100000 + 120); };
    s.restoreDone = [] { return true; };
    SetFrameSteps(s);
    FrameDemand::Reset();
    CApp::Update(0); // both tiers at 100000
    clock.advance(50);
    CApp::Update(0); // the gump tier alone
    clock.advance(30);
    CApp::Update(0); // a wake at 100080: the world tier alone
    // The bubble ends at 100120, so 40 ms remain at 100080. Had the world pass dropped the time,
    // the rest would not end there.
    EXPECT_EQ(FrameRestMs(100080), 40u);
    FrameDemand::Reset();
}

TEST_F(UpdateTest, CallsTenMillisecondsApartRunNeitherTier)
{
    CApp::Update(0);
    g_calls.clear();
    clock.advance(10);
    // Moves only the wall time, to show that both stamps are renewed even when no tier is due.
    clock.setWall(2000000007);
    CApp::Update(0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(CApp::frameTick, 100010u);
    EXPECT_EQ(CApp::frameTime, 2000000007);
}

TEST_F(UpdateTest, CatchUpInTheSameMillisecondDrawsNothing)
{
    CApp::Update(0);
    clock.advance(500);
    g_calls.clear();
    // A call that skips drawing still uses up the world tier's turn, so the next one in the same
    // millisecond finds nothing due. The 500 ms gap is not made up with several passes either.
    CApp::Update(1);
    CApp::Update(0);
    EXPECT_EQ(Count("draw"), 0);
    EXPECT_EQ(Count("weather"), 1);
    EXPECT_EQ(Count("macro"), 1);
    EXPECT_EQ(Count("mouse"), 1);
    // 75 ms after the last world pass is still too early; the 76th makes it due.
    clock.advance(75);
    CApp::Update(0);
    EXPECT_EQ(Count("draw"), 0);
    clock.advance(1);
    CApp::Update(0);
    EXPECT_EQ(Count("draw"), 1);
}

TEST_F(UpdateTest, TheTickWrapKeepsTheRhythm)
{
    clock.set(0xFFFFFFFFu - 60);
    CApp::Update(0);
    g_calls.clear();
    clock.advance(50); // wraps past zero
    CApp::Update(0);
    EXPECT_EQ(Count("mouse"), 1);
    EXPECT_EQ(Count("draw"), 0);
    // From 10 below the highest tick, 50 more lands on 39. The gap since the first call must still
    // come out as 100 ms, which a plain comparison of ticks would get wrong.
    clock.advance(50);
    CApp::Update(0);
    EXPECT_EQ(Count("draw"), 1);
}

TEST_F(UpdateTest, GameClockRollsOverAtMidnightAndStepsOncePerCall)
{
    CApp::Update(0); // takes the first second stamp
    CApp::gameClockHour = 23;
    CApp::gameClockMinute = 59;
    // Second 19 is the last of a game minute, so one step carries through the minute and the hour
    // to 0:00:00.
    CApp::gameClockSecond = 19;
    clock.advance(960);
    CApp::Update(0);
    EXPECT_EQ(CApp::gameClockSecond, 19);
    // 960 + 40 ms completes the second. The world tier ran only 40 ms before, so the step does not
    // wait for it.
    clock.advance(40);
    CApp::Update(0);
    EXPECT_EQ(CApp::gameClockHour, 0);
    EXPECT_EQ(CApp::gameClockMinute, 0);
    EXPECT_EQ(CApp::gameClockSecond, 0);
    EXPECT_EQ(Count("expire"), 2);

    clock.advance(5000); // a stall: one step only
    CApp::Update(0);
    EXPECT_EQ(CApp::gameClockSecond, 1);
}

TEST_F(UpdateTest, SpeechBudgetDrainsAtTheSpamLimitAndNeverBelowZero)
{
    CApp::Update(0);
    configSettings().spamLimit = 30;
    CApp::speechBudget = 10;
    CApp::speechBudgetTick = clock.tick();
    // 30 a second for 500 ms is 15, more than the 10 left, so the budget stops at 0.
    clock.advance(500);
    CApp::Update(0);
    EXPECT_EQ(CApp::speechBudget, 0);
    EXPECT_EQ(CApp::speechBudgetTick, clock.tick());

    CApp::speechBudget = 40;
    // 100 ms at 30 a second takes 3 from 40.
    clock.advance(100);
    CApp::Update(0);
    EXPECT_EQ(CApp::speechBudget, 37);
}

TEST_F(UpdateTest, ASmallSpamLimitStillDrainsTheBudget)
{
    configSettings().spamLimit = 5; // 0.5 characters per 100 ms tick
    CApp::Update(0);
    CApp::speechBudget = 3;
    CApp::speechBudgetTick = clock.tick();
    // Six calls of 0.5 make exactly 3. The halves must be carried from call to call; rounding each
    // one down would never drain anything.
    for (int i = 0; i < 6; ++i) {
        clock.advance(100);
        CApp::Update(0);
    }
    EXPECT_EQ(CApp::speechBudget, 0);
}

TEST_F(UpdateTest, ALimitOfZeroOrBelowDrainsNothing)
{
    for (int limit : {0, -7}) {
        configSettings().spamLimit = limit;
        CApp::speechBudget = 12;
        clock.advance(1000);
        CApp::Update(0);
        EXPECT_EQ(CApp::speechBudget, 12) << limit;
    }
}

TEST_F(UpdateTest, ALongStallDrainsWithoutOverflow)
{
    configSettings().spamLimit = 30;
    CApp::speechBudget = 25;
    CApp::speechBudgetTick = clock.tick();
    // 200,000,000 ms times 30 is 6,000,000,000, beyond the 4,294,967,295 that 32 bits hold.
    clock.advance(200000000); // 200,000 s: 32-bit products would wrap
    CApp::Update(0);
    EXPECT_EQ(CApp::speechBudget, 0);
}

TEST_F(UpdateTest, KeepAliveGoesOutSixtyOneSecondsAfterTheLoginAndNeverWhileLoggedOut)
{
    for (int s = 0; s < 200; ++s) {
        clock.advance(1000); // one wall-clock second too
        CApp::Update(0);
    }
    EXPECT_EQ(Count("ping"), 0);

    // The 200 logged-out seconds do not count towards the 61, so the first ping is due a full
    // interval after this.
    CApp::loggedIn = 1;
    for (int s = 0; s < 60; ++s) {
        clock.advance(1000); // one wall-clock second too
        CApp::Update(0);
    }
    EXPECT_EQ(Count("ping"), 0);
    clock.advance(1000);
    CApp::Update(0);
    EXPECT_EQ(Count("ping"), 1);
    // The next one 61 s later.
    for (int s = 0; s < 60; ++s) {
        clock.advance(1000);
        CApp::Update(0);
    }
    EXPECT_EQ(Count("ping"), 1);
    clock.advance(1000);
    CApp::Update(0);
    EXPECT_EQ(Count("ping"), 2);
}

TEST_F(UpdateTest, AGameConnectionRunsTheKeepAliveClock)
{
    CClientSock* sock = new CClientSock();
    CApp::pClientSock = sock;
    EXPECT_FALSE(KeepAliveActive());
    // The client is not logged in here, so the game connection alone turns the keep-alive on.
    sock->m_gameConnection = 1;
    EXPECT_TRUE(KeepAliveActive());
}

TEST_F(UpdateTest, TheDefaultKeepAliveSendsAPingOnTheCurrentConnection)
{
    SetFrameSteps(DefaultFrameSteps());
    CClientSock* sock = new CClientSock();
    CApp::pClientSock = sock;
    CApp::loggedIn = 1;
    // Only the wall time moves, as the ping is timed by it and not by the tick.
    clock.setWall(clock.wall() + 61);
    CApp::Update(1);
    // The socket is not connected, and the two bytes are looked for in its send buffer.
    ASSERT_EQ(sock->m_sendCount, 2);
    EXPECT_EQ(sock->m_sendBuf[0], 0x73);
    EXPECT_EQ(sock->m_sendBuf[1], 0x00);
}

TEST_F(UpdateTest, SkippedDrawingStillRunsTheWorld)
{
    CApp::loggedIn = 1;
    clock.setWall(clock.wall() + 100);
    macroArmLockout = 2;
    SetFrameSteps([] {
        FrameSteps s = RecordingSteps();
        // Puts the real lockout step among the recorders, so that its countdown can be seen in
        // macroArmLockout.
        s.macroLockoutTick = DefaultFrameSteps().macroLockoutTick;
        return s;
    }());
    CApp::Update(1);
    EXPECT_EQ(Count("draw"), 0);
    EXPECT_EQ(Count("reload"), 1); // a season's reload waits for no drawn frame
    EXPECT_EQ(Count("macro"), 1);
    EXPECT_EQ(Count("weather"), 1);
    EXPECT_EQ(Count("movement"), 1);
    EXPECT_EQ(Count("ping"), 1);
    EXPECT_EQ(macroArmLockout, 1);
    // Two more world passes, each at the smallest gap that makes one due: the first takes the
    // lockout from 1 to 0 and the second must leave it there.
    clock.advance(76);
    CApp::Update(1);
    clock.advance(76);
    CApp::Update(1);
    EXPECT_EQ(macroArmLockout, 0);
}

TEST_F(UpdateTest, NoRestoreRequestOnceTheRestoreIsDone)
{
    FrameSteps s = RecordingSteps();
    s.restoreDone = [] { return true; };
    SetFrameSteps(s);
    CApp::Update(0);
    EXPECT_EQ(Count("restore"), 0);
}

} // namespace
