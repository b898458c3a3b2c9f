// The sound mixer against a plain memory copy: one second of output
// (22048 stereo frames) mixed from the eight slots, each playing a sound of
// that length, beside a copy of the same number of 16-bit samples.
#include "os/audio.h"
#include "support/mul_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrames = os::kMixRate;
constexpr int kChunk = 1024; // frames per audio callback

void BM_MixOneSecond(benchmark::State& state)
{
    const int buffers = static_cast<int>(state.range(0));
    os::AudioMixer mixer(buffers);
    const std::vector<uint8_t> sound = kstest::Pattern(static_cast<size_t>(kFrames) * 2, 7);
    std::vector<int32_t> acc(static_cast<size_t>(kChunk) * 2);
    std::vector<int16_t> out(static_cast<size_t>(kFrames) * 2);
    for (int b = 0; b < buffers; ++b) { // looping: they play on through every pass
        mixer.Play(b, sound.data(), kFrames, os::kMixRate + b * 100, true);
        mixer.SetGains(b, 0.7f, 0.4f);
    }
    for (auto _ : state) {
        for (int done = 0; done < kFrames; done += kChunk) {
            const int n = std::min(kChunk, kFrames - done);
            std::fill_n(acc.begin(), n * 2, 0);
            mixer.MixInto(acc.data(), n);
            os::ClampSamples(acc.data(), out.data() + done * 2, static_cast<size_t>(n) * 2);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MixOneSecond)->Arg(1)->Arg(8);

void BM_CopyOneSecond(benchmark::State& state)
{
    const std::vector<int16_t> in(static_cast<size_t>(kFrames) * 2, 1234);
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_CopyOneSecond);

} // namespace
