#pragma once
// Writer of MPEG-1 system streams through libavcodec's encoders: MPEG-1
// video made from RGB pictures and MPEG-1 layer II sound made from mono
// samples, multiplexed by libavformat.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kstest {

struct MpegMovieSpec {
    int width = 64, height = 48;
    int framesPerSecond = 25;
    int frames = 10; // 0: no video stream
    // Paints picture `frame`: width x height pixels of 8-bit R, G, B, rows
    // `stride` bytes apart. Unset: black pictures.
    std::function<void(int frame, uint8_t* rgb, int stride)> paint;
    std::vector<int16_t> sound; // mono; empty: no sound stream
    int sampleRate = 44100;
    int quantiser = 2; // fixed, 1 (finest) to 31
    int keyFrameInterval = 12;
    int videoVersion = 1; // 2: MPEG-2 video, whose pictures may be larger
};

// The stream's bytes; empty, with *error naming the failing step, when an
// encoder or the multiplexer fails.
std::vector<uint8_t> MpegMovieBytes(const MpegMovieSpec& spec, std::string* error = nullptr);

// A sine tone of `seconds` at `hz`, peak `level`.
std::vector<int16_t> ToneSamples(double hz, double seconds, int sampleRate, int level = 12000);

} // namespace kstest
