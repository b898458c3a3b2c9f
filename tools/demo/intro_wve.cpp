#include "demo/intro_wve.h"

#include "demo/intro_movie.h"
#include "support/movie_writer.h"

#include <cmath>
#include <numbers>

namespace demo {

namespace {

constexpr int kIntroWveWidth = 320, kIntroWveHeight = 240, kPictures = 30;
constexpr int kRate = 22050, kSamplesPerPicture = kRate / 15; // 15 pictures a second

// Indices 0-127: a pale morning sky from light blue to peach, light enough
// for the subtitles' deep blue (drawn over its rows from 200); 128-255: the
// band.
std::vector<kstest::Rgb> Palette()
{
    std::vector<kstest::Rgb> p(256);
    for (int i = 0; i < 128; ++i)
        p[i] = {static_cast<uint8_t>(160 + i * 3 / 4), static_cast<uint8_t>(170 + i / 2), static_cast<uint8_t>(230 - i / 2)};
    for (int i = 0; i < 128; ++i)
        p[128 + i] = {static_cast<uint8_t>(200 + i / 3), static_cast<uint8_t>(180 + i / 3), static_cast<uint8_t>(90)};
    return p;
}

// Picture n: the sky brightening downward, a band of light crossing it.
kstest::MoviePicture IntroWvePicture(int n)
{
    kstest::MoviePicture pic{kIntroWveWidth, kIntroWveHeight, std::vector<uint8_t>(static_cast<size_t>(kIntroWveWidth) * kIntroWveHeight)};
    const int bandX = -80 + n * (kIntroWveWidth + 160) / kPictures;
    for (int y = 0; y < kIntroWveHeight; ++y)
        for (int x = 0; x < kIntroWveWidth; ++x) {
            const bool band = y > 100 && y < 140 && x >= bandX && x < bandX + 80;
            pic.indices[static_cast<size_t>(y) * kIntroWveWidth + x] =
                static_cast<uint8_t>(band ? 128 + (x - bandX) * 127 / 80 : y * 127 / kIntroWveHeight);
        }
    return pic;
}

// One picture's share of a soft A minor chord, fading in and out.
std::vector<int16_t> FrameChord(int n)
{
    std::vector<int16_t> s(static_cast<size_t>(kSamplesPerPicture) * 2);
    for (int i = 0; i < kSamplesPerPicture; ++i) {
        const double t = static_cast<double>(n * kSamplesPerPicture + i) / kRate;
        const double fade = std::sin(std::numbers::pi * t / (kPictures / 15.0));
        double v = 0;
        for (double f : {220.0, 261.63, 329.63})
            v += std::sin(2 * std::numbers::pi * f * t);
        const auto sample = static_cast<int16_t>(v / 3 * fade * 6000);
        s[2 * static_cast<size_t>(i)] = s[2 * static_cast<size_t>(i) + 1] = sample;
    }
    return s;
}

} // namespace

std::vector<uint8_t> IntroWveBytes()
{
    const auto palette = Palette();
    kstest::MovieWriter w;
    w.audioHeader(2, 0, kRate);
    kstest::MoviePicture prev;
    for (int n = 0; n < kPictures; ++n) {
        const kstest::MoviePicture pic = IntroWvePicture(n);
        w.pcm(FrameChord(n), 2);
        if (n == 0)
            w.keyFrame(pic, palette);
        else
            w.blockFrame(prev, pic);
        prev = pic;
    }
    w.end();
    return w.bytes();
}

bool WriteIntroWve(const std::string& dir, std::vector<std::string>* written, std::string* error)
{
    return WriteMusicFile(dir, "intro.wve", IntroWveBytes(), written, error);
}

} // namespace demo
