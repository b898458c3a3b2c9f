/*
 * Makes a short sunrise movie with a chord under it and writes it into the install's music
 * directory. IntroMovieBytes hands PaintFrame and the samples of Chord to the encoder and keeps
 * the result, which WriteIntroMovie passes on to WriteMusicFile. The sound's length is worked out
 * from the frame count and rate, so changing either keeps picture and sound equally long. An empty
 * byte vector is the sign of failure between these steps.
 */
#include "demo/intro_movie.h"

#include "support/mpeg_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace demo {

namespace {

// 100 frames at 25 a second make a movie of 4 seconds.
constexpr int kWidth = 640, kHeight = 480, kFramesPerSecond = 25, kFrames = 100;
constexpr int kSampleRate = 22050;

void PaintFrame(int frame, uint8_t* rgb, int stride)
{
    // Dividing by one less than the frame count makes the last frame reach exactly 1.
    const double t = double(frame) / (kFrames - 1);         // 0 .. 1
    const double sunX = 200 + 240 * t, sunY = 380 - 230 * t; // rises to the right
    const double light = 0.35 + 0.65 * t;
    // The skyline depends on x alone, so it is worked out once and shared by all frames. The two
    // waves keep it within 37 rows of 330.
    static const std::vector<int> horizon = [] {
        std::vector<int> h(kWidth);
        for (int x = 0; x < kWidth; ++x)
            h[static_cast<size_t>(x)] = static_cast<int>(330 + 25 * std::sin(x * 0.011) + 12 * std::sin(x * 0.037 + 1));
        return h;
    }();
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = rgb + static_cast<size_t>(y) * stride;
        const double sky = double(y) / kHeight;
        const double skyR = (40 + 180 * sky) * light, skyG = (60 + 90 * sky) * light, skyB = (140 - 40 * sky) * light + 40;
        const double hillG = (70 + 50 * (y - 330) / 150.0) * light;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            double r, g, b;
            // The hills are tested before the sun, so they hide it while it is below the skyline.
            if (y > horizon[static_cast<size_t>(x)]) { // the hills, in furrows
                // Diagonal stripes 32 pixels apart, half of each darker; every row down shifts
                // them two pixels left.
                const double shade = ((x + 2 * y) & 31) < 16 ? 1.0 : 0.8;
                r = 30 * light * shade, g = hillG * shade, b = 35 * light * shade;
            } else {
                r = skyR, g = skyG, b = skyB;
                const double dx = x - sunX, dy = y - sunY, d2 = dx * dx + dy * dy;
                if (d2 < 38 * 38) {
                    r = 255, g = 225 - std::sqrt(d2), b = 120;
                } else if (d2 < 90 * 90) { // its glow
                    // The glow is 0.6 at the sun's rim (distance 38) and fades to 0 at distance
                    // 90, blending the sky toward a warm colour.
                    const double glow = (90 - std::sqrt(d2)) / 52 * 0.6;
                    r += (255 - r) * glow, g += (200 - g) * glow, b += (120 - b) * glow;
                }
            }
            // Clamped first, because converting a double outside the byte's range is undefined.
            p[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
        }
    }
}

// A major chord that swells in and fades out over the movie.
std::vector<int16_t> Chord(double seconds)
{
    std::vector<int16_t> out(static_cast<size_t>(seconds * kSampleRate));
    const double notes[] = {261.63, 329.63, 392.00};
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kSampleRate;
        // The smallest of the three wins: up over the first 0.8 seconds, full in between, down
        // over the last second. At t = 0.4 it is 0.5.
        const double envelope = std::min({1.0, t / 0.8, (seconds - t) / 1.0});
        double v = 0;
        for (double hz : notes)
            v += std::sin(2 * std::numbers::pi * hz * t);
        // Dividing by the three notes keeps the sum within -1 to 1, so samples stay within 9000
        // either way and fit 16 bits.
        out[i] = static_cast<int16_t>(std::lround(v / 3 * 9000 * std::max(envelope, 0.0)));
    }
    return out;
}

} // namespace

std::vector<uint8_t> IntroMovieBytes(std::string* error)
{
    // The movie never changes: it is encoded once a run.
    static std::string why;
    // A failed encoding is kept too and not tried again; the reason is static as well, so later
    // calls can still report it.
    static const std::vector<uint8_t> bytes = [] {
        kstest::MpegMovieSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.framesPerSecond = kFramesPerSecond;
        spec.frames = kFrames;
        spec.paint = PaintFrame;
        spec.sound = Chord(double(kFrames) / kFramesPerSecond);
        spec.sampleRate = kSampleRate;
        spec.quantiser = 4;
        spec.keyFrameInterval = 15;
        return kstest::MpegMovieBytes(spec, &why);
    }();
    if (bytes.empty() && error)
        *error = "the intro movie: " + why;
    return bytes;
}

bool WriteMusicFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                    std::vector<std::string>* written, std::string* error)
{
    const std::filesystem::path path = std::filesystem::path(dir) / "music" / name;
    // The error code is not looked at here: without the directory the file does not open, and the
    // check after the write reports that.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings out errors on bytes still in the buffer; a file that never
    // opened fails here as well.
    if (!out.flush()) {
        if (error)
            *error = "cannot write " + path.string();
        return false;
    }
    if (written)
        written->push_back("music/" + name);
    return true;
}

bool WriteIntroMovie(const std::string& dir, std::vector<std::string>* written, std::string* error)
{
    const std::vector<uint8_t> bytes = IntroMovieBytes(error);
    // With no bytes the write is skipped, so a failed encoding leaves no empty file and its
    // message stands.
    return !bytes.empty() && WriteMusicFile(dir, "intro.mpg", bytes, written, error);
}

} // namespace demo
