// A quit signal ends the real program whatever it shows: here while the
// system box of a game error (0x53 code 1 in the world) waits for a click.
// Played as Aldric on the demo shard beside the test.
#include "os/process.h"
#include "support/window_play.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace {

using kstest::WindowPlay;

// Whether a process that pid started is there (the one that shows a box).
bool HasChild(pid_t pid) { return !os::ChildProcesses(pid).empty(); }

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

TEST(RealWindowQuitTest, ASignalWhileTheGameErrorBoxIsUpEndsTheClientWithItsDesktopSaved)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = "software";
    WindowPlay play(options);
    ASSERT_TRUE(play.PlayTheFirstCharacter());
    const std::string desktop = play.InstallFile("Desktop/demo/Demo Shard/Aldric/desktop.kss");
    std::filesystem::remove(desktop);

    play.WithShard([](demo::DemoShard& s) { s.SendAsIs({{0x53, 0x01}}); });
    ASSERT_TRUE(WaitFor([&] { return HasChild(play.pid()); }, 10000)) << "no box came up";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(HasChild(play.pid())) << "the box went by itself";

    ::kill(play.pid(), SIGTERM);
    EXPECT_EQ(play.WaitForExit(10000), 0) << "the signal was not honoured while the box was up";
    EXPECT_TRUE(std::filesystem::exists(desktop)) << desktop;
    std::ifstream report(play.ReportFile());
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Character does not exist."), std::string::npos);
    EXPECT_NE(text.find("CApp::shutdown: begin."), std::string::npos);
}

} // namespace
