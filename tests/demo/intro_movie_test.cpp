/*
 * Writes the demo's two intro movies into a temporary directory and decodes them again, so the
 * writers are checked through the readers. The MPEG is pulled picture by picture, while the other
 * is played in one PlayMovie call that fills two buffers owned by the test. Both tests judge
 * sample pixels, and an error reported along the way fails them.
 */
#include "demo/intro_movie.h"
#include "demo/intro_wve.h"

#include "media/movie.h"
#include "media/mpegmovie.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

// The green level of a 5-6-5 pixel.
int Green(uint16_t p) { return p >> 5 & 63; }

TEST(DemoIntroMovie, TheInstallGetsAFewSecondsOfTheSunRising)
{
    kstest::TempDir dir;
    kstest::ReportCapture reports;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(demo::WriteIntroMovie(dir.path().string(), &written, &error)) << error;
    EXPECT_EQ(written, std::vector<std::string>{"music/intro.mpg"});

    auto movie = MpegMovie::Open(dir.file("music/intro.mpg").c_str(), true, nullptr);
    ASSERT_TRUE(movie);
    MpegPicture pic, first;
    int pictures = 0;
    // The checks after the loop need pic to still hold the last picture once the call that ends it
    // returns.
    while (movie->NextPicture(pic) == MpegMovie::Next::Picture) {
        ASSERT_EQ(pic.width, 640);
        ASSERT_EQ(pic.height, 480);
        if (pictures++ == 0)
            first = pic;
    }
    EXPECT_EQ(pictures, 100);
    // 100 pictures have 99 gaps of 0.04 s, so 3.96 s from first to last.
    EXPECT_NEAR(pic.seconds - first.seconds, 99 * 0.04, 1e-6);
    // The hills grow lighter as the sun climbs to the upper right.
    const auto at = [](const MpegPicture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * 640 + x]; };
    EXPECT_GT(Green(at(pic, 100, 450)), Green(at(first, 100, 450)) + 10);
    EXPECT_GT(Green(at(pic, 440, 150)), 50); // the sun
    EXPECT_EQ(reports.count(KSReport::Error), 0) << reports.all();
}

// The callback takes no argument, so its count lives outside the test and is zeroed before
// playing.
std::atomic<int> g_pictures{0};
int CountPicture()
{
    ++g_pictures;
    return 0;
}

TEST(DemoIntroMovie, TheFirstIntroPlaysInTheClientsOwnFormat)
{
    kstest::TempDir dir;
    kstest::ReportCapture reports;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(demo::WriteIntroWve(dir.path().string(), &written, &error)) << error;
    EXPECT_EQ(written, std::vector<std::string>{"music/intro.wve"});

    MovieParams params;
    params.flags = movieflag::CallerBuffers | movieflag::PerFrameCallback;
    std::vector<uint16_t> frames[2];
    for (int i = 0; i < 2; ++i) {
        // Sized before data() is taken, since a later reallocation would leave params pointing at
        // freed memory.
        frames[i].assign(320 * 240, 0);
        params.callerFrames[i] = frames[i].data();
    }
    // In bytes: 320 * 240 pixels of 2 bytes make 153600.
    params.callerFrameBytes = frames[0].size() * 2;
    params.perFrame = CountPicture;
    g_pictures = 0;
    PlayMovie(dir.file("music/intro.wve").c_str(), &params);
    EXPECT_EQ(g_pictures, 30);
    EXPECT_EQ(params.frameWidth, 320);
    EXPECT_EQ(params.frameHeight, 240);
    // Where the subtitles go (from row 200 of the picture drawn wide), the
    // sky is light behind their deep blue.
    const uint16_t sky = frames[0][205 * 320 + 10];
    // Red and blue reach 31 and green 63, so 20 and 40 are both about two thirds of full.
    EXPECT_GE(sky >> 11, 20) << std::hex << sky;
    EXPECT_GE(sky >> 5 & 63, 40) << std::hex << sky;
    EXPECT_GE(sky & 31, 20) << std::hex << sky;
    EXPECT_EQ(reports.count(KSReport::Error), 0) << reports.all();
}

} // namespace
