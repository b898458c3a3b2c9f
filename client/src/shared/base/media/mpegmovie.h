#pragma once
// MPEG movies through FFmpeg's libraries: the demuxer reads the file, the
// best video stream and sound stream are decoded (a fixed two threads for
// the pictures), each picture is converted to the display's 16-bit format
// and the sound, resampled to the audio output's stereo format, plays as a
// source of the output from the time the first picture is shown.
//
// The libraries are loaded when the first movie opens (media/avlibs.h);
// without them no movie opens, after a report line naming what is missing.
//
// The file is outside input. Every failure is one report line naming what
// failed and FFmpeg's text for it. A picture larger than 4096 by 4096, or 2
// seconds of the input's time without a picture, ends the movie; a damaged
// packet is skipped.
#include <cstdint>
#include <memory>
#include <vector>

namespace os {
class AudioOutput;
}

struct MpegPicture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels; // width x height, 5-6-5 or 5-5-5
    double seconds = 0;           // presentation time on the stream's clock
};

class MpegMovie {
public:
    static constexpr int kMaxPictureSide = 4096;
    static constexpr double kMaxSecondsWithoutPicture = 2.0;
    static constexpr int kVideoThreads = 2;

    enum class Next { Picture, End, Failed };

    // Opens the file and its decoders. Null on failure, after one report
    // line; *result (when given) is then FFmpeg's negative code. Without an
    // audio output (or with one that is not heard) the sound is not decoded.
    static std::unique_ptr<MpegMovie> Open(const char* path, bool use565, os::AudioOutput* audio,
                                           int* result = nullptr);
    ~MpegMovie();
    MpegMovie(const MpegMovie&) = delete;
    MpegMovie& operator=(const MpegMovie&) = delete;

    // Reads and decodes up to the next picture. End: the file is done (one
    // report line when it held no picture at all). Failed: one report line.
    Next NextPicture(MpegPicture& out);

    // Between pictures: reads on until `soundMs` of sound are decoded ahead
    // (the video packets read meanwhile wait for their pictures, up to a
    // bound). Nothing without sound.
    void ReadAhead(int soundMs);

    // The sound plays from now on, lined up so that the stream time
    // `pictureSeconds` is heard now.
    void StartSound(double pictureSeconds);
    // Milliseconds of decoded sound not yet played (0 without sound).
    int SoundQueuedMs() const;
    bool HasSound() const;

    // Pictures decoded so far; packets skipped as damaged.
    int Pictures() const;
    int DamagedPackets() const;

private:
    struct Impl;
    explicit MpegMovie(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};
