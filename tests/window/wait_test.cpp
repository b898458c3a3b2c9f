// The main loop's wait on a real X server: it sleeps on the X connection
// until input comes, another thread posts or the time-out passes. Runs where
// $KS_TEST_XDISPLAY names an X server; skipped elsewhere.
#include "os/messages.h"
#include "os/window.h"
#include "support/scoped_env.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// SDL's X video start leaves the session bus's connection, as in the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }
#endif

namespace {

using Clock = std::chrono::steady_clock;

double WaitMs(uint32_t timeoutMs, bool* woke)
{
    const auto t0 = Clock::now();
    *woke = os::WaitNativeEvent(timeoutMs);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes every waiting event; true once a wait of quietMs passed without one.
bool SettleQuiet(uint32_t quietMs)
{
    for (int i = 0; i < 20; ++i) {
        os::Message m;
        while (os::PeekMessage(m)) {
        }
        bool woke = false;
        WaitMs(quietMs, &woke);
        if (!woke)
            return true;
    }
    return false;
}

TEST(XWaitTest, TheWaitSleepsOnTheXConnectionUntilInputAPostOrTheTimeOut)
{
    const char* display = std::getenv("KS_TEST_XDISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X server ($KS_TEST_XDISPLAY)";
    kstest::ScopedEnv driver("SDL_VIDEODRIVER", "x11"), screen("DISPLAY", display);
    ASSERT_TRUE(os::InitVideo());
    ASSERT_TRUE(os::CreateMainWindow("wait", 200, 150, [](os::Message&) -> intptr_t { return 0; }));
    os::ShowMainWindow(true);
    kstest::XSession hands(display);
    ASSERT_TRUE(hands.ok());
    ASSERT_TRUE(hands.FindWindow(::getpid(), 5000));
    hands.MoveTo(190, 140);
    ASSERT_TRUE(SettleQuiet(300)) << "the window's start-up events do not stop";

    // No input: the whole time-out, asleep.
    bool woke = true;
    const double quiet = WaitMs(600, &woke);
    EXPECT_FALSE(woke);
    EXPECT_GE(quiet, 590.0);
    EXPECT_LT(quiet, 3000.0);

    // The pointer moves over the window: the wait ends well before its time-out.
    hands.MoveTo(20, 20);
    const double moved = WaitMs(10000, &woke);
    EXPECT_TRUE(woke);
    EXPECT_LT(moved, 5000.0);
    os::Message m;
    bool sawMove = false;
    while (os::PeekMessage(m))
        sawMove = sawMove || m.id == os::msg::MouseMove;
    EXPECT_TRUE(sawMove);

    // Another thread posts a message: the wait on the X connection ends.
    ASSERT_TRUE(SettleQuiet(300));
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        os::PostMessage(os::msg::User + 1);
    });
    const double posted = WaitMs(10000, &woke);
    poster.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(posted, 5000.0);
    bool sawPost = false;
    while (os::PeekMessage(m))
        sawPost = sawPost || m.id == os::msg::User + 1;
    EXPECT_TRUE(sawPost);

    os::DestroyMainWindow();
    os::ResetMessagesForTesting();
    os::ShutdownVideo();
}

} // namespace
