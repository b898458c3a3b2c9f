// The game area's picture in a real X server: full screen and a window
// larger than the game area, on each renderer.
#include "support/temp_dir.h"
#include "support/window_play.h"

#include "demo/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::WindowPlay;

void Linger(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The black pixels of the screen in the rectangle, or -1 when it cannot be read.
int BlackIn(kstest::XSession& hands, int x0, int y0, int x1, int y1, kstest::ScreenPicture* screen)
{
    if (!hands.Grab(screen))
        return -1;
    int black = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, screen->height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, screen->width); ++x)
            black += screen->pixels[static_cast<size_t>(y) * static_cast<size_t>(screen->width) + static_cast<size_t>(x)] == 0;
    return black;
}

class RealWindowDisplayTest : public ::testing::TestWithParam<const char*> {};

// A character whose game area is 800 x 600 opens the options' display page,
// applies it, picks 640 x 480, logs out and in and goes full screen: the
// game area fills the screen, and the resolution of full screen stays the
// one the player never changed.
TEST_P(RealWindowDisplayTest, AGameAreaMadeSmallerFillsTheFullScreen)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = GetParam();
    options.installFiles = {{"Desktop/demo/Demo Shard/Aldric/ks.cfg", "GamePlayWindowSize=800x600\n"}};
    WindowPlay play(options);
    ASSERT_TRUE(play.PlayTheFirstCharacter());
    kstest::XSession& hands = play.hands();
    Linger(1500);

    // The paperdoll's Options, the Display tab: Apply as it is, then 640 x 480 and OK.
    hands.DoubleClick(400, 270);
    Linger(1000);
    hands.Click(757, 81);
    Linger(1000);
    hands.Click(690, 200);
    Linger(500);
    hands.Click(377, 476); // Apply
    Linger(500);
    hands.Click(399, 327); // the restart notice
    Linger(500);
    hands.Click(158, 190); // 640x480
    hands.Click(572, 476); // OK
    Linger(800);
    hands.Click(399, 327);
    Linger(500);

    // Log Out, OK, and in again.
    hands.Click(757, 108);
    Linger(800);
    hands.Click(429, 329);
    ASSERT_TRUE(play.Shows("main_menu"));
    for (int fieldY : {357, 397}) {
        hands.Click(430, fieldY);
        for (int i = 0; i < 12; ++i)
            hands.Key("BackSpace");
        hands.Type("demo");
    }
    hands.Key("Return");
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.loginAttempts() == 2; }, 10000));
    Linger(1500);
    hands.Click(265, 108);
    Linger(1500);
    hands.Click(335, 163);
    hands.Click(621, 456);
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000));
    Linger(1500);

    hands.Key("Return", {"Alt_L"});
    kstest::ScreenPicture screen;
    for (int i = 0; i < 100 && (!hands.Grab(&screen) || screen.width <= 640); ++i)
        Linger(50);
    ASSERT_GT(screen.width, 640) << "no full screen";
    Linger(1000);
    hands.MoveTo(screen.width / 2, screen.height / 8);
    Linger(300);
    // The 640 x 480 frame scaled to the screen: the meadow reaches the
    // bottom right corner (within the letterbox, at most an eighth of a side).
    // A loaded machine may take a while to show it: looked at until it does
    // or 10 s passed.
    const int x0 = screen.width * 7 / 8, y0 = screen.height * 3 / 4, y1 = screen.height * 7 / 8;
    const int width = screen.width;
    int black = -1;
    for (int i = 0; i < 100 && (black = BlackIn(hands, x0, y0, width, y1, &screen)) != 0; ++i)
        Linger(100);
    EXPECT_EQ(black, 0) << "black beside the game area in a " << screen.width << "x" << screen.height << " screen";

    for (const char* file : {"ks.cfg", "Desktop/demo/Demo Shard/Aldric/ks.cfg"}) {
        const std::vector<uint8_t> bytes = kstest::ReadFileBytes(play.InstallFile(file));
        ASSERT_FALSE(bytes.empty()) << file << " was not written";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("FullScreenRes="), std::string::npos) << file;
    }
    for (const std::string& w : play.ReportWarnings())
        EXPECT_EQ(w.find("FullScreenRes"), std::string::npos) << w;
}

// The window made larger than the game area: the game area fills it as
// full screen does, scaled with its shape kept and black beside it, and a
// double click on the player where the window shows him reaches him.
TEST_P(RealWindowDisplayTest, AWindowLargerThanTheGameAreaShowsItScaled)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = GetParam();
    WindowPlay play(options);
    ASSERT_TRUE(play.PlayTheFirstCharacter());
    kstest::XSession& hands = play.hands();
    ASSERT_TRUE(play.Shows("world"));

    // 1000 x 600: the 640 x 480 frame at 5/4, 800 x 600 between bars of 100.
    hands.Resize(1000, 600);
    kstest::ScreenPicture screen;
    for (int i = 0; i < 100 && (!hands.Grab(&screen) || screen.width != 1000); ++i)
        Linger(50);
    ASSERT_EQ(screen.width, 1000);
    ASSERT_EQ(screen.height, 600);
    hands.MoveTo(500, 20);
    Linger(1000);
    for (int i = 0; i < 90 && BlackIn(hands, 100, 300, 900, 600, &screen) != 0; ++i)
        Linger(100);
    EXPECT_EQ(BlackIn(hands, 0, 0, 100, 600, &screen), 100 * 600) << "the left bar";
    EXPECT_EQ(BlackIn(hands, 900, 0, 1000, 600, &screen), 100 * 600) << "the right bar";
    EXPECT_EQ(BlackIn(hands, 100, 300, 900, 600, &screen), 0) << "the meadow fills the frame's lower half";

    hands.DoubleClick(100 + 320 * 5 / 4, 205 * 5 / 4);
    EXPECT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            return std::any_of(s.received().begin(), s.received().end(),
                               [](const std::vector<uint8_t>& p) { return !p.empty() && p[0] == 0x06; });
        },
        10000))
        << "the double click on the player asked to use nothing";
}

INSTANTIATE_TEST_SUITE_P(Renderers, RealWindowDisplayTest, ::testing::Values("opengl", "software"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
