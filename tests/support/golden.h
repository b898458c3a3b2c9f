#pragma once
// Golden pictures: a 16-bit 5-5-5 picture compared pixel for pixel with
// tests/golden/<name>.png. On a mismatch <name>.actual.png and
// <name>.diff.png (differing pixels red over a dimmed copy) are written into
// the build directory's "golden" folder. With KS_UPDATE_GOLDEN=1 in the
// environment the golden file is rewritten instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct WindowBitmap;

namespace kstest {

::testing::AssertionResult MatchesGolden(const std::string& name, const uint16_t* pixels, int width, int height);
// The same with up to `tolerance` pixels allowed to differ (what moves by
// time in a picture of the running program). A name may hold a folder
// ("window/login").
::testing::AssertionResult MatchesGolden(const std::string& name, const uint16_t* pixels, int width, int height,
                                         int tolerance);
// The number of pixels that differ from the golden, writing nothing; -1
// when there is no golden of that size.
int GoldenDifference(const std::string& name, const uint16_t* pixels, int width, int height);
::testing::AssertionResult MatchesGolden(const std::string& name, const WindowBitmap* bmp);
// A 5-6-5 picture, compared as 5-5-5 (green's lowest bit dropped).
::testing::AssertionResult MatchesGolden565(const std::string& name, const uint16_t* pixels, int width, int height);

// PNG files of 5-5-5 pictures (8-bit RGB; each channel maps back exactly).
bool WritePng555(const std::string& path, const uint16_t* pixels, int width, int height);
bool ReadPng555(const std::string& path, std::vector<uint16_t>* pixels, int* width, int* height);

} // namespace kstest
