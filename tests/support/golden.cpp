/*
 * Compares 16-bit pictures with PNG files and saves pictures to look at when they differ. The
 * MatchesGolden overloads lead to the one with a tolerance, which either rewrites the golden or
 * reads it with ReadPng555, counts the differing pixels and saves the actual and diff pictures
 * through WritePng555. GoldenDifference makes the same count without writing. The comparison
 * ignores the top bit of a pixel and works in 5-5-5, so 5-6-5 input is converted first.
 */
#include "support/golden.h"

#include "render/surface.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace kstest {
namespace {

struct FileCloser {
    // unique_ptr calls this only for a pointer that is not null, so a failed fopen never reaches
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Expand rounds down and Reduce rounds to the nearest, which gives back each 5-bit value: 10
// becomes 2550 / 31 = 82, and (82 * 31 + 127) / 255 is 10 again.
uint8_t Expand(int c5) { return static_cast<uint8_t>(c5 * 255 / 31); }
int Reduce(uint8_t c8) { return (c8 * 31 + 127) / 255; }

std::string GoldenPath(const std::string& name) { return std::string(KS_SOURCE_DIR "/tests/golden/") + name + ".png"; }
std::string OutputPath(const std::string& name, const char* kind)
{
    const std::filesystem::path path = std::filesystem::path(KS_BINARY_DIR) / "golden" / (name + "." + kind + ".png");
    // A name may hold a folder, and fopen makes none, so the whole parent path is made here.
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

} // namespace

bool WritePng555(const std::string& path, const uint16_t* pixels, int width, int height)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f || width <= 0 || height <= 0)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp: libpng reports an error by jumping back there, and the return that
    // follows then frees the row and closes the file as usual.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t p = pixels[static_cast<size_t>(y) * width + x];
            row[static_cast<size_t>(x) * 3] = Expand(p >> 10 & 31);
            row[static_cast<size_t>(x) * 3 + 1] = Expand(p >> 5 & 31);
            row[static_cast<size_t>(x) * 3 + 2] = Expand(p & 31);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadPng555(const std::string& path, std::vector<uint16_t>* pixels, int* width, int* height)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    // These four settings bring 16-bit, alpha, palette and grey files to 8-bit RGB, so the loop
    // below can count on 3 bytes a pixel.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    // Applies the settings to info; the row size asked for below would otherwise be that of the
    // file's own format.
    png_read_update_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    pixels->assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = &row[static_cast<size_t>(x) * 3];
            (*pixels)[static_cast<size_t>(y) * w + x] =
                static_cast<uint16_t>(Reduce(c[0]) << 10 | Reduce(c[1]) << 5 | Reduce(c[2]));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    *width = w;
    *height = h;
    return true;
}

int GoldenDifference(const std::string& name, const uint16_t* pixels, int width, int height)
{
    std::vector<uint16_t> want;
    int w = 0, h = 0;
    if (!ReadPng555(GoldenPath(name), &want, &w, &h) || w != width || h != height)
        return -1;
    int bad = 0;
    // A PNG keeps only the three 5-bit channels, so bit 15 is masked off: 0xFC00 counts as equal
    // to a golden 0x7C00.
    for (size_t i = 0; i < want.size(); ++i)
        bad += (pixels[i] & 0x7FFF) != want[i];
    return bad;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const uint16_t* pixels, int width, int height)
{
    return MatchesGolden(name, pixels, width, height, 0);
}

::testing::AssertionResult MatchesGolden(const std::string& name, const uint16_t* pixels, int width, int height,
                                         int tolerance)
{
    const std::string golden = GoldenPath(name);
    const char* update = std::getenv("KS_UPDATE_GOLDEN");
    // Only the exact value 1 switches to rewriting; the picture is then accepted without a
    // comparison, and the tolerance plays no part.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        if (!WritePng555(golden, pixels, width, height))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint16_t> want;
    int w = 0, h = 0;
    if (!ReadPng555(golden, &want, &w, &h)) {
        // Without a golden there is nothing to take a difference from, so only the actual picture
        // is saved.
        WritePng555(OutputPath(name, "actual"), pixels, width, height);
        return ::testing::AssertionFailure() << "no golden picture " << golden
                                             << " (run with KS_UPDATE_GOLDEN=1 to make it)";
    }
    if (w != width || h != height) {
        WritePng555(OutputPath(name, "actual"), pixels, width, height);
        return ::testing::AssertionFailure() << name << ": size " << width << "x" << height << ", golden " << w
                                             << "x" << h;
    }
    int bad = 0, firstX = -1, firstY = -1;
    std::vector<uint16_t> diff(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if ((pixels[i] & 0x7FFF) != want[i]) {
                // The scan goes row by row, so the first differing pixel is the topmost one, and
                // the leftmost in its row.
                if (bad++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                diff[i] = 0x7C00;
            } else {
                // The shift quarters each channel and the mask clears the bits that slid into the
                // channel below: white 0x7FFF becomes 0x1CE7, which is 7 of 31 in each channel,
                // dark enough for the red to stand out.
                diff[i] = static_cast<uint16_t>((pixels[i] >> 2) & 0x1CE7);
            }
        }
    // A picture within the tolerance passes without writing anything; past it, both pictures are
    // saved before the failure is reported.
    if (bad <= tolerance)
        return ::testing::AssertionSuccess();
    const std::string actual = OutputPath(name, "actual"), diffPath = OutputPath(name, "diff");
    WritePng555(actual, pixels, width, height);
    WritePng555(diffPath, diff.data(), width, height);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ, the first at " << firstX << ","
                                         << firstY << "; see " << actual << " and " << diffPath;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const WindowBitmap* bmp)
{
    if (!bmp)
        return ::testing::AssertionFailure() << name << ": no bitmap";
    return MatchesGolden(name, WindowBitmapPixels(bmp), bmp->width, bmp->height);
}

::testing::AssertionResult MatchesGolden565(const std::string& name, const uint16_t* pixels, int width, int height)
{
    // A negative size counts as 0 here, since cast to size_t it would ask for a huge vector.
    std::vector<uint16_t> as555(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0));
    // Red moves down one bit and green loses its lowest: 0x0821, with 1 in each channel, becomes
    // 0x0401, its green now 0.
    for (size_t i = 0; i < as555.size(); ++i)
        as555[i] = static_cast<uint16_t>((pixels[i] >> 11) << 10 | (pixels[i] >> 6 & 31) << 5 | (pixels[i] & 31));
    return MatchesGolden(name, as555.data(), width, height);
}

} // namespace kstest
