// The program a person runs, in a real X server: the `kestrava` binary on a
// fresh demo install, played through the X server alone on each renderer,
// its window read back from the server at every stage and compared with the
// goldens in tests/golden/window/. Runs where $KS_TEST_XDISPLAY names an X
// server (scripts/test starts an Xvfb for it); skipped elsewhere.
#include "support/install_misses.h"
#include "support/window_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::WindowPlay;

// A click, then the pointer resting where it hides nothing, and the stage shown.
::testing::AssertionResult ClickShows(WindowPlay& play, int x, int y, int restX, int restY, const std::string& stage)
{
    play.hands().Click(x, y);
    play.hands().MoveTo(restX, restY);
    return play.Shows(stage);
}

// The program on one renderer, started and logged in up to the character list.
::testing::AssertionResult StartAtTheCharacterList(WindowPlay& play)
{
    std::string why;
    if (!play.Start(&why))
        return ::testing::AssertionFailure() << why;
    return play.LogInToTheCharacterList();
}

WindowPlay::Options Software()
{
    WindowPlay::Options options;
    options.renderer = "software";
    return options;
}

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

    ASSERT_TRUE(play.LogInToTheCharacterList());
    // New, a profession group, back twice: the selection has the keys again,
    // and Enter plays the character chosen.
    hands.Click(235, 361);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_profession"));
    hands.Click(559, 131);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the group's level opens
    hands.Click(597, 456);
    hands.MoveTo(265, 108);
    ASSERT_TRUE(play.Shows("characters"));
    hands.Key("Return");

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
    // From the start-up on, no file of the demo install was missed.
    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

// A new player makes a character, walks one way after the other round the
// eight directions with the pointer, holds Tab for war, opens the status
// window and shrinks it to its bar, opens, shrinks and closes the skills
// window, and works a help-queue page through its pop-up menu. One renderer: the pictures are the
// same on both, and the test above plays each.
TEST(RealWindowCreationTest, ANewCharacterWalksEveryWayGoesToWarAndShowsItsStatusBar)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay play(Software());
    ASSERT_TRUE(StartAtTheCharacterList(play));
    kstest::XSession& hands = play.hands();

    // New; the warrior, then the swordsman; the name; the first city.
    hands.Click(235, 361);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_profession"));
    hands.Click(559, 131);
    hands.Click(559, 131);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_skills"));
    // The appearance screen starts with random clothes' colours: no
    // picture of it, a moment for it to open instead.
    hands.Click(621, 456);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    hands.Click(355, 80);
    hands.Type("Tester");
    // The shirt's and the trousers' colours chosen, so that the new
    // character looks the same at every run: each panel opens its grid,
    // a cell of the grid is the colour.
    for (int panelY : {185 + 20, 230 + 20}) {
        hands.Click(555, panelY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hands.Click(495, 150);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    hands.Click(621, 456);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_city"));
    // A city's dot chooses it as its name does: the one dot apart from its
    // name, then the first city's dot again.
    ASSERT_TRUE(ClickShows(play, 397, 162, 320, 470, "new_city_dot"));
    ASSERT_TRUE(ClickShows(play, 176, 206, 320, 470, "new_city"));
    hands.Click(621, 456);
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000));
    EXPECT_EQ(play.WaitForShard([](const demo::DemoShard& s) { return s.chosenCharacter() == "Tester"; }, 1000),
              true);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("new_world"));

    // Each way in turn with the right button held toward the pointer: the
    // shard takes a step that way (map north draws up-right).
    struct Way {
        int px, py; // the pointer's offset from the player
        int dx, dy; // the map step
    };
    const Way ways[8] = {{110, -110, 0, -1}, {150, 0, 1, -1},  {110, 110, 1, 0},  {0, 150, 1, 1},
                         {-110, 110, 0, 1}, {-150, 0, -1, 1}, {-110, -110, -1, 0}, {0, -150, -1, -1}};
    for (int d = 0; d < 8; ++d) {
        int x0 = 0, y0 = 0, moves0 = 0;
        play.WaitForShard(
            [&](const demo::DemoShard& s) {
                x0 = s.player().x, y0 = s.player().y, moves0 = s.moves();
                return true;
            },
            0);
        hands.MoveTo(320 + ways[d].px, 215 + ways[d].py);
        hands.Press(3);
        const bool stepped =
            play.WaitForShard([&](const demo::DemoShard& s) { return s.moves() > moves0; }, 10000);
        hands.Release(3);
        ASSERT_TRUE(stepped) << "no step in direction " << d;
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // a step already asked for lands
        play.WaitForShard(
            [&](const demo::DemoShard& s) {
                const int ex = s.player().x - x0, ey = s.player().y - y0, k = std::max(std::abs(ex), std::abs(ey));
                EXPECT_EQ(s.player().direction, d);
                EXPECT_TRUE(k >= 1 && ex == k * ways[d].dx && ey == k * ways[d].dy)
                    << "direction " << d << ": moved by " << ex << "," << ey;
                return true;
            },
            0);
    }
    // The keypad without Num Lock walks as its arrows do: its 7 is Home, a
    // turn to direction 6; its 8 is Up, the turn back to direction 7.
    hands.Key("KP_Home");
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.player().direction == 6; }, 5000));
    hands.Key("KP_Up");
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.player().direction == 7; }, 5000));
    // Round the eight ways and back where it started.
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("new_world"));

    // Tab held: war, the stance the shard grants, and the war figure; let
    // go: peace again.
    hands.Hold("Tab", true);
    EXPECT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            return std::any_of(s.received().begin(), s.received().end(),
                               [](const std::vector<uint8_t>& p) { return p.size() > 1 && p[0] == 0x72 && p[1]; });
        },
        10000));
    ASSERT_TRUE(play.Shows("new_war"));
    hands.Hold("Tab", false);
    ASSERT_TRUE(play.Shows("new_world"));
    // War and peace asked with the same fighting style: the grant kept it.
    EXPECT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            std::vector<std::vector<uint8_t>> asked;
            for (const std::vector<uint8_t>& p : s.received())
                if (p.size() == 5 && p[0] == 0x72)
                    asked.push_back(p);
            return asked.size() >= 2 && std::all_of(asked.begin(), asked.end(), [&](const std::vector<uint8_t>& p) {
                       return std::equal(p.begin() + 2, p.end(), asked[0].begin() + 2);
                   });
        },
        5000));

    // The paperdoll's Status opens the status window; its corner button
    // shrinks it to the bar with the three bars.
    hands.DoubleClick(320, 205);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("new_paperdoll"));
    // The options: the sound page names both settings, the filter page's
    // boxes and lists under their labels, the chat page's colour beside its
    // label.
    ASSERT_TRUE(ClickShows(play, 597, 81, 600, 470, "new_options_sound"));
    ASSERT_TRUE(ClickShows(play, 611, 340, 600, 470, "new_options_filter"));
    ASSERT_TRUE(ClickShows(play, 38, 208, 600, 470, "new_options_chat"));
    ASSERT_TRUE(ClickShows(play, 203, 416, 600, 440, "new_paperdoll")); // Cancel
    hands.Click(597, 242);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_status"));
    hands.Click(617, 338);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_status_bar"));

    // The paperdoll's Skills asks for the skills, which open their window;
    // its top button shrinks it to its small picture alone, a double click
    // on that brings the whole window back, and a right click closes it.
    hands.Click(597, 160);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_skills_window"));
    hands.Click(100 + 137 + 5, 100 + 4);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_skills_minimized")); // in the grid of small pictures, below the bar
    hands.DoubleClick(15 + 10, 80 + 10);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_skills_window"));
    hands.Click(150, 150, 3);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_status_bar"));

    // The paperdoll's Help: the demo answers with a help-queue page, as staff
    // get one. A right press on the page opens the program's pop-up menu at
    // the pointer; Esc closes it with no choice; Find Player speaks "=go".
    hands.Click(597, 53);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_help_page"));
    hands.Click(100, 100, 3);
    ASSERT_TRUE(play.Shows("new_help_menu"));
    hands.Key("Escape");
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_help_page"));
    hands.Click(100, 100, 3);
    hands.MoveTo(130, 108);
    hands.Click(130, 108);
    EXPECT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            const std::string go = "=go #";
            return std::any_of(s.received().begin(), s.received().end(), [&](const std::vector<uint8_t>& p) {
                std::string ascii;
                for (uint8_t b : p)
                    if (b)
                        ascii.push_back(static_cast<char>(b));
                return ascii.find(go) != std::string::npos;
            });
        },
        10000))
        << "no \"=go\" speech from the menu's Find Player";

    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

// The macro page of the options window on the 640 x 480 screen: a step's
// action list holds more rows than the screen, so it shows those that fit,
// scrolls while the pointer is held below it, and the release picks a row.
TEST(RealWindowOptionsTest, AStepsActionListFitsTheScreenAndScrollsToItsEnd)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay play(Software());
    ASSERT_TRUE(StartAtTheCharacterList(play));
    kstest::XSession& hands = play.hands();
    hands.Click(335, 163);
    hands.Click(621, 456);
    ASSERT_TRUE(play.Shows("world"));

    // The paperdoll's Options; the window fills the screen from its corner.
    hands.DoubleClick(320, 210);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    hands.Click(597, 81);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    hands.Click(30, 339); // the macro tab
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hands.Click(167, 116); // New: a macro with one empty step
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Held on the step's action field: the list opens, its bottom above the
    // screen's.
    hands.MoveTo(199, 248);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hands.Press(1);
    ASSERT_TRUE(play.Shows("macro_actions"));
    // Held below the list, it scrolls to its last rows.
    hands.MoveTo(199, 472);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    hands.MoveTo(450, 472);
    ASSERT_TRUE(play.Shows("macro_actions_end"));
    // The release on the row above "(NONE)" takes the last action.
    hands.MoveTo(199, 460 - 6 - 14 - 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hands.Release(1);
    hands.MoveTo(450, 472);
    ASSERT_TRUE(play.Shows("macro_step"));
    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Renderers, RealWindowTest, ::testing::Values("opengl", "software"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
