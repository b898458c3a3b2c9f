/*
 * Checks how the intro movie is played, how it ends and what it leaves behind. The tests write
 * small generated movies into the fixture's install, queue window messages first and then call
 * PlayIntro, which returns only when playing is over; messages that should interrupt it must
 * therefore already be waiting. Results are read back from the shown pixels, the pump's call
 * count, the captured reports and the message queue.
 */
#include "frontend/intro.h"

#include "intro_fixture.h"
#include "media/music.h"
#include "core/mainwindow.h"
#include "support/golden.h"
#include "support/movie_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kstest::MoviePicture;
using kstest::Rgb;

using kstest::IntroTest;
using kstest::Levels;

// Red rises while blue falls, so swapped channels show up; green stays within 64 to 191. Entry 10
// is (10, 69, 245).
std::vector<Rgb> Palette()
{
    std::vector<Rgb> p;
    for (int i = 0; i < 256; ++i)
        p.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2 + 64), static_cast<uint8_t>(255 - i)});
    return p;
}

// The index wraps at 256 through the cast: in a 64 by 48 picture the last pixel gives 252 + 141 +
// 10 = 403, stored as 147.
MoviePicture Picture(int w, int h)
{
    MoviePicture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(x * 4 + y * 3 + 10);
    return p;
}

// Drops the low bits, as a 16-bit surface does: (10, 69, 245) becomes 1, 17 and 30, packed as
// 0x0A3E.
uint16_t Pixel565(const Rgb& c) { return static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3); }

TEST_F(IntroTest, TheMovieFillsTheAreaDoubledWithGapLinesUntilAKey)
{
    const auto palette = Palette();
    const MoviePicture pic = Picture(64, 48);
    kstest::MovieWriter w;
    // Many frames, so that a single pump call can only mean the key cut the movie short.
    for (int i = 0; i < 50; ++i)
        w.keyFrame(pic, palette);
    writeHd("music/intro.wve", std::string(w.bytes().begin(), w.bytes().end()));
    os::PostMessage(os::msg::KeyDown, 'A');
    PlayIntro();
    EXPECT_EQ(IntroPumpCalls(), 1); // the key ended the movie at its first frame
    const std::vector<uint32_t> shown = Shown();
    ASSERT_EQ(shown.size(), 640u * 480u);
    int wrong = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint16_t want = y % 2 ? 0 : Pixel565(palette[pic.at(x / 2, y / 2)]);
            wrong += Levels(shown[static_cast<size_t>(y) * 640 + x]) != want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Levels(shown[static_cast<size_t>(100) * 640 + 200]), 0);
    std::vector<uint16_t> corner; // the top-left of the screen, as 5-5-5
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const uint32_t p = shown[static_cast<size_t>(y) * 640 + x];
            corner.push_back(static_cast<uint16_t>((p >> 19 & 31) << 10 | (p >> 11 & 31) << 5 | (p >> 3 & 31)));
        }
    EXPECT_TRUE(kstest::MatchesGolden("intro_first_frame", corner.data(), 160, 120));
    EXPECT_EQ(CWinApp::introPlaying, 0);
    EXPECT_TRUE(MouseManager::SoftwareCursorEnabled());
    EXPECT_TRUE(reports.contains("PlayIntro: playing"));
}

TEST_F(IntroTest, WithoutMoviesNothingIsShown)
{
    // Taken beforehand, so the check doesn't depend on where the counter starts.
    const int calls = IntroPumpCalls();
    PlayIntro();
    EXPECT_TRUE(reports.contains("PlayIntro: no intro movie found."));
    EXPECT_EQ(IntroPumpCalls(), calls);
}

TEST_F(IntroTest, MusicThatWasOffStaysOff)
{
    MusicManager::Enable(false);
    kstest::MovieWriter w;
    w.keyFrame(Picture(16, 16), Palette());
    writeCd("music/intro.wve", std::string(w.bytes().begin(), w.bytes().end()));
    PlayIntro();
    // Without this the music check would also pass if no movie had been found.
    EXPECT_TRUE(reports.contains("PlayIntro: playing"));
    EXPECT_FALSE(MusicManager::IsEnabled());
}

TEST_F(IntroTest, ThePumpStopsOnKeysButtonsAndRestore)
{
    // A result of 1 stops the movie and the message is swallowed; 0 goes on and the window
    // procedure gets it. The two Command rows differ only in wParam, so the id alone can't decide.
    struct Case {
        uint32_t id, wParam;
        int result;
        bool dispatched;
    } cases[] = {
        {os::msg::KeyDown, 27, 1, false},   {os::msg::SysKeyDown, 18, 1, false},
        {os::msg::LButtonDown, 0, 1, false}, {os::msg::RButtonDown, 0, 1, false},
        {os::msg::Command, 0xF120, 1, false}, {os::msg::Command, 0x9C4, 0, true},
        {os::msg::Paint, 0, 0, true},          {os::msg::MouseMove, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Starts every row with an empty queue, so an earlier row's message can't answer for this
        // one.
        os::ResetMessagesForTesting();
        os::SetWindowProc(kstest::IntroCountingProc);
        kstest::g_introDispatched = 0;
        os::PostMessage(c.id, c.wParam);
        EXPECT_EQ(IntroMessagePump(), c.result) << c.id;
        EXPECT_EQ(kstest::g_introDispatched > 0, c.dispatched) << c.id;
    }
    os::ResetMessagesForTesting();
    EXPECT_EQ(IntroMessagePump(), 0); // nothing waiting
}

TEST_F(IntroTest, AQuitEndsTheIntroAndStaysForTheMainLoop)
{
    kstest::MovieWriter w;
    for (int i = 0; i < 20; ++i)
        w.keyFrame(Picture(16, 16), Palette());
    writeHd("music/intro.wve", std::string(w.bytes().begin(), w.bytes().end()));
    writeHd("music/intro.mpg", "no movie is opened after a quit");
    os::PostQuitMessage(3);
    PlayIntro();
    EXPECT_EQ(IntroPumpCalls(), 1);
    EXPECT_EQ(kstest::g_introDispatched, 0);
    EXPECT_EQ(reports.count(KSReport::Error), 0) << reports.all();
    os::Message m;
    // The first peek takes the quit out with its exit code intact; the second proves it was queued
    // only once.
    ASSERT_TRUE(os::PeekMessage(m));
    EXPECT_EQ(m.id, os::msg::Quit);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(os::PeekMessage(m));
}

} // namespace
