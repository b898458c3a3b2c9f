// Feeds arbitrary bytes to the movie reader and the video decoder: the bytes
// are a movie file read chunk by chunk into the rings, each queued frame is
// decoded into two caller buffers, and queued sound is taken as the feeder
// would. The first byte picks the output flags and, with bit 1, that the
// file is written with runs of zeros cut short (see ExpandZeroRuns): a file
// that fills the rings needs a megabyte, and an input that large makes every
// mutation of the run cost a megabyte too.
#include "fuzz_input.h"
#include "media/movie.h"
#include "media/videodecoder.h"
#include "quiet_report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Zero byte, then a little-endian 16-bit count: that many zero bytes (the
// count cut short by the input's end counts as 0); any other byte stands
// for itself. The file is capped at two megabytes.
void ExpandZeroRuns(const uint8_t* p, size_t n, std::vector<uint8_t>& file)
{
    constexpr size_t kMaxFile = 2u << 20;
    file.clear();
    for (size_t i = 0; i < n && file.size() < kMaxFile; ++i) {
        if (p[i] != 0) {
            file.push_back(p[i]);
            continue;
        }
        size_t run = 0;
        if (i + 2 < n)
            run = p[i + 1] | static_cast<size_t>(p[i + 2]) << 8;
        i += 2;
        file.resize(std::min(kMaxFile, file.size() + run), 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        ksfuzz::QuietReport("movie-reader");
        ksfuzz::SilenceListener();
        return true;
    }();
    (void)quiet;
    const uint8_t* p = data;
    size_t n = size;
    const int mode = ksfuzz::take(p, n);

    static std::vector<uint8_t> file;
    if (mode & 2)
        ExpandZeroRuns(p, n, file);
    else
        file.assign(p, p + n);
    FILE* f = fmemopen(file.empty() ? nullptr : file.data(), file.size(), "rb");
    if (!f)
        return 0;
    MovieParams params;
    params.flags = movieflag::CallerBuffers | movieflag::FileOpen | (mode & 1 ? movieflag::DoublePixels : 0);
    params.file = f;
    // Frames up to 128x64 (64x64 doubled); larger ones are refused.
    static std::vector<uint16_t> frames[2];
    for (auto& b : frames)
        b.assign(128 * 64, 0);
    params.callerFrameBytes = frames[0].size() * 2;
    params.callerFrames[0] = frames[0].data();
    params.callerFrames[1] = frames[1].data();
    auto state = std::make_unique<MovieState>();
    state->params = &params;
    // The rings (a megabyte) are made once for the run: opening a movie
    // fills them again, and a fresh megabyte an input costs more than the
    // rest of the input does.
    static std::vector<uint8_t> videoRing, audioRing;
    state->videoRing = std::move(videoRing);
    state->audioRing = std::move(audioRing);
    if (OpenMovie(state.get()) == 0) {
        VexaInitDecoder(state.get());
        for (int pass = 0; pass < 400; ++pass) {
            RefillMovieBuffers(state.get());
            const int read = state->videoSlotsRead.load();
            if (read < state->videoSlotsWritten.load()) {
                MovieVideoSlot& slot = state->videoSlots[read % MovieState::kSlots];
                if (VexaDecodeFrame(state.get(), slot))
                    VexaSwapSurfaces(state.get());
                slot = MovieVideoSlot();
                state->videoSlotsRead.fetch_add(1);
                state->videoQueued.fetch_sub(1);
            }
            while (state->audioSlotsRead.load() < state->audioSlotsWritten.load()) {
                state->audioSlots[state->audioSlotsRead.load() % MovieState::kSlots] = MovieAudioSlot();
                state->audioSlotsRead.fetch_add(1);
                state->audioQueued.fetch_sub(1);
            }
            if (state->endOfFile && state->videoQueued.load() == 0)
                break;
        }
        VexaFreeDecoder(state.get());
    }
    videoRing = std::move(state->videoRing);
    audioRing = std::move(state->audioRing);
    CloseMovie(state.get());
    std::fclose(f);
    return 0;
}
