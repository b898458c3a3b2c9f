// Decoding movie frames beside a plain memory copy of the decoded picture:
// a 320x240 key frame (LZ unpacking and palette conversion) and a block
// frame over it, into 16-bit pixels.
#include "media/movie.h"
#include "media/videodecoder.h"
#include "support/movie_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 320, kH = 240;

// The shift slides bands six pixels wide: at y = 1, x = 5 the index is 0 for shift 0 and 7 for
// shift 1. Pictures 0 and 1 therefore differ only in the 53 columns where x % 6 is 5. Sums above
// 255 wrap in the cast.
kstest::MoviePicture Picture(int shift)
{
    kstest::MoviePicture p{kW, kH, std::vector<uint8_t>(kW * kH)};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            p.indices[y * kW + x] = static_cast<uint8_t>(((x + shift) / 6 * 7 + y / 5 * 3) ^ (y * x % 11 == 0 ? 0x55 : 0));
    return p;
}

std::vector<kstest::Rgb> Palette()
{
    std::vector<kstest::Rgb> p;
    // One entry for each value an index byte can hold. The second component wraps: 86 * 3 = 258 is
    // stored as 2.
    for (int i = 0; i < 256; ++i)
        p.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)});
    return p;
}

struct Bench {
    Bench()
    {
        params.flags = movieflag::CallerBuffers;
        for (auto& b : buffers)
            b.assign(kW * kH, 0);
        // Taken only after assign has sized the buffers; resizing one later would leave these
        // pointers dangling.
        params.callerFrames[0] = buffers[0].data();
        params.callerFrames[1] = buffers[1].data();
        params.callerFrameBytes = buffers[0].size() * 2;
        state->params = &params;
        VexaInitDecoder(state.get());
    }
    // The body runs before the members are destroyed, so params and both buffers still exist while
    // the decoder is freed.
    ~Bench() { VexaFreeDecoder(state.get()); }
    // The slot borrows the payload's bytes, so the payload must outlive the call. Callers pair
    // kind 1 with a key payload and kind 2 with a block payload.
    bool decode(int kind, const kstest::Bytes& payload)
    {
        MovieVideoSlot slot;
        slot.data = payload.data();
        slot.size = static_cast<int>(payload.size());
        slot.kind = kind;
        return VexaDecodeFrame(state.get(), slot);
    }
    MovieParams params;
    std::unique_ptr<MovieState> state = std::make_unique<MovieState>();
    std::vector<uint16_t> buffers[2];
};

void BM_DecodeKeyFrame(benchmark::State& st)
{
    Bench b;
    const kstest::Bytes key = kstest::KeyFramePayload(Picture(0), Palette());
    for (auto _ : st)
        benchmark::DoNotOptimize(b.decode(1, key));
    // Counts decoded pixels, 320 * 240 * 2 = 153600 bytes a frame, and not the packed payload, so
    // the rate compares directly with BM_CopyFrame.
    st.SetBytesProcessed(st.iterations() * kW * kH * 2);
}
BENCHMARK(BM_DecodeKeyFrame);

void BM_DecodeBlockFrame(benchmark::State& st)
{
    Bench b;
    const kstest::MoviePicture first = Picture(0), second = Picture(1);
    const kstest::Bytes key = kstest::KeyFramePayload(first, Palette());
    const kstest::Bytes block = kstest::BlockFramePayload(first, second);
    // The block payload is built from first to second, so the first picture has to be decoded
    // before the timed loop.
    b.decode(1, key);
    for (auto _ : st)
        benchmark::DoNotOptimize(b.decode(2, block)); // alternates over the two pictures
    st.SetBytesProcessed(st.iterations() * kW * kH * 2);
}
BENCHMARK(BM_DecodeBlockFrame);

void BM_CopyFrame(benchmark::State& st)
{
    std::vector<uint16_t> from(kW * kH, 0x1234), to(kW * kH);
    for (auto _ : st) {
        std::memcpy(to.data(), from.data(), to.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * kW * kH * 2);
}
BENCHMARK(BM_CopyFrame);

} // namespace
