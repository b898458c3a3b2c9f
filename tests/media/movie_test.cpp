/*
 * Builds small movie files in memory, plays them and compares what comes out with what was
 * encoded: the pixels, the sound, the clock and the log. Film and MovieWriter make the input;
 * Player supplies the frame buffers and a per-frame callback that copies each decoded frame into
 * Seen. Later tests skip the player and drive the decoder, the audio queue and the file reader
 * directly on a MovieState. The callbacks carry no context, so they reach the running test through
 * globals, which allows one Player at a time.
 */
#include "media/movie.h"

#include "media/disk_audio.h"
#include "os/audio.h"
#include "LanguageSection/LanguageSection.h"
#include "support/movie_writer.h"
#include "support/section_writer.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace {

using kstest::Bytes;
using kstest::MoviePicture;
using kstest::MovieWriter;
using kstest::Pixel565;
using kstest::Rgb;

// Red wraps at 256, so entry 100 is (300 - 256, 100, 155) = (44, 100, 155). Green alone differs
// for each entry, though some neighbours become equal once reduced to 565.
std::vector<Rgb> Palette()
{
    std::vector<Rgb> p;
    for (int i = 0; i < 256; ++i)
        p.push_back({static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)});
    return p;
}


// Makes a pattern of flat 4 by 4 patches that moves sideways with the seed and changes its indices
// too, so pictures in a row differ. For x 5, y 4 and seed 3 the index is 8 / 4 * 9 + 4 / 4 * 5 + 3
// * 31 = 116; larger sums wrap to a byte.
MoviePicture Picture(int w, int h, int seed)
{
    MoviePicture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + seed) / 4 * 9 + y / 4 * 5 + seed * 31);
    return p;
}

// Converts through the same 565 packing helper for each test, so a decoded frame can be compared
// pixel by pixel without a tolerance.
std::vector<uint16_t> Expected(const MoviePicture& p, const std::vector<Rgb>& palette)
{
    std::vector<uint16_t> out;
    for (uint8_t i : p.indices)
        out.push_back(Pixel565(palette[i]));
    return out;
}

// Gives interleaved stereo at a constant level. Left and right differ where a test listens to the
// output, so swapped sides would be noticed.
std::vector<int16_t> Tone(size_t frames, int16_t left, int16_t right)
{
    std::vector<int16_t> s;
    for (size_t i = 0; i < frames; ++i) {
        s.push_back(left);
        s.push_back(right);
    }
    return s;
}

// What the per-frame callback saw: the frame just decoded, each time.
struct Seen {
    MovieParams* params = nullptr;
    std::vector<std::vector<uint16_t>> frames;
    // A negative value lets the movie run to its end; otherwise the callback asks for a stop once
    // this many frames are stored.
    int stopAfter = -1;
    // Atomic because a movie with its own thread raises it there while the test polls it. The
    // frames vector has no such protection, so the threaded test leaves it alone.
    std::atomic<int> calls{0};
};
// The per-frame callback takes no arguments and finds its record here. Player sets it and clears
// it again.
Seen* g_seen = nullptr;

int CaptureFrame()
{
    Seen& s = *g_seen;
    ++s.calls;
    const MovieSurface& surface = s.params->surfaces[0];
    std::vector<uint16_t> px;
    for (int y = 0; y < surface.height; ++y) {
        // The pitch is in bytes and may be larger than the row, so the row's address is computed
        // on bytes and only width pixels are copied. The copy is needed because the player reuses
        // its surfaces.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(surface.pixels + static_cast<size_t>(y) * surface.pitch);
        px.insert(px.end(), row, row + surface.width);
    }
    s.frames.push_back(px);
    // Nonzero asks the player to stop. The frame is stored first, so stopAfter = 2 leaves exactly
    // two frames.
    return s.stopAfter >= 0 && static_cast<int>(s.frames.size()) >= s.stopAfter;
}

struct Player {
    // Stores the addresses of its own members in params and in g_seen, so the Player has to stay
    // alive and in place until the movie is done. That includes a movie running on its own thread.
    explicit Player(uint32_t flags = 0)
    {
        params.flags = movieflag::CallerBuffers | movieflag::PerFrameCallback | flags;
        for (auto& b : buffers)
            b.assign(64 * 64 * 2, 0);
        params.callerFrames[0] = buffers[0].data();
        params.callerFrames[1] = buffers[1].data();
        // The size is given in bytes: 64 * 64 * 2 = 8192 pixels make 16,384 bytes for each of the
        // two buffers.
        params.callerFrameBytes = buffers[0].size() * 2;
        params.perFrame = CaptureFrame;
        seen.params = &params;
        g_seen = &seen;
    }
    ~Player() { g_seen = nullptr; }
    // Writes the movie into the temp directory and plays it from there. Without OwnThread the call
    // returns when the movie is over, so the results can be checked at once.
    MovieParams* play(const MovieWriter& w) { return PlayMovie(w.write(dir.file("intro.wve")).c_str(), &params); }

    kstest::TempDir dir;
    MovieParams params;
    std::vector<uint16_t> buffers[2];
    Seen seen;
};

// A movie of every palettised kind and a DCT frame, with a sound track:
// each picture follows one audio chunk.
struct Film {
    std::vector<MoviePicture> pictures;
    MovieWriter writer;
    std::vector<Rgb> palette = Palette();
    explicit Film(int soundFrames = 300, int16_t left = 1200, int16_t right = -700, bool withSound = true)
    {
        for (int i = 0; i < 6; ++i)
            pictures.push_back(Picture(32, 16, i));
        if (withSound)
            writer.audioHeader(2, 0, 22050);
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (withSound)
                writer.pcm(Tone(static_cast<size_t>(soundFrames), left, right), 2);
            // Pictures 0 and 3 are complete; the others are coded against the picture before them.
            // An error in one frame would therefore also show in the frames that build on it.
            if (i == 0 || i == 3)
                writer.keyFrame(pictures[i], palette);
            else
                writer.blockFrame(pictures[i - 1], pictures[i]);
        }
        kstest::Kind3Macroblock grey;
        if (withSound)
            writer.pcm(Tone(static_cast<size_t>(soundFrames), left, right), 2);
        // Two macroblocks of 16 by 16 cover the 32 by 16 picture. This is the seventh frame, and
        // it has no entry in pictures.
        writer.chunk("pXLD", kstest::Kind3FramePayload(32, 16, 100, {grey, grey}));
        writer.end();
    }
};

TEST(MoviePlayer, PlaysEveryFrameAsEncoded)
{
    Film film;
    Player player;
    // Null is the normal result of a movie played on the caller's thread, so success is judged by
    // the frames and the status.
    EXPECT_EQ(player.play(film.writer), nullptr);
    ASSERT_EQ(player.seen.frames.size(), 7u);
    for (size_t i = 0; i < film.pictures.size(); ++i)
        EXPECT_EQ(player.seen.frames[i], Expected(film.pictures[i], film.palette)) << "frame " << i;
    EXPECT_EQ(player.seen.frames[6], std::vector<uint16_t>(32 * 16, 0x8410)); // the grey DCT frame
    EXPECT_EQ(player.params.status.load(), moviestatus::Freed);
    EXPECT_EQ(player.params.state, nullptr);
    EXPECT_EQ(player.params.passCounter.load(), 7);
    // The seven chunks of 300 sound frames last 2100 / 22050 s, about 95 ms, so an elapsed time of
    // zero would mean that nothing paced the movie.
    EXPECT_GT(player.params.elapsedMs, 0u); // paced by the simulated sound
}

TEST(MoviePlayer, TheSoundTrackReachesTheAudioOutput)
{
    // Has to come before OpenAudio, because it sets the environment that the output reads when it
    // opens.
    kstest::DiskAudio disk;
    os::AudioOutput& out = os::OpenAudio();
    ASSERT_TRUE(out.Audible());
    const auto palette = Palette();
    MovieWriter w;
    w.audioHeader(2, 0, 22050);
    for (int i = 0; i < 20; ++i)
        w.pcm(Tone(1500, 1200, -700), 2).keyFrame(Picture(16, 8, i), palette);
    w.end();
    Player player(movieflag::SoundTrack);
    player.params.audio = &out;
    player.play(w);
    EXPECT_EQ(player.seen.frames.size(), 20u);
    // Finish closes the output before it reads the file, so the samples still on their way are
    // written first.
    const std::vector<int16_t> heard = disk.Finish();
    size_t run = 0, best = 0;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
        // Counts the longest unbroken stretch of the tone. One frame of silence or a wrong sample
        // starts the count again, so gaps between the chunks cannot hide in a total.
        run = heard[i] == 1200 && heard[i + 1] == -700 ? run + 1 : 0;
        best = std::max(best, run);
    }
    EXPECT_GT(best, 3000u); // several chunks back to back
}

TEST(MoviePlayer, WithoutASoundHeaderItPlaysUnpaced)
{
    Film film(0, 0, 0, false);
    Player player;
    player.play(film.writer);
    EXPECT_EQ(player.seen.frames.size(), 7u);
    EXPECT_EQ(player.params.soundPresent, 0);
    // With no sound to wait for, the seven small frames should take well under a second.
    EXPECT_LT(player.params.elapsedMs, 1000u);
}

TEST(MoviePlayer, TwoPicturesInARowTurnTheSoundOff)
{
    const auto palette = Palette();
    MovieWriter w;
    // One sound chunk is followed by 30 pictures with none between them. The sound is given up,
    // but each of the pictures must still be shown.
    w.audioHeader(2, 0, 22050).pcm(Tone(100, 5, 5), 2);
    for (int i = 0; i < 30; ++i)
        w.keyFrame(Picture(16, 8, i), palette);
    w.end();
    Player player;
    player.play(w);
    EXPECT_EQ(player.seen.frames.size(), 30u);
    EXPECT_EQ(player.params.soundPresent, 0);
}

TEST(MoviePlayer, ACallbackThatSaysStopEndsAfterItsFrame)
{
    Film film;
    Player player;
    // The film holds seven frames, so two can only come from the stop.
    player.seen.stopAfter = 2;
    player.play(film.writer);
    EXPECT_EQ(player.seen.frames.size(), 2u);
    EXPECT_EQ(player.params.status.load(), moviestatus::Freed);
}

TEST(MoviePlayer, ADamagedFrameIsSkippedWithOneLogLine)
{
    const auto palette = Palette();
    const MoviePicture a = Picture(16, 8, 1), b = Picture(16, 8, 2);
    // One packed block and one-bit codes, some of them past the one-entry table.
    const Bytes bad{0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0xF0, 0, 0, 0};
    MovieWriter w;
    w.keyFrame(a, palette).chunk("fHBR", Bytes{0xFF, 0xFF, 0xFF}).chunk("fHBR", bad).keyFrame(b, palette).end();
    kstest::ReportCapture reports;
    Player player;
    player.play(w);
    EXPECT_EQ(reports.count(KSReport::Warning, "damaged"), 2);
    // The callback runs for the damaged frames too: the first picture, two damaged ones and the
    // last make four. What the two in the middle hold is left unchecked; the last is a key frame
    // and must come out exact.
    ASSERT_EQ(player.seen.frames.size(), 4u);
    EXPECT_EQ(player.seen.frames[0], Expected(a, palette));
    EXPECT_EQ(player.seen.frames[3], Expected(b, palette));
}

TEST(MoviePlayer, CutAndBrokenFilesEndCleanly)
{
    const auto palette = Palette();
    const MoviePicture a = Picture(16, 8, 1), b = Picture(16, 8, 2);
    MovieWriter whole;
    // No end chunk is written, so the uncut file also stops at its last byte.
    whole.keyFrame(a, palette).keyFrame(b, palette).keyFrame(a, palette);
    const Bytes bytes = whole.bytes();
    // A chunk is an 8-byte header and its payload, so this is the offset of the second chunk. The
    // header has the tag in bytes 0 to 3 and the size, lowest byte first and counting the header
    // too, in bytes 4 to 7.
    const size_t second = 8 + kstest::KeyFramePayload(a, palette).size();
    struct Case {
        const char* what;
        Bytes file;
        size_t frames;
        const char* log;
    } cases[] = {
        {"cut inside the second picture", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(second) + 20), 1,
         "ends inside a chunk"},
        {"cut inside a header", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(second) + 5), 1,
         "inside a chunk header"},
        {"a size below its header", [&] {
             Bytes f = bytes;
             // The size becomes 3, less than the 8 bytes of the header that it should include. A
             // reader that stepped on by it would land inside the same header.
             f[second + 4] = 3;
             f[second + 5] = f[second + 6] = f[second + 7] = 0;
             return f;
         }(),
         1, "cannot be in this file"},
        {"a size past the file", [&] {
             Bytes f = bytes;
             // Setting the highest byte makes the size at least 0x7F000000, more than two billion
             // bytes, far past the end of this small file.
             f[second + 7] = 0x7F;
             return f;
         }(),
         1, "cannot be in this file"},
        {"an unknown chunk is stepped over", [&] {
             MovieWriter w;
             w.keyFrame(a, palette).chunk("ABCD", Bytes(40, 1)).keyFrame(b, palette);
             return w.bytes();
         }(),
         2, "unknown kind"},
        {"an empty file", {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        kstest::ReportCapture reports;
        Player player;
        MovieWriter w;
        w.rawBytes(c.file);
        player.play(w);
        EXPECT_EQ(player.seen.frames.size(), c.frames) << c.what;
        // The empty file names no log text, so its warnings are not checked.
        if (c.log) {
            EXPECT_EQ(reports.count(KSReport::Warning, c.log), 1) << c.what;
        }
        EXPECT_EQ(player.params.status.load(), moviestatus::Freed) << c.what;
    }
}

// Ends the test program when what it guards has not returned in time: a
// loop that never ends would otherwise hold the whole test run.
class Deadline {
public:
    Deadline(const char* what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // The predicate covers both a wakeup without cause and a guard that ended before
              // this thread began to wait. It is false only when the time has run out, and then
              // the process is aborted, since a hung call cannot be made to return.
              if (!m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
                  std::fprintf(stderr, "%s did not return within %d s\n", what, seconds);
                  std::abort();
              }
          })
    {
    }
    ~Deadline()
    {
        {
            // The flag changes under the lock, so the thread cannot test it, miss the notification
            // and then sleep until the timeout.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    // Declared last, so that the mutex, the condition and the flag exist before the thread starts
    // and uses them.
    std::thread m_thread;
};

TEST(MoviePlayer, FramesThatFillTheVideoRingEndThePreloadAndAllPlay)
{
    // 25 pictures of 40,000 bytes: 17 fit into the ring, the 18th waits for
    // the player to free the first one.
    const auto palette = Palette();
    std::vector<MoviePicture> pictures;
    for (int i = 0; i < 25; ++i)
        pictures.push_back(Picture(16, 8, i));
    for (const bool sound : {false, true}) {
        MovieWriter w;
        if (sound)
            w.audioHeader(2, 0, 22050);
        for (const MoviePicture& picture : pictures) {
            if (sound)
                w.pcm(Tone(300, 1, 1), 2);
            Bytes payload = kstest::KeyFramePayload(picture, palette);
            // Zeros after the real payload make the chunk large without changing the picture. 17 *
            // 40,000 = 680,000 bytes fit into the ring, 720,000 do not.
            payload.resize(40000, 0);
            w.chunk("kHBR", payload);
        }
        w.end();

        kstest::TempDir dir;
        const std::string path = w.write(dir.file("intro.wve"));
        {
            MovieParams params;
            MovieState state;
            state.params = &params;
            state.fileName = path;
            Deadline deadline("OpenMovie", 20);
            ASSERT_EQ(OpenMovie(&state), 0) << "sound " << sound;
            // Nothing is shown during the preload, so no space is freed. It has to return with 17
            // pictures queued and the file not yet at its end, instead of waiting for room.
            EXPECT_EQ(state.videoQueued.load(), 17) << "sound " << sound;
            EXPECT_EQ(state.endOfFile, 0) << "sound " << sound;
            CloseMovie(&state);
        }
        // The second half plays the same file to its end, where the pictures left over from the
        // preload must arrive in order as the ring frees up.
        Player player;
        Deadline deadline("PlayMovie", 60);
        EXPECT_EQ(PlayMovie(path.c_str(), &player.params), nullptr);
        ASSERT_EQ(player.seen.frames.size(), pictures.size()) << "sound " << sound;
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(player.seen.frames[i], Expected(pictures[i], palette)) << "sound " << sound << ", frame " << i;
    }
}

TEST(MoviePlayer, AMissingFileIsAFailure)
{
    MovieParams params;
    // A failure and a finished movie both give null here, so the test also checks that no state is
    // left behind.
    EXPECT_EQ(PlayMovie("/nonexistent/intro.wve", &params), nullptr);
    EXPECT_EQ(params.state, nullptr);
}

TEST(MoviePlayer, AThreadedMoviePausesResumesAndStops)
{
    const auto palette = Palette();
    MovieWriter w;
    w.audioHeader(2, 0, 22050);
    // Each chunk lasts 300 / 22050 s, about 13.6 ms, and the whole movie about 2.7 s. That leaves
    // time to pause and stop it before it ends by itself.
    for (int i = 0; i < 200; ++i)
        w.pcm(Tone(300, 1, 1), 2).keyFrame(Picture(16, 8, i), palette);
    w.end();
    Player player(movieflag::OwnThread);
    MovieParams* p = player.play(w);
    ASSERT_EQ(p, &player.params);
    ASSERT_TRUE(kstest::WaitFor([&] { return player.seen.calls >= 2; }));
    p->status.exchange(moviestatus::Paused);
    // A frame already under way when the pause is set may still be counted, so the count is taken
    // after a short wait. The next 150 ms would bring about 11 more frames if the pause did not
    // hold.
    kstest::SleepReal(60);
    const int held = player.seen.calls;
    kstest::SleepReal(150);
    EXPECT_EQ(player.seen.calls, held);
    p->status.exchange(moviestatus::Playing);
    ASSERT_TRUE(kstest::WaitFor([&] { return player.seen.calls > held; }));
    p->status.exchange(moviestatus::StopRequested);
    // The movie's thread uses params and seen, which belong to player, so the test waits for Freed
    // before they are destroyed.
    ASSERT_TRUE(kstest::WaitFor([&] { return p->status.load() == moviestatus::Freed; }));
    // Fewer than the 200 pictures in the file shows that the request ended the movie, not its last
    // chunk.
    EXPECT_LT(player.seen.calls, 200);
}

struct Drawn {
    std::u16string text;
    int x, y, colour, pass, rowLength, rows;
};
std::vector<Drawn> g_drawn;
// The draw callback is not given the movie's params and reads the pass number through this
// pointer.
MovieParams* g_drawParams = nullptr;

void RecordText(uint16_t*, int rowLength, int rows, const char16_t* text, int x, int y, int colour, const MovieClip&)
{
    g_drawn.push_back({text, x, y, colour, g_drawParams->passCounter.load(), rowLength, rows});
}
// Fixed sizes make the centring predictable: Hello is 5 * 10 = 50 wide and goes to (640 - 50) / 2
// = 295, Far away is 80 wide and goes to 280.
void MeasureText(const char16_t* text, int* width, int* height, int* third)
{
    *width = 10 * static_cast<int>(std::u16string(text).size());
    *height = 18;
    *third = 0;
}

TEST(MovieSubtitles, EachPassShowsTheStringWhoseFramesHoldIt)
{
    // Both ends of a time span count: the first string shows in passes 0 and 1, the second in 3
    // and 4. Pass 2 and the passes after 4 draw nothing, which gives four draws in all.
    const Bytes image = kstest::SectionWriter("enu", "intro").text({u"Hello", u"Far away"}).times({{0, 1}, {3, 4}}).bytes();
    LanguageSection section;
    ASSERT_TRUE(section.loadImage(image.data(), image.size(), "intro"));
    Film film(0, 0, 0, false);
    Player player(movieflag::DoublePixels);
    g_drawn.clear();
    g_drawParams = &player.params;
    SetMovieSubtitleSection(&section);
    SetMovieTextDrawCallback(RecordText);
    SetMovieTextMeasureCallback(MeasureText);
    player.play(film.writer);
    // The section and callbacks are global and section is local to this test. They are reset
    // before the first assertion on the draws, because a failed ASSERT returns at once.
    SetMovieSubtitleSection(nullptr);
    SetMovieTextDrawCallback(nullptr);
    SetMovieTextMeasureCallback(nullptr);
    ASSERT_EQ(g_drawn.size(), 4u);
    const int passes[] = {0, 1, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_drawn[i].pass, passes[i]);
        EXPECT_EQ(g_drawn[i].text, i < 2 ? u"Hello" : u"Far away");
        EXPECT_EQ(g_drawn[i].x, i < 2 ? 295 : 280); // (640 - width) / 2
        EXPECT_EQ(g_drawn[i].y, 200);
        EXPECT_EQ(g_drawn[i].colour, 31);
        EXPECT_EQ(g_drawn[i].rowLength, 64); // the doubled frame's row
        EXPECT_EQ(g_drawn[i].rows, 16);
    }
}

TEST(MovieOutput, PlacementAndLineModesOnTheScreen)
{
    const auto palette = Palette();
    const MoviePicture pic = Picture(8, 4, 3);
    struct Case {
        uint32_t flags;
        int outW, outH;
        int x, y, w, h; // where the picture lands
        int rowStep;    // 1 every row, 2 with gaps
    } cases[] = {
        {movieflag::CentreX | movieflag::CentreY, 0, 0, 12, 14, 8, 4, 1},
        {movieflag::AddX | movieflag::AddY | movieflag::DoubleLines, 0, 0, 3, 5, 8, 8, 1},
        {movieflag::DoublePixels | movieflag::DoubleLinesGaps, 0, 0, 0, 0, 16, 8, 2},
        {movieflag::OutputWidth | movieflag::OutputHeight | movieflag::CentreX, 16, 12, 8, 0, 16, 12, 1},
    };
    for (const Case& c : cases) {
        MovieScreen screen;
        screen.width = 32;
        screen.height = 32;
        // A background value that is not zero shows up writes outside the picture and in the gap
        // rows, black ones included.
        screen.pixels.assign(32 * 32, 0x0001);
        MovieParams params;
        params.flags = c.flags;
        params.screen = &screen;
        // The offsets are set in each case but move the picture only where AddX and AddY are
        // given; the centred case must ignore them.
        params.xOffset = 3;
        params.yOffset = 5;
        params.outputWidth = c.outW;
        params.outputHeight = c.outH;
        auto state = std::make_unique<MovieState>();
        state->params = &params;
        VexaInitDecoder(state.get());
        const Bytes key = kstest::KeyFramePayload(pic, palette);
        MovieVideoSlot slot{key.data(), 0, 0, 1, static_cast<int>(key.size())};
        ASSERT_TRUE(VexaDecodeFrame(state.get(), slot));
        VexaOutputFrame(state.get());
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                uint16_t want = 0x0001;
                if (inside && (y - c.y) % c.rowStep == 0) {
                    // Maps a screen pixel back to the picture. In the 16 by 12 case column 9 comes
                    // from 9 * 8 / 16 = 4 and row 7 from 7 * 4 / 12 = 2. With gaps, two screen
                    // rows stand for one picture row.
                    const int sx = (x - c.x) * 8 / c.w, sy = c.rowStep == 2 ? (y - c.y) / 2 : (y - c.y) * 4 / c.h;
                    want = Pixel565(palette[pic.at(sx, sy)]);
                }
                wrong += screen.pixels[static_cast<size_t>(y) * 32 + x] != want;
            }
        EXPECT_EQ(wrong, 0) << std::hex << c.flags;
        // Pairs with VexaInitDecoder above; each case uses a decoder of its own.
        VexaFreeDecoder(state.get());
    }
}

TEST(MovieAudio, WithoutADeviceTheClockFollowsTheSimulatedPlayPosition)
{
    MovieParams params;
    auto state = std::make_unique<MovieState>();
    state->params = &params;
    state->audioRing.assign(MovieState::kAudioRingBytes, 0);
    state->channels = 2;
    state->compression = 0;
    auto pcmPayload = [](size_t frames) {
        // The payload starts with four bytes of frame count, lowest byte first, followed by 4
        // bytes for each stereo frame of 16-bit samples.
        Bytes b{static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8), 0, 0};
        b.resize(4 + frames * 4, 0x11);
        return b;
    };
    for (int clock : {3, 7}) {
        // A chunk is stamped with the chunkClock of the moment it is queued, and the audio clock
        // takes that value when the chunk has been fed.
        state->chunkClock = clock;
        const Bytes b = pcmPayload(220); // 880 bytes: fits one poll of 882
        ASSERT_EQ(QueueMovieAudioPayload(state.get(), b.data(), b.size()), MovieAudioQueue::Queued);
    }
    const Bytes big = pcmPayload(300); // 1200 bytes: waits for a second poll
    state->chunkClock = 9;
    ASSERT_EQ(QueueMovieAudioPayload(state.get(), big.data(), big.size()), MovieAudioQueue::Queued);
    MovieAudio::OpenDevice(state.get()); // no sound-track flag: no output
    MovieAudio::CreateStreamBuffer(state.get());
    ASSERT_EQ(state->sound.simulated, 1);
    // One poll takes 882 bytes, 10 ms at 22050 Hz in stereo. The first two chunks need a poll
    // each. The third has 1200 bytes, so the clock stays at 7 for one poll and reaches 9 in the
    // next. With the queue empty, it goes up by one per poll.
    const int clocks[] = {3, 7, 7, 9, 10, 11};
    for (int expected : clocks) {
        MovieAudio::FeedOnce(state.get());
        EXPECT_EQ(state->audioClock.load(), expected);
    }
    EXPECT_EQ(state->audioQueued.load(), 0);
    EXPECT_LT(state->sound.writePos, state->sound.size);
}

TEST(MovieAudio, ImaStateCarriesOverBetweenChunks)
{
    const uint8_t in[6] = {0x77, 0x70, 0x07, 0x9A, 0x34, 0xF1};
    int16_t whole[12], split[12];
    uint32_t pred = 0, index = 0;
    ImaAdpcmDecode(in, whole, 6, &pred, &index);
    uint32_t pred2 = 0, index2 = 0;
    // Two bytes give four samples, so the second call writes from split + 4. It gets the right
    // values only if the predictor and the step index left by the first call are passed on.
    ImaAdpcmDecode(in, split, 2, &pred2, &index2);
    ImaAdpcmDecode(in + 2, split + 4, 4, &pred2, &index2);
    EXPECT_EQ(std::vector<int16_t>(whole, whole + 12), std::vector<int16_t>(split, split + 12));
    EXPECT_EQ(pred, pred2);
    // Code 7 at step 7: 7 / 8 + 7 + 3 + 1 = 11.
    EXPECT_EQ(whole[0], 11);
    // Both halves of the first byte are code 7 and both give 11, so they belong to two channels
    // that each start at zero. In a single channel the second code would add to the first.
    EXPECT_EQ(whole[1], 11);
}

TEST(MovieAudio, FourBitAdpcmWithFilterZero)
{
    // One mono unit: filter 0, shift 4; codes 7, -8 (8), 1, 0...
    uint8_t unit[15] = {0x04, 0x78, 0x10};
    // Filter 0 ignores the two samples before, so these values must not show in the output.
    int16_t history[2] = {1000, 2000};
    // A unit of 15 bytes is one header byte and 14 bytes of two codes each, 28 samples. Each is
    // written to both sides, which makes 56.
    int16_t out[56];
    MovieAudio::DecodeMono(1, unit, history, out);
    // The values are 458880 >> 8 = 1792 for code 7, -524160 >> 8 = -2048 for code -8 and 65664 >>
    // 8 = 256 for code 1. The high half of a byte comes first.
    EXPECT_EQ(out[0], (7 * 65536 + 128) >> 8); // code x 2^(20 - shift) >> 8, rounded
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[2], (-8 * 65536 + 128) >> 8);
    EXPECT_EQ(out[4], (65536 + 128) >> 8);
    EXPECT_EQ(out[6], 0);
}

// The stream buffer holds the bytes asked for, and its play position stays
// inside them.
TEST(MovieAudio, TheStreamBufferIsAsLargeAsAsked)
{
    MovieStreamBuffer buffer(32768, 22050);
    EXPECT_EQ(buffer.Size(), 32768u);
    std::vector<int32_t> mixed(2 * 10000);
    size_t highest = 0;
    for (int i = 0; i < 10; ++i) {
        buffer.MixInto(mixed.data(), 1000);
        highest = std::max(highest, buffer.PlayCursor());
    }
    EXPECT_LT(highest, buffer.Size());
    // The cursor must also get past the middle; a buffer smaller than asked for, or a cursor that
    // stands still, would pass the upper limit alone.
    EXPECT_GT(highest, buffer.Size() / 2);
}

// A state as OpenMovie leaves it before its preload, for the audio queue.
std::unique_ptr<MovieState> AudioState(MovieParams& params, int compression)
{
    auto state = std::make_unique<MovieState>();
    // The state keeps a pointer to the caller's params, so params must be declared before the
    // state and outlive it.
    state->params = &params;
    state->audioRing.assign(MovieState::kAudioRingBytes, 0);
    state->videoRing.assign(MovieState::kVideoRingBytes, 0);
    state->channels = 2;
    state->compression = compression;
    state->lastExtraRead = moviechunk::Other;
    params.soundPresent = 1;
    return state;
}

// Every payload within the read limit decodes into the ring, however much
// larger its samples are.
TEST(MovieAudio, ChunksOfTheLargestPayloadAreQueuedInEveryEncoding)
{
    struct Case {
        int compression;
        size_t decoded; // bytes of samples from a 32,768-byte payload
    };
    // Encoding 10 makes 4 bytes of samples from each byte, 131,072 in all. Encoding 7 has 12 bytes
    // in front and units of 30 bytes for 28 stereo frames: 32756 / 30 = 1091 whole units, 122,192
    // bytes. The plain one has 4 bytes for the count and 8191 * 4 = 32,764 bytes of samples.
    for (const Case c : {Case{10, 32768u * 4}, Case{7, (32768u - 12) / 30 * 28 * 4}, Case{0, 8191u * 4}}) {
        MovieParams params;
        auto state = AudioState(params, c.compression);
        Bytes payload(MovieState::kAudioPayloadLimit, 0x35);
        // 0x1FFF = 8191 is the largest frame count whose samples fit behind the four count bytes.
        if (c.compression == 0)
            payload[0] = 0xFF, payload[1] = 0x1F, payload[2] = payload[3] = 0; // 8191 frames
        EXPECT_EQ(QueueMovieAudioPayload(state.get(), payload.data(), payload.size()), MovieAudioQueue::Queued)
            << c.compression;
        EXPECT_EQ(static_cast<size_t>(state->audioSlots[0].bytes), c.decoded) << c.compression;
        EXPECT_EQ(state->audioQueued.load(), 1) << c.compression;
    }
}

// A chunk whose ring space or slot is still queued changes nothing and is
// queued once the feeder has taken what was in its way.
TEST(MovieAudio, AChunkWithoutRoomWaitsForTheFeeder)
{
    MovieParams params;
    auto state = AudioState(params, 10);
    const Bytes payload(30000, 0x17); // 120,000 bytes of samples: two fit the ring
    ASSERT_EQ(QueueMovieAudioPayload(state.get(), payload.data(), payload.size()), MovieAudioQueue::Queued);
    ASSERT_EQ(QueueMovieAudioPayload(state.get(), payload.data(), payload.size()), MovieAudioQueue::Queued);
    const size_t write = state->audioWrite;
    // The decoder state is part of what must not change. The same payload is offered again later,
    // and decoding it from a predictor that had already moved on would give other samples.
    const uint32_t predictors = state->sound.imaPredictors, indices = state->sound.imaIndices;
    EXPECT_EQ(QueueMovieAudioPayload(state.get(), payload.data(), payload.size()), MovieAudioQueue::NoRoom);
    EXPECT_EQ(state->audioWrite, write);
    EXPECT_EQ(state->audioQueued.load(), 2);
    EXPECT_EQ(state->audioSlotsWritten.load(), 2);
    EXPECT_EQ(state->sound.imaPredictors, predictors);
    EXPECT_EQ(state->sound.imaIndices, indices);

    MovieAudio::OpenDevice(state.get());
    MovieAudio::CreateStreamBuffer(state.get()); // simulated: the first slot goes in parts
    // 120,000 bytes at 882 a poll take 137 polls. The limit of 400 leaves a margin and still ends
    // the loop if the feeder is stuck.
    for (int i = 0; i < 400 && state->audioSlotsRead.load() == 0; ++i)
        MovieAudio::FeedOnce(state.get());
    ASSERT_EQ(state->audioSlotsRead.load(), 1);
    EXPECT_EQ(QueueMovieAudioPayload(state.get(), payload.data(), payload.size()), MovieAudioQueue::Queued);
    EXPECT_EQ(state->audioSlots[2].data, state->audioRing.data()); // where the first one was

    // 24 slots queued: no slot for another.
    MovieParams params2;
    auto full = AudioState(params2, 10);
    const Bytes small(100, 0x17);
    for (int i = 0; i < MovieState::kSlots; ++i)
        ASSERT_EQ(QueueMovieAudioPayload(full.get(), small.data(), small.size()), MovieAudioQueue::Queued);
    // These chunks hold 400 bytes of samples each, so here the slots run out, not the ring.
    EXPECT_EQ(QueueMovieAudioPayload(full.get(), small.data(), small.size()), MovieAudioQueue::NoRoom);
}

// A movie file in memory read through an unbuffered stream that counts the
// bytes read; with failingBack set it cannot seek backwards.
class CountingFile {
public:
    // The stream keeps this object's address as its cookie, so the object must not be copied or
    // moved while the file is open.
    explicit CountingFile(const Bytes& bytes, bool failingBack = false) : m_bytes(bytes), m_failingBack(failingBack)
    {
        cookie_io_functions_t io{};
        io.read = [](void* c, char* out, size_t n) -> ssize_t {
            auto* self = static_cast<CountingFile*>(c);
            const size_t left = self->m_bytes.size() - static_cast<size_t>(self->m_pos);
            // At the end of the data nothing is left, n becomes 0 and the stream sees the end of
            // the file.
            n = std::min(n, left);
            std::memcpy(out, self->m_bytes.data() + self->m_pos, n);
            self->m_pos += static_cast<off64_t>(n);
            self->read += n;
            return static_cast<ssize_t>(n);
        };
        io.seek = [](void* c, off64_t* offset, int whence) -> int {
            auto* self = static_cast<CountingFile*>(c);
            const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->m_pos
                                                                              : static_cast<off64_t>(self->m_bytes.size());
            const off64_t to = base + *offset;
            // Only a target before the current position is refused. A forward seek and a query of
            // the position, which moves by zero, still work.
            if (to < 0 || (self->m_failingBack && to < self->m_pos))
                return -1;
            *offset = self->m_pos = to;
            return 0;
        };
        file = fopencookie(this, "rb", io);
        // Without this the C library would read ahead in blocks, and the counter would show its
        // buffer size instead of what the reader asked for.
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    ~CountingFile() { std::fclose(file); }
    CountingFile(const CountingFile&) = delete;
    CountingFile& operator=(const CountingFile&) = delete;

    FILE* file = nullptr;
    size_t read = 0;

private:
    Bytes m_bytes;
    bool m_failingBack;
    off64_t m_pos = 0;
};

// A chunk that waits for ring room is not read again at each pass: the
// header and the payload's first bytes tell that there is no room. A file
// that cannot go back to the waiting chunk ends the movie with a log line.
TEST(MovieAudio, AChunkWithoutRoomIsNotReadWholeAgainAndAFailedSeekEndsTheMovie)
{
    MovieWriter w;
    w.pcm(Tone(5000, 4, 4), 2).keyFrame(Picture(16, 8, 0), Palette());
    struct Case {
        const char* name;
        int compression;
        const char* tag; // "" for the plain sound chunk the writer wrote
    };
    for (const Case c : {Case{"plain", 0, ""}, Case{"ima", 10, "SCDl"}, Case{"video", 0, "kHBR"}}) {
        SCOPED_TRACE(c.name);
        Bytes bytes = w.bytes();
        // Changing the tag of the first chunk sends the same bytes down another path of the
        // reader: the other kind of sound chunk or a picture.
        if (*c.tag)
            std::memcpy(bytes.data(), c.tag, 4);
        for (const bool failingBack : {false, true}) {
            SCOPED_TRACE(failingBack);
            kstest::ReportCapture reports;
            MovieParams params;
            auto state = AudioState(params, 10);
            const Bytes small(100, 0x17);
            for (int i = 0; i < MovieState::kSlots; ++i)
                ASSERT_EQ(QueueMovieAudioPayload(state.get(), small.data(), small.size()), MovieAudioQueue::Queued);
            // The slots were filled with encoding 10; the chunk in the file is then read with the
            // encoding of the case.
            state->compression = c.compression;
            // A picture queued where the next one would go.
            state->videoSlots[0] = {state->videoRing.data(), 0, 0, 1, static_cast<int>(state->videoRing.size() / 4)};
            state->videoSlotsWritten = 1;
            state->videoQueued = 1;
            CountingFile file(bytes, failingBack);
            params.file = file.file;
            state->fileSize = static_cast<long>(bytes.size());
            if (!failingBack) {
                for (int pass = 0; pass < 3; ++pass) {
                    EXPECT_EQ(ReadMovieChunk(state.get()), moviechunk::Other);
                    // Each pass must go back to the start of the chunk, or the next pass would
                    // read its header from the wrong place.
                    EXPECT_EQ(std::ftell(file.file), 0);
                }
                EXPECT_TRUE(state->audioRingFull || state->videoRingFull);
                // A pass may read the 8-byte header and the 4-byte frame count, 12 bytes, while
                // the sound chunk holds about 20,000.
                EXPECT_LE(file.read, 3u * 12u) << "header and frame count only";
                EXPECT_EQ(state->endOfFile, 0);
            } else {
                EXPECT_EQ(ReadMovieChunk(state.get()), moviechunk::Error);
                EXPECT_EQ(state->endOfFile, 1);
                EXPECT_EQ(reports.count(KSReport::Warning, "cannot go back to a waiting chunk; the movie ends"), 1);
            }
            // The stream belongs to CountingFile, which closes it; params gives it up first.
            params.file = nullptr;
        }
    }
}

// Audio chunks count as clock ticks from the audio chunk queued after a
// refill whose extra read was audio; an audio chunk straight after another
// within one refill is not yet that.
TEST(MovieAudio, TheChunkClockSwitchFollowsARefillsExtraRead)
{
    const auto palette = Palette();
    MovieWriter w;
    w.pcm(Tone(10, 1, 1), 2).pcm(Tone(10, 2, 2), 2).pcm(Tone(10, 3, 3), 2).keyFrame(Picture(16, 8, 0), palette);
    kstest::TempDir dir;
    MovieParams params;
    auto state = AudioState(params, 0);
    params.file = std::fopen(w.write(dir.file("clock.wve")).c_str(), "rb");
    ASSERT_NE(params.file, nullptr);
    state->fileSize = static_cast<long>(w.bytes().size());
    // The refill before is made to look as if its extra read was a picture, so the first audio
    // chunk here cannot throw the switch.
    state->lastExtraRead = moviechunk::Video;

    RefillMovieBuffers(state.get()); // an audio chunk and, as the extra read, another
    EXPECT_EQ(state->audioQueued.load(), 2);
    EXPECT_EQ(state->lastExtraRead, moviechunk::Audio);
    EXPECT_EQ(params.chunkClockMode, 0);
    EXPECT_EQ(state->chunkClock.load(), 0);

    RefillMovieBuffers(state.get()); // the third, after the extra read of audio
    EXPECT_EQ(state->audioQueued.load(), 3);
    EXPECT_EQ(params.chunkClockMode, 1);
    // The third chunk is stamped with 0 before the clock counts it. The chunk and the picture
    // behind it then bring the clock to 2.
    EXPECT_EQ(state->audioSlots[2].chunkClock, 0);
    EXPECT_EQ(state->chunkClock.load(), 2) << "the chunk and the picture read after it";
    // The file was opened by the test without OpenMovie, so the test closes it.
    std::fclose(params.file);
}

// A sound track is heard whole, to the last chunk's end, with no chunk
// logged as damaged: a short one, and one longer than the audio ring holds.
class MovieSoundTrackTest : public ::testing::TestWithParam<int> {};

TEST_P(MovieSoundTrackTest, TheWholeSoundTrackIsHeardToItsLastChunk)
{
    kstest::ReportCapture reports;
    kstest::DiskAudio disk;
    os::AudioOutput& out = os::OpenAudio();
    ASSERT_TRUE(out.Audible());
    const auto palette = Palette();
    const int chunks = GetParam();
    constexpr int kFrames = 8000; // 32,000 bytes each: nine fill the ring
    MovieWriter w;
    w.audioHeader(2, 0, 22050);
    for (int i = 0; i < chunks; ++i) {
        const bool last = i == chunks - 1;
        // The last chunk has a tone of its own, so a movie that ends too early cannot hide behind
        // the chunks before it.
        w.pcm(last ? Tone(kFrames, 3000, -3000) : Tone(kFrames, 1200, -700), 2).keyFrame(Picture(16, 8, i), palette);
    }
    w.end();
    Player player(movieflag::SoundTrack);
    player.params.audio = &out;
    player.play(w);
    EXPECT_EQ(player.seen.frames.size(), static_cast<size_t>(chunks));
    const std::vector<int16_t> heard = disk.Finish();
    size_t tone = 0, lastTone = 0;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
        // Counts the matching frames wherever they lie, unlike the longest run measured in the
        // shorter sound test.
        tone += heard[i] == 1200 && heard[i + 1] == -700;
        lastTone += heard[i] == 3000 && heard[i + 1] == -3000;
    }
    // One frame of the movie becomes this many frames at the output rate. The limits below allow
    // one percent to be lost, as at the joins between tones.
    const double perFrame = static_cast<double>(os::kMixRate) / 22050;
    EXPECT_GT(tone, static_cast<size_t>((chunks - 1) * kFrames * perFrame * 0.99));
    EXPECT_GT(lastTone, static_cast<size_t>(kFrames * perFrame * 0.99)) << "the last chunk is played out";
    EXPECT_FALSE(reports.contains("damaged"));
}

// 4 chunks stay below the nine that fill the ring; 14 go past it, so the ring has to wrap and
// chunks have to wait for the feeder.
INSTANTIATE_TEST_SUITE_P(Chunks, MovieSoundTrackTest, ::testing::Values(4, 14));

} // namespace
