/*
 * Checks 15-bit pictures through a PNG round trip and against a stored golden picture. The second
 * test loads that golden itself as its input, so the first comparison must match and each later
 * mismatch comes from a deliberate change.
 */
#include "support/golden.h"
#include "support/temp_dir.h"

#include <filesystem>

namespace {

TEST(GoldenPictures, EveryFifteenBitColourSurvivesThePngFile)
{
    std::vector<uint16_t> all(32768);
    for (int i = 0; i < 32768; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    kstest::TempDir dir;
    const std::string path = dir.file("all.png");
    // 256 x 128 = 32768, so each 15-bit value fills exactly one pixel.
    ASSERT_TRUE(kstest::WritePng555(path, all.data(), 256, 128));
    std::vector<uint16_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(kstest::ReadPng555(path, &back, &w, &h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(back, all);
}

TEST(GoldenPictures, AMismatchFailsAndLeavesTheActualPictureAndADiff)
{
    std::vector<uint16_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(kstest::ReadPng555(KS_SOURCE_DIR "/tests/golden/three_piece_wide.png", &px, &w, &h));
    EXPECT_TRUE(kstest::MatchesGolden("three_piece_wide", px.data(), w, h));
    const std::filesystem::path out = std::filesystem::path(KS_BINARY_DIR) / "golden";
    // Files left by an earlier run would let the existence checks below pass with nothing written.
    std::filesystem::remove(out / "three_piece_wide.actual.png");
    std::filesystem::remove(out / "three_piece_wide.diff.png");
    // Flips bits 0, 5 and 10, the lowest of each 5-bit channel; index 5 lies in row 0, hence
    // "5,0".
    px[5] ^= 0x0421;
    const ::testing::AssertionResult r = kstest::MatchesGolden("three_piece_wide", px.data(), w, h);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("1 pixels differ, the first at 5,0"), std::string::npos) << r.message();
    EXPECT_TRUE(std::filesystem::exists(out / "three_piece_wide.actual.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "three_piece_wide.diff.png"));
    EXPECT_FALSE(kstest::MatchesGolden("three_piece_wide", px.data(), w - 1, h)); // a size mismatch
    EXPECT_FALSE(kstest::MatchesGolden("no_such_picture", px.data(), w, h));
}

} // namespace
