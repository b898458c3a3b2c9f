// Carrying things in the real program: piles from the chest by the start
// dropped on the paperdoll, a fight picked with a wanderer, windows shrunk to
// their small pictures. Played as Aldric on the OpenGL and the software
// renderer, the demo shard beside the test hearing every request; the window
// read back from the X server at each stage.
#include "support/install_misses.h"
#include "support/window_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::WindowPlay;

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A press on a pile in a window and a move away: the amount picker opens for
// it; the amount typed (none: all of it) and Enter put it on the pointer.
void LiftFromWindow(kstest::XSession& hands, int x, int y, const char* amount)
{
    hands.MoveTo(x, y);
    hands.Press(1);
    Wait(100);
    hands.MoveTo(x + 8, y + 8);
    Wait(300);
    hands.MoveTo(x + 40, y + 60);
    hands.Release(1);
    Wait(500);
    hands.Type(amount);
    hands.Key("Return");
    Wait(500);
}

// Drops on the player as the shard got them (0x08 with the player's serial).
int DropsOnThePlayer(const demo::DemoShard& s)
{
    const uint32_t p = demo::DemoShard::kPlayerSerial;
    return static_cast<int>(std::count_if(s.received().begin(), s.received().end(), [&](const std::vector<uint8_t>& r) {
        return r.size() == 14 && r[0] == 0x08 &&
               (uint32_t(r[10]) << 24 | uint32_t(r[11]) << 16 | uint32_t(r[12]) << 8 | r[13]) == p;
    }));
}

// Whether the shard keeps the item in the player's backpack.
bool InThePack(const demo::DemoShard& s, uint32_t serial)
{
    const demo::DemoShard::Item* item = s.item(serial);
    return item && item->container == demo::DemoShard::kBackpackSerial;
}

constexpr uint32_t kGems = 0x40001004, kCoins = 0x40001005;
// The paperdoll's figure (its trousers) and its backpack, the window at the
// screen's right edge.
constexpr int kFigureX = 462, kFigureY = 200, kPackX = 500, kPackY = 85;

// By the chest, with the paperdoll open: whatever is dropped on the figure
// reaches the shard as a drop on the player, which puts it in the backpack,
// and the drag ends. The gems are split first: the part left in the chest,
// lifted in its turn, leaves nothing of itself painted there. The coins are
// pressed where two coins meet. The backpack then shows all of it.
class RealWindowDropTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealWindowDropTest, PilesDroppedOnThePaperdollsFigureGoIntoTheBackpack)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = GetParam();
    options.moveLimit = 5;
    WindowPlay play(options);
    ASSERT_TRUE(play.PlayTheFirstCharacter());
    kstest::XSession& hands = play.hands();
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("world"));

    // Five steps north (drawn up-right): the chest within reach.
    hands.MoveTo(430, 100);
    hands.Press(3);
    const bool walked = play.WaitForShard([](const demo::DemoShard& s) { return s.moves() >= 5; }, 15000);
    hands.Release(3);
    ASSERT_TRUE(walked) << "the player did not walk five steps";
    Wait(600);
    hands.DoubleClick(428, 268); // the chest
    Wait(800);
    hands.DoubleClick(320, 205); // the player: the paperdoll
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("drop_chest"));

    // One of the three gems on the figure.
    LiftFromWindow(hands, 116, 106, "1");
    hands.Click(kFigureX, kFigureY);
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return InThePack(s, kGems); }, 10000))
        << "the shard heard no drop of the gem on the player";

    // The two left where the three lay, taken whole: the chest shows no gem.
    LiftFromWindow(hands, 116, 106, "");
    hands.MoveTo(kFigureX, kFigureY);
    ASSERT_TRUE(play.Shows("drop_gems_carried"));
    hands.Click(kFigureX, kFigureY);
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return DropsOnThePlayer(s) == 2; }, 10000));

    // The coins, pressed between two of them.
    LiftFromWindow(hands, 149, 100, "");
    hands.Click(kFigureX, kFigureY);
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return InThePack(s, kCoins); }, 10000))
        << "the coins were not lifted, or their drop on the player not heard";

    hands.DoubleClick(kPackX, kPackY);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("drop_backpack"));
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return DropsOnThePlayer(s) == 3; }, 0));

    // The journal shrunk, brought back and shrunk again after the skills
    // window was: the two small pictures stand apart.
    hands.Click(597, 134); // the paperdoll's Journal: the journal at 0,0
    Wait(800);
    hands.Click(137 + 5, 4);
    Wait(600);
    hands.DoubleClick(16 + 20, 16 + 10);
    Wait(800);
    hands.Click(597, 160); // Skills: the window at 100,100
    Wait(1500);
    hands.Click(100 + 137 + 5, 100 + 4);
    Wait(600);
    hands.Click(137 + 5, 4);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("drop_minimized"));
    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

// War by the held Tab, then a double click on a wanderer: the program asks
// first (she is innocent), yes sends the attack, and the shard's answer makes
// her the combatant, whose bar shows under her.
TEST_P(RealWindowDropTest, AnAttackOnAWandererShowsHerAsTheCombatant)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = GetParam();
    WindowPlay play(options);
    ASSERT_TRUE(play.PlayTheFirstCharacter());
    kstest::XSession& hands = play.hands();
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("world"));

    hands.Hold("Tab", true);
    ASSERT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            return std::any_of(s.received().begin(), s.received().end(),
                               [](const std::vector<uint8_t>& p) { return p.size() == 5 && p[0] == 0x72 && p[1]; });
        },
        10000));
    Wait(500);
    hands.DoubleClick(56, 205);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("attack_prompt"));
    hands.Click(349, 270); // yes
    EXPECT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            return std::any_of(s.received().begin(), s.received().end(),
                               [](const std::vector<uint8_t>& p) { return p.size() == 5 && p[0] == 0x05; });
        },
        10000))
        << "no attack request";
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("attack_combatant"));
    hands.Hold("Tab", false);
}

INSTANTIATE_TEST_SUITE_P(Renderers, RealWindowDropTest, ::testing::Values("opengl", "software"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
