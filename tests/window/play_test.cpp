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

// A colour grid's cell on the appearance screen, each grid at 489,138 and
// 125 x 280: its middle on the screen, and the hue-table entry it holds
// (skin 8 x 8 from 1001, hair 8 x 6 from 1101, clothes 50 x 20).
struct GridCell {
    int panelY; // the panel that opens the grid
    int row, column;
    int x() const { return 489 + 2 + column * CellWidth() + CellWidth() / 2; }
    int y() const { return 138 + (Clothes() ? 15 : 0) + row * CellHeight() + CellHeight() / 2; }
    bool Clothes() const { return panelY == 185 || panelY == 230; }
    int CellWidth() const { return Clothes() ? 6 : panelY == 140 ? 15 : 20; }
    int CellHeight() const { return Clothes() ? 5 : 35; }
};
constexpr int kSkinPanel = 140, kShirtPanel = 185, kPantsPanel = 230, kHairPanel = 275;

// Opens the panel's grid and takes the cell.
void PickColour(kstest::XSession& hands, const GridCell& cell)
{
    hands.Click(555, cell.panelY + 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hands.Click(cell.x(), cell.y());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The hue words of the last creation request the shard received: skin,
// hair, shirt and trousers (each the colour's entry plus one).
std::vector<int> CreationHues(const demo::DemoShard& s)
{
    for (auto p = s.received().rbegin(); p != s.received().rend(); ++p)
        if (p->size() == 104 && (*p)[0] == 0x00) {
            auto u16 = [&](size_t o) { return (*p)[o] << 8 | (*p)[o + 1]; };
            return {u16(80), u16(84), u16(100), u16(102)};
        }
    return {};
}

// The black pixels of the window: an undrawn part of the view shows black.
int BlackPixels(kstest::XSession& hands, int* width, int* height)
{
    kstest::ScreenPicture picture;
    if (!hands.Grab(&picture))
        return -1;
    *width = picture.width;
    *height = picture.height;
    return static_cast<int>(std::count(picture.pixels.begin(), picture.pixels.end(), uint16_t{0}));
}

// The window at 800 x 600 with the meadow drawn to its corners: the
// software cursor, moved to the corner, is the only black there is.
::testing::AssertionResult ShowsTheWholeWideMeadow(WindowPlay& play)
{
    play.hands().MoveTo(780, 580);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int w = 0, h = 0;
    const int black = BlackPixels(play.hands(), &w, &h);
    if (w != 800 || h != 600)
        return ::testing::AssertionFailure() << "the window is " << w << "x" << h;
    if (black < 0 || black >= 200)
        return ::testing::AssertionFailure() << black << " black pixels";
    return play.ShowsItsBackBuffer();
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

// The middle of the first entry of the help page's Player menu, which opens
// beside the menu at the pointer.
constexpr int kFindPlayerX = 190;

// Starts the program and plays the shard's first character, Aldric.
::testing::AssertionResult PlayTheFirstCharacter(WindowPlay& play) { return play.PlayTheFirstCharacter(); }

// Aldric in the world, his paperdoll opened by a double click on him.
::testing::AssertionResult OpenAldricsPaperdoll(WindowPlay& play) { return play.OpenTheFirstCharactersPaperdoll(); }

class RealWindowTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealWindowTest, APlayerLogsInWalksTalksSwitchesToFullScreenAndLogsOut)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = GetParam();
    options.moveLimit = 5;
    WindowPlay play(options);
    ASSERT_TRUE(StartAtTheCharacterList(play));
    kstest::XSession& hands = play.hands();

    // Delete asks first; Esc closes the question and leaves the list.
    hands.Click(481, 361);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("delete_prompt"));
    hands.Key("Escape");
    hands.MoveTo(265, 108);
    ASSERT_TRUE(play.Shows("characters"));

    // New, a profession group, its first profession and up to the group
    // again: next asks for three skills, and Enter closes the box. Back: the
    // selection has the keys again, and Enter plays the character clicked.
    hands.Click(235, 361);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_profession"));
    hands.Click(559, 131);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the group's level opens
    hands.Click(559, 131);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hands.Click(212, 366); // up
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hands.Click(621, 456);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("profession_refused"));
    hands.Key("Return");
    hands.Click(597, 456);
    hands.MoveTo(265, 108);
    ASSERT_TRUE(play.Shows("characters"));
    hands.Click(335, 163);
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

    // Each size change shows the frame anew: the window made 800 x 600 by
    // its frame shows the game area scaled, as full screen does, full screen
    // from there and back, and 640 x 480 again, the frame as it is.
    // Each renderer scales in its own way.
    const std::string resized = std::string("resized_") + GetParam();
    hands.Resize(800, 600);
    ASSERT_TRUE(play.Shows(resized));
    hands.Key("Return", {"Alt_L"});
    ASSERT_TRUE(play.Shows("full_screen"));
    hands.Key("Return", {"Alt_L"});
    ASSERT_TRUE(play.Shows(resized));
    hands.Resize(640, 480);
    ASSERT_TRUE(play.Shows("windowed"));
    EXPECT_TRUE(play.ShowsItsBackBuffer());

    // Log Out on the paperdoll asks first; OK leads back to the main menu,
    // whose Quit ends the program.
    hands.Click(597, 108);
    ASSERT_TRUE(play.Shows("log_out_prompt"));
    hands.Click(349, 270);
    ASSERT_TRUE(play.Shows("main_menu"));
    // The demo's configuration keeps saving the password off: a click on the
    // locked box says why it cannot be ticked, and Enter (OK) brings the
    // panel back, the box still empty.
    ASSERT_TRUE(ClickShows(play, 335, 424, 620, 300, "password_locked"));
    hands.Key("Return");
    ASSERT_TRUE(play.Shows("password_locked_closed"));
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
// From the character list: New; "Your Own Way" with three skills of its
// list, each field's list opened by its "Click here" and the skill pressed
// where its row is drawn (rows 14 pixels apart from 154: Anatomy, Archery,
// Begging).
::testing::AssertionResult ChooseYourOwnWay(WindowPlay& play)
{
    kstest::XSession& hands = play.hands();
    hands.Click(235, 361);
    hands.MoveTo(320, 470);
    if (::testing::AssertionResult shown = play.Shows("new_profession"); !shown)
        return shown;
    hands.Click(559, 369);
    const int fieldY[3] = {268, 300, 330}, rowY[3] = {168, 210, 238};
    for (int i = 0; i < 3; ++i) {
        hands.Click(400, fieldY[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hands.MoveTo(200, 300); // over the open list, no press
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hands.Click(170, rowY[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    hands.MoveTo(320, 470);
    return play.Shows("new_skills");
}

// A press on a skill slider's track beside its thumb, and one on a track's
// left end, move no value and leave the screen's buttons answering: back
// returns to the character list.
TEST(RealWindowCreationTest, APressOnASlidersTrackLeavesTheProfessionScreenAnswering)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay play(Software());
    ASSERT_TRUE(StartAtTheCharacterList(play));
    ASSERT_TRUE(ChooseYourOwnWay(play));
    kstest::XSession& hands = play.hands();
    hands.Click(540, 262); // the first skill slider's track, left of its thumb at the track's end
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hands.MoveTo(503, 295); // the second one's left end cap, pressed and dragged
    hands.Press(1);
    hands.MoveTo(560, 295);
    hands.Release(1);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_skills"));
    hands.Click(597, 456); // back
    hands.MoveTo(265, 108);
    ASSERT_TRUE(play.Shows("characters"));
}

TEST(RealWindowCreationTest, ANewCharacterWalksEveryWayGoesToWarAndShowsItsStatusBar)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay play(Software());
    ASSERT_TRUE(StartAtTheCharacterList(play));
    kstest::XSession& hands = play.hands();

    ASSERT_TRUE(ChooseYourOwnWay(play));
    // The appearance screen starts with random clothes' colours: its
    // picture once they are chosen, a moment for it to open first.
    hands.Click(621, 456);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    hands.Click(355, 80);
    hands.Type("Tester");
    // Skin, hair, shirt and trousers chosen, each panel opening its grid.
    const GridCell manCells[4] = {{kSkinPanel, 5, 3}, {kHairPanel, 1, 0}, {kShirtPanel, 1, 5}, {kPantsPanel, 0, 14}};
    for (const GridCell& cell : manCells)
        PickColour(hands, cell);
    // The frames' ornaments stand at random places: up to 3000 pixels may
    // differ, far fewer than a figure in other colours.
    constexpr int kOrnaments = 3000;
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_appearance", kOrnaments));
    hands.Click(621, 456);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("new_city"));
    // A city's dot chooses it as its name does: the one dot apart from its
    // name, then the first city's dot again. Each click waits out the
    // double-click time, since two clicks within it go on with the city.
    const auto apart = std::chrono::milliseconds(600);
    std::this_thread::sleep_for(apart);
    ASSERT_TRUE(ClickShows(play, 397, 162, 320, 470, "new_city_dot"));
    std::this_thread::sleep_for(apart);
    ASSERT_TRUE(ClickShows(play, 176, 206, 320, 470, "new_city"));
    std::this_thread::sleep_for(apart);
    hands.Click(621, 456);
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000));
    EXPECT_EQ(play.WaitForShard([](const demo::DemoShard& s) { return s.chosenCharacter() == "Tester"; }, 1000),
              true);
    play.WaitForShard(
        [](const demo::DemoShard& s) {
            // The three skills chosen, and the hues as the grids hold them.
            const auto& r = s.received();
            auto request = std::find_if(r.begin(), r.end(),
                                        [](const std::vector<uint8_t>& p) { return p.size() == 104 && p[0] == 0; });
            EXPECT_NE(request, r.end());
            if (request != r.end()) {
                EXPECT_EQ((std::vector<int>{(*request)[74], (*request)[76], (*request)[78]}),
                          (std::vector<int>{1, 31, 6}));
                // ... which the character knows, at the values chosen.
                std::vector<demo::DemoShard::Skill> chosen;
                for (size_t at = 74; at < 80; at += 2)
                    chosen.push_back({(*request)[at], uint16_t(10 * (*request)[at + 1])});
                EXPECT_EQ(s.skills(), chosen);
            }
            EXPECT_EQ(CreationHues(s), (std::vector<int>{1001 + 5 + 8 * 3 + 1, 1101 + 1 + 1, 401 + 25 + 1, 201 + 70 + 1}));
            return true;
        },
        0);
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
    // turn to direction 6; its 9 is Page Up, a turn to direction 0; its 8 is
    // Up, the turn back to direction 7.
    hands.Key("KP_Home");
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.player().direction == 6; }, 5000));
    hands.Key("KP_Prior");
    EXPECT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.player().direction == 0; }, 5000));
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
    // The password lock's box below the profanity list takes its click.
    ASSERT_TRUE(ClickShows(play, 134, 248, 600, 470, "new_options_filter_lock"));
    ASSERT_TRUE(ClickShows(play, 38, 208, 600, 470, "new_options_chat"));
    // The speech colour's swatch opens the colour picker; a swatch picked
    // shows in its preview, and OK puts it in the option's swatch.
    ASSERT_TRUE(ClickShows(play, 80, 206, 600, 470, "new_options_colour"));
    ASSERT_TRUE(ClickShows(play, 250, 180, 600, 470, "new_options_colour_picked"));
    ASSERT_TRUE(ClickShows(play, 327, 247, 600, 470, "new_options_colour_chosen"));
    ASSERT_TRUE(ClickShows(play, 203, 416, 600, 440, "new_paperdoll")); // Cancel
    hands.Click(597, 242);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_status"));
    hands.Click(617, 338);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("new_status_bar"));

    // Log out and in again for a woman: a healer with dark skin and hair,
    // a green bodice and a blue skirt.
    hands.Click(597, 108);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    hands.Click(349, 270);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(play.LogInToTheCharacterList(true));
    hands.Click(235, 361);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    hands.Click(559, 210);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    hands.Click(621, 456);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    hands.Type("Tessa"); // the name field has the keys as the screen opens
    hands.Click(349, 419); // the gender button: female
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const GridCell womanCells[4] = {{kSkinPanel, 7, 6}, {kHairPanel, 0, 0}, {kShirtPanel, 1, 5}, {kPantsPanel, 0, 13}};
    for (const GridCell& cell : womanCells)
        PickColour(hands, cell);
    hands.MoveTo(320, 470);
    ASSERT_TRUE(play.Shows("woman_appearance", kOrnaments));
    hands.Click(621, 456);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    hands.Click(621, 456);
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.inWorld() && s.chosenCharacter() == "Tessa"; },
                                  20000));
    play.WaitForShard(
        [](const demo::DemoShard& s) {
            EXPECT_EQ(CreationHues(s), (std::vector<int>{1001 + 7 + 8 * 6 + 1, 1101 + 1, 401 + 25 + 1, 201 + 65 + 1}));
            EXPECT_EQ(s.player().body, 401);
            return true;
        },
        0);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("woman_world"));
    hands.DoubleClick(320, 205);
    hands.MoveTo(600, 440);
    ASSERT_TRUE(play.Shows("woman_paperdoll"));

    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

// The paperdoll's Skills and Profile in the world, a staff's help-queue
// page, and death, played as Aldric.
TEST(RealWindowPaperdollTest, TheSkillsWindowMinimisesAndTheHelpPageOpensTheStaffMenu)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay play(Software());
    ASSERT_TRUE(OpenAldricsPaperdoll(play));
    kstest::XSession& hands = play.hands();

    // The paperdoll's Skills asks for the skills, which open their window;
    // its top button shrinks it to its small picture alone, a double click
    // on that brings the whole window back, and a right click closes it.
    hands.Click(597, 160);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("skills_window"));
    hands.Click(100 + 137 + 5, 100 + 4);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("skills_minimized"));
    hands.DoubleClick(15 + 20, 17 + 10); // the small picture, first in the grid
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("skills_window"));
    hands.Click(150, 150, 3);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("skills_paperdoll"));

    // Held on the wanderer, the press pulls its status bar off the world: it
    // comes out under the pointer and follows it while the button is held,
    // small moves too, and stays where the button goes up.
    hands.MoveTo(56, 205);
    hands.Press(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(900)); // past the double-click time
    for (int step = 1; step <= 12; ++step)
        hands.MoveTo(56 + 3 * step, 205 + 2 * step);
    hands.MoveTo(150, 330);
    ASSERT_TRUE(play.Shows("pulled_bar"));
    hands.Release(1);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("pulled_bar_left"));
    hands.Click(150, 330, 3); // a right click closes it

    // The paperdoll's profile scroll: the shard's answer opens the
    // character's profile; a right click closes it.
    hands.DoubleClick(380 + 23 + 6, 196 + 8);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("profile"));
    hands.Click(300, 300, 3);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("skills_paperdoll"));

    // A help-queue page as staff get one, the shard's of itself. A right
    // press on the page opens the program's pop-up menu at the pointer; Esc
    // closes it with no choice; Find Player speaks "=go".
    play.WithShard([](demo::DemoShard& s) { s.PageStaff(); });
    ASSERT_TRUE(play.Shows("help_page"));
    hands.Click(100, 100, 3);
    ASSERT_TRUE(play.Shows("help_menu"));
    hands.Key("Escape");
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("help_page"));
    hands.Click(100, 100, 3);
    hands.MoveTo(130, 111);
    ASSERT_TRUE(play.Shows("help_menu_player"));
    hands.MoveTo(kFindPlayerX, 111);
    hands.Click(kFindPlayerX, 111);
    auto spoke = [&](const std::string& command) {
        return play.WaitForShard(
            [&](const demo::DemoShard& s) {
                return std::any_of(s.received().begin(), s.received().end(), [&](const std::vector<uint8_t>& p) {
                    std::string ascii;
                    for (uint8_t b : p)
                        if (b)
                            ascii.push_back(static_cast<char>(b));
                    return ascii.find(command) != std::string::npos;
                });
            },
            10000);
    };
    EXPECT_TRUE(spoke("=go #")) << "no \"=go\" speech from the menu's Find Player";
    // The shard says it back over the player; the page alone again once that
    // bubble is gone (the open menu would hold it: its loop runs no frames).
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("help_page"));
    hands.Click(100, 100, 3);
    ASSERT_TRUE(play.Shows("help_menu"));
    hands.Key("p");
    hands.Key("j");
    EXPECT_TRUE(spoke("=ip #")) << "no \"=ip\" speech from the keys P and J";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // Saying "die" makes the character a ghost: the world fades out and,
    // once it has, says so in the middle of the game window.
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("help_page"));
    hands.Type("die");
    hands.Key("Return");
    ASSERT_TRUE(play.Shows("dead"));

    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

// The player's own call for help from the paperdoll: the shard answers that
// no staff is there to take it.
TEST(RealWindowHelpTest, TheShardAnswersACallForHelpThatNoStaffIsThere)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay play(Software());
    ASSERT_TRUE(OpenAldricsPaperdoll(play));
    kstest::XSession& hands = play.hands();
    hands.Click(597, 53);
    hands.MoveTo(200, 440);
    ASSERT_TRUE(play.Shows("help_answer"));
    EXPECT_EQ(kstest::InstallFileFaults(play.ReportWarnings()), std::vector<std::string>{});
}

// The tip of the day at login, as the shard sends it; the window's next
// button brings the next one.
TEST(RealWindowTipsTest, TheTipOfTheDayShowsAtLoginAndNextBringsTheNextOne)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options = Software();
    options.tipsAtLogin = true;
    WindowPlay play(options);
    ASSERT_TRUE(PlayTheFirstCharacter(play));
    kstest::XSession& hands = play.hands();
    hands.MoveTo(620, 470);
    ASSERT_TRUE(play.Shows("tip_at_login"));
    hands.Click(458, 373);
    hands.MoveTo(620, 470);
    ASSERT_TRUE(play.Shows("tip_next"));
    EXPECT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            return std::count_if(s.received().begin(), s.received().end(),
                                 [](const std::vector<uint8_t>& p) { return p.size() == 4 && p[0] == 0xA7 && p[3] == 1; }) == 2;
        },
        5000));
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

// The renderers of the wide game area: each the program may meet, and
// OpenGL's fixed-function path, whose picture of a texture made after the
// first frame is a white square: the program sees that, says so once and
// draws in software from then on.
struct WideAreaCase {
    const char* name;
    const char* renderer;
    bool fallsBack;
};
const WideAreaCase kWideAreaCases[] = {
    {"software", "software", false},
    {"opengl", "opengl", false},
    {"opengl_fixed_function", "opengl", true},
};

void PrintTo(const WideAreaCase& c, std::ostream* out) { *out << c.name; }

class RealWindowWideAreaTest : public ::testing::TestWithParam<WideAreaCase> {};

// A character whose saved game area is 800 x 600 enters in the window of
// the default 640 x 480: the window grows to the game area, the player
// stands in its middle, and after steps four ways the whole view is drawn.
TEST_P(RealWindowWideAreaTest, ACharacterWithAWideGameAreaEntersASmallerWindowAndWalksFourWays)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    const WideAreaCase& c = GetParam();
    WindowPlay::Options options;
    options.renderer = c.renderer;
    if (c.fallsBack)
        options.env = {"SDL_RENDER_OPENGL_SHADERS=0"};
    options.installFiles = {{"Desktop/demo/Demo Shard/Aldric/ks.cfg", "GamePlayWindowSize=800x600\n"}};
    WindowPlay play(options);
    ASSERT_TRUE(PlayTheFirstCharacter(play));
    kstest::XSession& hands = play.hands();
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000));
    hands.MoveTo(780, 580);
    ASSERT_TRUE(play.Shows("wide_world"));
    EXPECT_TRUE(play.ShowsItsBackBuffer());

    // Map north-east, south-east, south-west and north-west, each drawn up-right, down-right and so on.
    const int pointer[4][2] = {{150, -120}, {150, 120}, {-150, 120}, {-150, -120}};
    for (const auto& p : pointer) {
        int moves0 = 0;
        play.WaitForShard([&](const demo::DemoShard& s) { return moves0 = s.moves(), true; }, 0);
        hands.MoveTo(400 + p[0], 265 + p[1]);
        hands.Press(3);
        const bool stepped = play.WaitForShard([&](const demo::DemoShard& s) { return s.moves() > moves0 + 1; }, 10000);
        hands.Release(3);
        ASSERT_TRUE(stepped) << "no steps towards " << p[0] << "," << p[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the last step lands and is drawn
        EXPECT_TRUE(ShowsTheWholeWideMeadow(play)) << "after steps towards " << p[0] << "," << p[1];
    }
    std::vector<std::string> fallbacks;
    for (const std::string& e : play.ReportErrors())
        if (e.find("drawn in software from now on") != std::string::npos)
            fallbacks.push_back(e);
    EXPECT_EQ(fallbacks.size(), c.fallsBack ? 1u : 0u) << ::testing::PrintToString(fallbacks);
}

// Full screen from the login screen on, a character whose saved game area
// is 800 x 600 played there, and the window again: it takes the whole game
// area, the view drawn to its corners, not the 640 x 480 it left.
TEST(RealWindowFullScreenTest, TheWindowLeavingFullScreenInTheWorldTakesTheWholeGameArea)
{
    if (WindowPlay::Display().empty())
        GTEST_SKIP() << "no X server for the real window (set KS_TEST_XDISPLAY)";
    WindowPlay::Options options;
    options.renderer = "opengl";
    options.installFiles = {{"Desktop/demo/Demo Shard/Aldric/ks.cfg", "GamePlayWindowSize=800x600\n"}};
    WindowPlay play(options);
    std::string why;
    ASSERT_TRUE(play.Start(&why)) << why;
    kstest::XSession& hands = play.hands();
    ASSERT_TRUE(play.Shows("login"));
    hands.Key("Return", {"Alt_L"});
    // Full screen draws the 640 x 480 front end stretched over the screen:
    // its places are stretched alike.
    kstest::ScreenPicture screen;
    for (int i = 0; i < 100 && (!hands.Grab(&screen) || screen.width <= 640); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(screen.width, 640) << "no full screen";
    ASSERT_GT(screen.height, 480) << "no full screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the stretched screen drawn
    auto click = [&](int x, int y) { hands.Click(x * screen.width / 640, y * screen.height / 480); };
    for (int fieldY : {357, 397}) {
        click(430, fieldY);
        hands.Type("demo");
    }
    hands.Key("Return");
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.loginAttempts() == 1; }, 10000))
        << "no account login";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(265, 108); // the shard
    ASSERT_TRUE(play.WaitForShard(
        [](const demo::DemoShard& s) {
            return std::any_of(s.received().begin(), s.received().end(),
                               [](const std::vector<uint8_t>& p) { return p[0] == 0x91; });
        },
        10000))
        << "the shard was not chosen";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    click(335, 163); // Aldric
    click(621, 456);
    ASSERT_TRUE(play.WaitForShard([](const demo::DemoShard& s) { return s.inWorld(); }, 20000)) << "not played";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    hands.Key("Return", {"Alt_L"});
    for (int i = 0; i < 100 && (!hands.Grab(&screen) || screen.width > 800); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(ShowsTheWholeWideMeadow(play));
}

INSTANTIATE_TEST_SUITE_P(Renderers, RealWindowWideAreaTest, ::testing::ValuesIn(kWideAreaCases),
                         [](const ::testing::TestParamInfo<WideAreaCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Renderers, RealWindowTest, ::testing::Values("opengl", "software"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
