#include "demo/intro_movie.h"

#include "media/mpegmovie.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    while (movie->NextPicture(pic) == MpegMovie::Next::Picture) {
        ASSERT_EQ(pic.width, 640);
        ASSERT_EQ(pic.height, 480);
        if (pictures++ == 0)
            first = pic;
    }
    EXPECT_EQ(pictures, 100);
    EXPECT_NEAR(pic.seconds - first.seconds, 99 * 0.04, 1e-6);
    // The hills grow lighter as the sun climbs to the upper right.
    const auto at = [](const MpegPicture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * 640 + x]; };
    EXPECT_GT(Green(at(pic, 100, 450)), Green(at(first, 100, 450)) + 10);
    EXPECT_GT(Green(at(pic, 440, 150)), 50); // the sun
    EXPECT_EQ(reports.count(KSReport::Error), 0) << reports.all();
}

} // namespace
