// The program a person runs, in a real X server: the `kestrava` binary on a
// fresh demo install, played through the X server alone on each renderer,
// its window read back from the server at every stage and compared with the
// goldens in tests/golden/window/. Runs where $KS_TEST_XDISPLAY names an X
// server (scripts/test starts an Xvfb for it); skipped elsewhere.
#include "support/window_play.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kstest::WindowPlay;

class RealWindowTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealWindowTest, APlayerLogsInWalksTalksSwitchesToFullScreenAndLogsOut)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = GetParam();
    options.moveLimit = 5;
    WindowPlay play(options);
    std::string why;
    ASSERT_TRUE(play.Start(&why)) << why;
    kstest::XSession& hands = play.hands();

    ASSERT_TRUE(play.Shows("login"));
    hands.Click(430, 357);
    hands.Type("demo");
    hands.Click(430, 397);
    hands.Type("demo");
    hands.Key("Return");

    ASSERT_TRUE(play.Shows("shards"));
    hands.Click(265, 108);
    hands.Click(621, 456);

    ASSERT_TRUE(play.Shows("characters"));
    hands.Click(335, 163);
    hands.Click(621, 456);

    // The whole view, as the back buffer holds it.
    ASSERT_TRUE(play.Shows("world"));
    EXPECT_TRUE(play.ShowsItsBackBuffer());

    // Five steps with the right button held: the view scrolls by the ring.
    hands.MoveTo(420, 300);
    hands.Press(3);
    const bool walked = play.WaitForShard([](const demo::DemoShard& s) { return s.moves() >= 5; }, 15000);
    hands.Release(3);
    ASSERT_TRUE(walked) << "the player did not walk five steps";
    ASSERT_TRUE(play.Shows("walked"));
    EXPECT_TRUE(play.ShowsItsBackBuffer());

    hands.DoubleClick(320, 210);
    ASSERT_TRUE(play.Shows("paperdoll"));

    // The typed line shows before Enter, the bubble after it.
    hands.MoveTo(600, 440);
    hands.Type("hello");
    ASSERT_TRUE(play.Shows("typed"));
    hands.Key("Return");
    ASSERT_TRUE(play.Shows("said"));

    hands.Key("Return", {"Alt_L"});
    ASSERT_TRUE(play.Shows("full_screen"));
    hands.Key("Return", {"Alt_L"});
    ASSERT_TRUE(play.Shows("windowed"));
    EXPECT_TRUE(play.ShowsItsBackBuffer());

    // Log Out on the paperdoll asks first; OK leads back to the main menu,
    // whose Quit ends the program.
    hands.Click(597, 108);
    ASSERT_TRUE(play.Shows("log_out_prompt"));
    hands.Click(349, 270);
    ASSERT_TRUE(play.Shows("main_menu"));
    hands.Click(595, 15);
    EXPECT_EQ(play.WaitForExit(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, RealWindowTest, ::testing::Values("opengl", "software"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
