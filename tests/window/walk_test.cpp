// Walking with the right button held in the real program, and what a left
// click meanwhile does: played as Aldric on the default renderer, the demo
// shard beside the test hearing every request.
#include "support/window_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using kstest::WindowPlay;

void Rest(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Walk requests (0x02) the shard has received.
long WalkRequestsHeard(const demo::DemoShard& s)
{
    return std::count_if(s.received().begin(), s.received().end(),
                         [](const std::vector<uint8_t>& p) { return !p.empty() && p[0] == 0x02; });
}

// Skills queries (0x34 of type 5): one at the world entry, one from each
// press of the paperdoll's Skills button.
long SkillsQueriesHeard(const demo::DemoShard& s)
{
    return std::count_if(s.received().begin(), s.received().end(),
                         [](const std::vector<uint8_t>& p) { return p.size() >= 6 && p[0] == 0x34 && p[5] == 5; });
}

// Reads a count off the shard, under its lock.
long Heard(WindowPlay& play, long (*count)(const demo::DemoShard&))
{
    long n = 0;
    play.WaitForShard([&](const demo::DemoShard& s) { return (n = count(s)), true; }, 0);
    return n;
}

// The paperdoll open at the screen's right edge; a walk held with the right
// button; a left click on the paperdoll's Skills button meanwhile asks for
// the skills as it does at rest, and the walk ends when the right button
// is released.
TEST(RealWindowWalkTest, AClickDuringAWalkIsAClickAndTheReleaseEndsTheWalk)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = "opengl";
    WindowPlay play(options);
    ASSERT_TRUE(play.OpenTheFirstCharactersPaperdoll());
    kstest::XSession& hands = play.hands();

    const long queries = Heard(play, SkillsQueriesHeard);
    hands.MoveTo(200, 330);
    hands.Press(3);
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return WalkRequestsHeard(s) >= 2; }, 10000))
        << "the held button does not walk";
    hands.Click(597, 160); // Skills
    hands.MoveTo(200, 330);
    Rest(300);
    hands.Release(3);
    EXPECT_TRUE(play.WaitForShard([&](const demo::DemoShard& s) { return SkillsQueriesHeard(s) > queries; }, 5000))
        << "the click during the walk did not reach the button";
    Rest(500); // a step asked for before the release may still come
    const long before = Heard(play, WalkRequestsHeard);
    Rest(3000);
    EXPECT_EQ(Heard(play, WalkRequestsHeard), before) << "the walk ran on with no button held";
}

} // namespace
