// The intro's MPEG movie, written by libavcodec's encoders and played
// through PlayIntro on SDL's dummy video driver.
#include "intro_fixture.h"
#include "media/disk_audio.h"
#include "media/music.h"
#include "os/audio.h"
#include "os/clock.h"
#include "frontend/intro.h"
#include "core/mainwindow.h"
#include "support/golden.h"
#include "support/mpeg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using kstest::IntroTest;

// The last bar starts at 7 * 16 = 112 and ends at 123, so it still lies whole inside the 160
// columns.
constexpr int kWidth = 160, kHeight = 120, kFrames = 8;

// Picture f: a colour ramp with a white bar that moves 16 pixels a picture.
void Paint(int frame, uint8_t* rgb, int stride)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgb + y * stride + x * 3;
            // The bar is 12 wide and moves by 16, so the bars of two pictures never overlap:
            // columns 0 to 11, then 16 to 27. This is what lets Nearest tell the pictures apart.
            const bool bar = x >= frame * 16 && x < frame * 16 + 12;
            p[0] = bar ? 255 : static_cast<uint8_t>(x * 255 / (kWidth - 1));
            p[1] = bar ? 255 : static_cast<uint8_t>(y * 255 / (kHeight - 1));
            p[2] = bar ? 255 : 96;
        }
}

std::vector<uint8_t> Source(int frame)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    Paint(frame, rgb.data(), kWidth * 3);
    return rgb;
}

// The movie most tests play: eight pictures, which at 40 ms each last 320 ms. The key frame
// interval of 4 means more than one key frame, so decoding can recover after damage.
kstest::MpegMovieSpec Spec()
{
    kstest::MpegMovieSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    spec.paint = Paint;
    spec.keyFrameInterval = 4;
    return spec;
}

// Builds the string from a byte range, so zero bytes inside the movie are kept. A failed encoding
// is only an EXPECT: the test then goes on with an empty string.
std::string MpegFileText(const kstest::MpegMovieSpec& spec)
{
    std::string error;
    const std::vector<uint8_t> bytes = kstest::MpegMovieBytes(spec, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return std::string(bytes.begin(), bytes.end());
}

// What each shown picture looked like, and when it was shown.
struct Seen {
    std::vector<std::vector<uint32_t>> screens;
    std::vector<uint32_t> ticks;
    int stopAt = 0; // post `stop` once this many pictures are shown
    os::Message stop;
};
// Global because Record is a free function that is given only the number of pictures shown. Tests
// that play several movies replace it before each one.
Seen g_seen;

// The picture hook: it copies the screen and the tick at which it was shown. The count starts at
// 1, so a stopAt of 3 posts the message once picture index 2 is up, and the default 0 posts
// nothing.
void Record(int shown)
{
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ReadPresentedPixels(px, &w, &h);
    g_seen.screens.push_back(std::move(px));
    g_seen.ticks.push_back(os::GetTickCount());
    if (shown == g_seen.stopAt)
        os::PostMessage(g_seen.stop);
}

// Mean difference per channel (8-bit levels) between the screen's top-left
// kWidth x kHeight pixels and source picture f.
double Difference(const std::vector<uint32_t>& screen, int f)
{
    // The screen must be 640 pixels wide, since rows are found with that stride; a larger screen
    // has to be cropped first. The result runs from 0 for equal pictures to at most 255.
    const std::vector<uint8_t> src = Source(f);
    double sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = screen[static_cast<size_t>(y) * 640 + x];
            const uint8_t* s = &src[(static_cast<size_t>(y) * kWidth + x) * 3];
            sum += std::abs(int(p >> 16 & 255) - s[0]) + std::abs(int(p >> 8 & 255) - s[1]) +
                   std::abs(int(p & 255) - s[2]);
        }
    return sum / (kWidth * kHeight * 3.0);
}

// The source picture the screen is nearest to.
int Nearest(const std::vector<uint32_t>& screen)
{
    // Tries each source picture and keeps the smallest difference; on a tie the earlier picture
    // stays. The starting value lies far above the possible 255, so picture 0 always replaces the
    // -1.
    int best = -1;
    double bestDiff = 1e9;
    for (int f = 0; f < kFrames; ++f)
        if (const double d = Difference(screen, f); d < bestDiff)
            best = f, bestDiff = d;
    return best;
}

class MpegIntroTest : public IntroTest {
protected:
    void SetUp() override
    {
        IntroTest::SetUp();
        // The record is emptied before the hook is set, so nothing from an earlier test is
        // counted.
        g_seen = Seen();
        SetIntroPictureHook(Record);
        os::CloseAudio();
    }
    void TearDown() override
    {
        // The hook goes first, so nothing is recorded while the window and audio are being closed.
        SetIntroPictureHook(nullptr);
        os::CloseAudio();
        IntroTest::TearDown();
    }
    // The errors, and the movie's warnings.
    std::vector<std::string> MovieLines() const
    {
        std::vector<std::string> lines;
        for (const auto& e : reports.entries())
            if (e.level <= KSReport::Error || (e.level == KSReport::Warning && e.text.starts_with("MpegMovie")))
                lines.push_back(e.text);
        return lines;
    }
};

TEST_F(MpegIntroTest, EveryPictureIsShownAtItsTimeWithinTheCodecsLoss)
{
    writeHd("music/intro.mpg", MpegFileText(Spec()));
    // With the clock faked, the times can be compared exactly: picture 7 is due 280 ms after
    // picture 0.
    os::FakeClock clock(5000);
    PlayIntro();
    ASSERT_EQ(IntroStreamPictures(), kFrames);
    ASSERT_EQ(g_seen.screens.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFrames; ++f) {
        // MPEG loses detail, so equality cannot be asked for. Neighbouring source pictures differ
        // by about 18 to 26 levels because of the moved bar, so a limit of 6 still catches a
        // picture shown in another's place.
        EXPECT_LT(Difference(g_seen.screens[f], f), 6.0) << "picture " << f;
        EXPECT_EQ(Nearest(g_seen.screens[f]), f);
        EXPECT_EQ(g_seen.ticks[f] - g_seen.ticks[0], static_cast<uint32_t>(f * 40)) << "picture " << f;
    }
    // Beside and below the picture the 640 by 480 area stays black.
    const std::vector<uint32_t>& last = g_seen.screens.back();
    EXPECT_EQ(kstest::Levels(last[static_cast<size_t>(10) * 640 + kWidth + 5]), 0);
    EXPECT_EQ(kstest::Levels(last[static_cast<size_t>(kHeight + 5) * 640 + 10]), 0);

    std::vector<uint16_t> picture; // picture 3, as 5-5-5
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = g_seen.screens[3][static_cast<size_t>(y) * 640 + x];
            // Keeps the top five bits of each channel with red highest, so white becomes 0x7FFF.
            picture.push_back(static_cast<uint16_t>((p >> 19 & 31) << 10 | (p >> 11 & 31) << 5 | (p >> 3 & 31)));
        }
    EXPECT_TRUE(kstest::MatchesGolden("intro_mpeg_picture", picture.data(), kWidth, kHeight));
    EXPECT_TRUE(reports.contains("PlayIntro: playing"));
    EXPECT_TRUE(MovieLines().empty()) << reports.all();
    // Playing must leave the program as the menu needs it: no longer marked as in the intro, and
    // with the software cursor on.
    EXPECT_EQ(CWinApp::introPlaying, 0);
    EXPECT_TRUE(MouseManager::SoftwareCursorEnabled());
}

TEST_F(MpegIntroTest, The555DisplayGetsItsOwnFormat)
{
    // SetUp chose 5-6-5, so the switch has to come before PlayIntro. Pixels written in the wrong
    // layout would put the red and green bits in the wrong place and show up in the difference.
    GraphicManager::use565 = false;
    writeHd("music/intro.mpg", MpegFileText(Spec()));
    os::FakeClock clock;
    PlayIntro();
    ASSERT_EQ(g_seen.screens.size(), static_cast<size_t>(kFrames));
    EXPECT_LT(Difference(g_seen.screens[5], 5), 6.0);
}

TEST_F(MpegIntroTest, ABiggerScreenShowsTheAreaInItsMiddle)
{
    CApp::screenWidth = 800;
    CApp::screenHeight = 600;
    os::SetClientSize(800, 600);
    writeHd("music/intro.mpg", MpegFileText(Spec()));
    os::FakeClock clock;
    PlayIntro();
    ASSERT_EQ(g_seen.screens.size(), static_cast<size_t>(kFrames));
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPresentedPixels(px, &w, &h));
    ASSERT_EQ(w, 800);
    std::vector<uint32_t> area(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            area[static_cast<size_t>(y) * 640 + x] = px[static_cast<size_t>(y + 60) * 800 + x + 80];
    EXPECT_LT(Difference(area, kFrames - 1), 6.0);
    // Row 59 is the last one above the area, and column 100 lies within the picture's columns, so
    // a picture placed one row too high would be seen here.
    EXPECT_EQ(kstest::Levels(px[static_cast<size_t>(59) * 800 + 100]), 0);
}

TEST_F(MpegIntroTest, AKeyAtTheThirdPictureEndsTheMovieThere)
{
    writeHd("music/intro.mpg", MpegFileText(Spec()));
    g_seen.stopAt = 3;
    g_seen.stop.id = os::msg::KeyDown;
    g_seen.stop.wParam = 27;
    os::FakeClock clock;
    PlayIntro();
    EXPECT_EQ(IntroStreamPictures(), 3);
    // The third picture has index 2 and stays on the screen after the stop. The key itself is used
    // up by the intro and does not reach the window procedure.
    EXPECT_EQ(Nearest(Shown()), 2);
    EXPECT_EQ(kstest::g_introDispatched, 0);
}

TEST_F(MpegIntroTest, ButtonsAndTheRestoreCommandStopItOtherMessagesAreDispatched)
{
    const std::string movie = MpegFileText(Spec());
    writeHd("music/intro.mpg", movie);
    // Each row is a message posted after the second picture, with the number of pictures then
    // expected. The two Command rows differ only in wParam: 0xF122 stops the movie at 2, while
    // 0x9C4 lets all eight play.
    struct Case {
        uint32_t id, wParam;
        int pictures;
    } cases[] = {
        {os::msg::SysKeyDown, 18, 2},   {os::msg::LButtonDown, 0, 2}, {os::msg::MButtonDown, 0, 2},
        {os::msg::RButtonDown, 0, 2},   {os::msg::Command, 0xF122, 2}, {os::msg::Command, 0x9C4, kFrames},
        {os::msg::MouseMove, 0, kFrames}, {os::msg::KeyUp, 27, kFrames},
    };
    for (const Case& c : cases) {
        g_seen = Seen();
        g_seen.stopAt = 2;
        g_seen.stop.id = c.id;
        g_seen.stop.wParam = c.wParam;
        kstest::g_introDispatched = 0;
        os::FakeClock clock;
        PlayIntro();
        EXPECT_EQ(IntroStreamPictures(), c.pictures) << std::hex << c.id;
        // A message either stops the movie and is swallowed, or is dispatched and the movie plays
        // to its end; this checks that it is never both.
        EXPECT_EQ(kstest::g_introDispatched > 0, c.pictures == kFrames) << std::hex << c.id;
    }
}

TEST_F(MpegIntroTest, AQuitEndsTheMovieAndStaysForTheMainLoop)
{
    writeHd("music/intro.mpg", MpegFileText(Spec()));
    g_seen.stopAt = 4;
    g_seen.stop.id = os::msg::Quit;
    os::FakeClock clock;
    PlayIntro();
    EXPECT_EQ(IntroStreamPictures(), 4);
    // The intro stops at the Quit but must leave it in the queue; otherwise the main loop would
    // never learn that the program should close.
    os::Message m;
    ASSERT_TRUE(os::PeekMessage(m));
    EXPECT_EQ(m.id, os::msg::Quit);
}

TEST_F(MpegIntroTest, TheToneReachesTheAudioOutput)
{
    kstest::MpegMovieSpec spec = Spec();
    // Fifteen pictures of 40 ms match the 0.6 s of sound.
    spec.frames = 15; // 0.6 s
    spec.sound = kstest::ToneSamples(1000, 0.6, 44100);
    writeHd("music/intro.mpg", MpegFileText(spec));
    kstest::DiskAudio disk;
    // SetUp closed the audio, so this opens it anew with the disk output already in place. The
    // test uses no FakeClock.
    ASSERT_TRUE(os::OpenAudio().Audible());
    PlayIntro();
    EXPECT_EQ(IntroStreamPictures(), 15);
    const std::vector<int16_t> out = disk.Finish();
    // The left channel, in blocks of 20 ms: how long the tone is heard, and
    // how often it crosses zero in the blocks it fills.
    constexpr size_t kBlock = 441, kPart = kBlock / 4;
    // loud counts the frames of blocks with any tone in them, full only those of blocks with tone
    // in all four parts. A part is 441 / 4 = 110 frames, about five cycles of the tone, so a part
    // with sound is sure to contain a peak.
    size_t loud = 0, full = 0, crossings = 0, first = 0;
    // The samples alternate left and right, hence the factor 2. An incomplete block at the end is
    // left out.
    for (size_t b = 0; (b + 1) * kBlock * 2 <= out.size(); ++b) {
        int quietParts = 0;
        for (size_t part = 0; part < 4; ++part) {
            int peak = 0;
            for (size_t i = b * kBlock + part * kPart; i < b * kBlock + (part + 1) * kPart; ++i)
                peak = std::max(peak, std::abs(int(out[i * 2])));
            quietParts += peak < 4000;
        }
        if (quietParts == 4)
            continue;
        // loud is still zero only at the first block with sound, so its start is stored once.
        if (loud == 0)
            first = b * kBlock;
        loud += kBlock;
        // A block at the edge of the tone counts towards its length but not its pitch, as its
        // silent part would lower the frequency. Two such edges add less than 40 ms, well within
        // the 0.12 s allowed.
        if (quietParts > 0)
            continue;
        full += kBlock;
        // Starts at the second frame, because each one is compared with its predecessor in the
        // same block.
        for (size_t i = b * kBlock + 1; i < (b + 1) * kBlock; ++i)
            crossings += (out[(i - 1) * 2] < 0) != (out[i * 2] < 0);
    }
    // Has to stop the test here, since the frequency below is divided by full.
    ASSERT_GT(full, 0u) << "no sound in " << out.size() / 2 << " frames";
    EXPECT_NEAR(double(loud) / os::kMixRate, 0.6, 0.12);
    // A cycle crosses zero twice, so 40 crossings in a 20 ms block make 1000 Hz. A crossing that
    // falls between two blocks is missed; 39 per block would give 975, still within the 30
    // allowed.
    EXPECT_NEAR(crossings / 2.0 / (double(full) / os::kMixRate), 1000.0, 30.0);
    EXPECT_EQ(out[static_cast<size_t>(first + 100) * 2], out[static_cast<size_t>(first + 100) * 2 + 1]); // both sides
    EXPECT_TRUE(MovieLines().empty()) << reports.all();
}

TEST_F(MpegIntroTest, MusicIsPutBackAsItWas)
{
    writeHd("music/intro.mpg", MpegFileText(Spec()));
    // Both settings are tried, so a movie that simply left the music on or off would fail one of
    // the rounds.
    for (const bool on : {false, true}) {
        MusicManager::Enable(on);
        os::FakeClock clock;
        PlayIntro();
        EXPECT_EQ(IntroStreamPictures(), kFrames);
        EXPECT_EQ(MusicManager::IsEnabled(), on);
    }
    MusicManager::Enable(false);
}

TEST_F(MpegIntroTest, ABadFileEndsTheIntroWithItsLineAndNothingElse)
{
    kstest::MpegMovieSpec soundOnly = Spec();
    soundOnly.frames = 0;
    soundOnly.sound = kstest::ToneSamples(500, 0.5, 44100);
    std::string random(6000, '\0');
    // The fixed seed gives the same bytes on each run, so the expected line does not vary.
    std::mt19937 rng(47);
    for (char& c : random)
        c = static_cast<char>(rng());
    const std::string whole = MpegFileText(Spec());
    // The cut file keeps one whole 2048-byte pack and 1000 bytes of the next, enough for two
    // pictures before the damage is met. The other two fail on opening, so no picture is shown.
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
        int pictures; // shown before the line
    } cases[] = {
        {"cut inside its second pack", whole.substr(0, 2048 + 1000),
         "MpegMovie::NextPicture: skipping a damaged packet of '", 2},
        {"random bytes", random, "MpegMovie::Open: cannot open '", 0},
        {"sound only", MpegFileText(soundOnly), "' has no video stream: Stream not found", 0},
    };
    for (const Case& c : cases) {
        reports.clear();
        g_seen = Seen();
        writeHd("music/intro.mpg", c.bytes);
        os::FakeClock clock;
        // Catches what the codec libraries might print by themselves; the problem may appear only
        // as the one reported line. Both captures are ended before the first ASSERT, which could
        // otherwise leave the test with the streams still redirected.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        PlayIntro();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = MovieLines();
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << reports.all();
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_NE(lines[0].find("music/intro.mpg"), std::string::npos) << lines[0];
        EXPECT_EQ(IntroStreamPictures(), c.pictures) << c.name;
        EXPECT_TRUE(out.empty()) << c.name << ": " << out;
        EXPECT_TRUE(err.empty()) << c.name << ": " << err;
        // The "playing" line may appear only when a picture was really shown.
        EXPECT_EQ(reports.contains("PlayIntro: playing"), c.pictures > 0) << c.name;
        EXPECT_EQ(CWinApp::introPlaying, 0);
    }
}

TEST_F(MpegIntroTest, TheBoundsEndTheMovieWithOneLine)
{
    kstest::MpegMovieSpec huge = Spec();
    // A width of 4112 is one 16-pixel block over the limit of 4096, and it does not fit the 12-bit
    // width field of MPEG-1.
    huge.videoVersion = 2;
    huge.width = 4112;
    huge.height = 16;
    huge.frames = 2;
    // Paint writes a fixed 160 by 120 area and would run past the end of a picture only 16 rows
    // high.
    huge.paint = nullptr;
    kstest::MpegMovieSpec silentPictures = Spec(); // two pictures, then three seconds of sound only
    // Two pictures cover 80 ms, so nearly three seconds of sound follow without one, which is more
    // than the 2 seconds allowed.
    silentPictures.frames = 2;
    silentPictures.sound = kstest::ToneSamples(700, 3.0, 44100);
    struct Case {
        const char* name;
        kstest::MpegMovieSpec spec;
        const char* line;
        int fewest, most; // pictures shown (the demuxer may hold back the last one)
    } cases[] = {
        {"larger than 4096", huge, "is 4112x16, larger than 4096x4096", 0, 0},
        {"no picture for 2 s", silentPictures, "gave no picture for 2 seconds of its input; the movie ends", 1, 2},
    };
    for (const Case& c : cases) {
        reports.clear();
        writeHd("music/intro.mpg", MpegFileText(c.spec));
        os::FakeClock clock;
        PlayIntro();
        const std::vector<std::string> lines = MovieLines();
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << reports.all();
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << c.name << ": " << lines[0];
        EXPECT_GE(IntroStreamPictures(), c.fewest) << c.name;
        EXPECT_LE(IntroStreamPictures(), c.most) << c.name;
    }
}

TEST_F(MpegIntroTest, ADamagedPacketIsSkippedAndThePlayGoesOn)
{
    std::string movie = MpegFileText(Spec());
    ASSERT_GT(movie.size(), 6000u);
    // Changes 100 bytes, starting 600 bytes into the second 2048-byte pack. XOR with a nonzero
    // value is sure to alter each of them.
    for (size_t i = 2048 + 600; i < 2048 + 700; ++i)
        movie[i] = static_cast<char>(movie[i] ^ 0x5A);
    writeHd("music/intro.mpg", movie);
    os::FakeClock clock;
    PlayIntro();
    // The damage may cost up to two of the eight pictures, but the last one shown must still be
    // picture 7, so decoding has recovered by then. Warnings are accepted here, errors are not.
    EXPECT_GE(IntroStreamPictures(), kFrames - 2);
    ASSERT_FALSE(g_seen.screens.empty());
    EXPECT_EQ(Nearest(g_seen.screens.back()), kFrames - 1);
    EXPECT_EQ(reports.count(KSReport::Error), 0) << reports.all();
}

} // namespace
