#pragma once
// The movie player. A movie file is a row of tagged chunks (4-character tag,
// 32-bit little-endian size including the 8-byte header, payload) holding an
// interleaved sound track and video frames. The player queues video chunks
// in a 700,000-byte ring and decoded sound in a 300,000-byte ring, decodes
// and shows the frames (media/videodecoder.h), feeds the sound to the audio
// output on a thread of its own (media/movieaudio.h) and paces the frames
// against the sound handed over. It runs inline on the caller's thread or on
// a thread of its own, controlled through the status word.
//
// The file is outside input: a size that cannot be a chunk of its tag, or a
// tag that is not known, ends the stream (one log line); a file cut short
// ends the movie; a damaged frame is skipped with one log line.
#include "media/movieaudio.h"
#include "media/videodecoder.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

class LanguageSection;
namespace os {
class AudioOutput;
}

// MovieParams::flags.
namespace movieflag {
constexpr uint32_t AddX = 0x1, AddY = 0x2, CentreX = 0x4, CentreY = 0x8;
constexpr uint32_t DoubleLines = 0x10, DoubleLinesGaps = 0x20, DoublePixels = 0x40;
constexpr uint32_t OutputWidth = 0x80, OutputHeight = 0x100;
constexpr uint32_t CallerBuffers = 0x800;   // decode into the two caller buffers, show nothing
constexpr uint32_t OwnThread = 0x10000, ThreadPriority = 0x20000;
constexpr uint32_t PerFrameCallback = 0x40000;
constexpr uint32_t FileOpen = 0x80000;      // the file is given, already open
constexpr uint32_t Brightness = 0x100000;
constexpr uint32_t SoundBufferLikePrimary = 0x400000;
constexpr uint32_t SoundTrack = 0x800000;
} // namespace movieflag

// MovieParams::status.
namespace moviestatus {
constexpr int Opened = 0, Started = 1, Playing = 2, Paused = 3, StopRequested = 4, Finished = 5, Freed = 6;
}

// The screen the movie is shown on: a picture of 16-bit pixels in the
// display's format, presented through the platform display after each frame.
struct MovieScreen {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
    // Shows the pixels; unset, nothing is shown (the pixels still change).
    void (*present)(const uint16_t* pixels, int width, int height) = nullptr;
};

struct MovieState;

struct MovieParams {
    uint32_t flags = 0;
    MovieState* state = nullptr; // set by the player
    MovieScreen* screen = nullptr;
    MovieSurface surfaces[2];    // current, previous (made by the decoder)
    // Screen pixel format.
    int redBits = 5, greenBits = 6, blueBits = 5;
    int redShift = 11, greenShift = 5, blueShift = 0;
    uint32_t colourMask = 0xFFFF;
    int bitsPerPixel = 16;
    // With CallerBuffers: two buffers of frame width x height pixels
    // (x 2 with DoublePixels), 16-bit.
    uint16_t* callerFrames[2] = {nullptr, nullptr};
    size_t callerFrameBytes = 0; // the size of each; larger frames are refused
    os::AudioOutput* audio = nullptr; // with SoundTrack; null: the current output
    int frameHeight = 0, frameWidth = 0;
    int xOffset = 0, yOffset = 0;
    int outputWidth = 0, outputHeight = 0;
    int brightness = 100;
    int soundPresent = 0;
    int chunkClockMode = 0;
    uint32_t elapsedMs = 0;
    std::atomic<int> passCounter{0};
    int lag = 0;
    std::atomic<int> status{moviestatus::Opened};
    FILE* file = nullptr;
    int threadPriority = 0;
    std::thread thread;
    int (*perFrame)() = nullptr; // nonzero ends the movie

    MovieParams() = default;
    MovieParams(const MovieParams&) = delete;
    MovieParams& operator=(const MovieParams&) = delete;
    // Waits for a player thread that is still running.
    ~MovieParams()
    {
        if (thread.joinable())
            thread.join();
    }
};

struct MovieAudioSlot {
    const uint8_t* data = nullptr;
    int bytes = 0;
    int chunkClock = 0;
    int audioCounter = 0;
};

struct MovieVideoSlot {
    const uint8_t* data = nullptr;
    int used = 0;
    int chunkClock = 0;
    int kind = 0; // 1-4, 0 when empty
    int size = 0; // payload bytes
};

struct MovieState {
    static constexpr int kVideoRingBytes = 700000;
    static constexpr int kAudioRingBytes = 300000;
    static constexpr int kSlots = 24;
    static constexpr int kAudioPayloadLimit = 32768;

    MovieParams* params = nullptr;
    std::vector<uint8_t> videoRing;
    size_t videoWrite = 0;
    std::vector<uint8_t> audioRing;
    size_t audioWrite = 0;
    // Audio format.
    int channels = 1, sampleRate = 22050, sampleWidth = 16, compression = 0;
    MovieAudioSlot audioSlots[kSlots];
    MovieVideoSlot videoSlots[kSlots];
    std::atomic<int> audioSlotsWritten{0}, audioSlotsRead{0}, videoSlotsRead{0}, videoSlotsWritten{0};
    std::atomic<int> videoQueued{0}, audioQueued{0}, chunkClock{0}, audioCounter{0};
    std::atomic<int> audioClock{0};
    int endOfFile = 0;
    int lastExtraRead = 0;
    int lastRead = 0;
    // The next video chunk waits for ring space the player has not freed
    // yet, the next audio chunk for a slot or space the feeder has not.
    bool videoRingFull = false;
    bool audioRingFull = false;
    long firstChunkOffset = 0;
    long fileSize = 0;
    std::string fileName;
    bool loggedUnknownTag = false;
    MovieSoundTrack sound;
    VexaDecoder decoder;
    bool freesItself = false;
    uint32_t startTick = 0, endTick = 0;
};

// Results of ReadMovieChunk.
namespace moviechunk {
constexpr int Header = 0, Video = 1, Audio = 2, Other = 4, End = -1, Error = -2;
}

// Plays the file. With OwnThread: the request once the player runs (null
// when it could not start). Otherwise the movie plays to its end here and
// the result is null.
MovieParams* PlayMovie(const char* fileName, MovieParams* params);

// Subtitles: (pixels, row length in pixels, rows, text, x, y, colour, clip) and
// (text, width out, height out, third out).
struct MovieClip {
    int left, top, right, bottom;
};
using MovieTextDrawFn = void (*)(uint16_t* pixels, int rowLength, int rows, const char16_t* text, int x, int y,
                                 int colour, const MovieClip& clip);
using MovieTextMeasureFn = void (*)(const char16_t* text, int* width, int* height, int* third);
void SetMovieTextDrawCallback(MovieTextDrawFn fn);
void SetMovieTextMeasureCallback(MovieTextMeasureFn fn);
void SetMovieSubtitleSection(LanguageSection* section);

// The steps of PlayMovie, for the player and its tests.
int OpenMovie(MovieState* state);
int ReadMovieChunk(MovieState* state);
int QueueMovieVideoChunk(MovieState* state, int size, int kind);
void RefillMovieBuffers(MovieState* state);
// The player loop on the caller's thread, and on a thread of its own.
void RunMoviePlayer(MovieParams* params);
void MoviePlayerThread(MovieParams* params);
void DrawMovieSubtitle(MovieState* state);
void CloseMovie(MovieState* state);
